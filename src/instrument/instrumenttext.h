#pragma once

// Small text helpers of the instrument side, and the two names of the Vex575 file instrument's
// folder: its own identity and the staging name its downloads are kept under until the reader
// has named them.
//
// @code
//   if (instrument::Contains(identity, instrument::kFileIdentity))   // "VEX575_FILE"
//       folder = instrument::ReplaceAll(identity, instrument::kFileIdentity,
//                                       instrument::kStagingIdentity);   // "VEX575_XFILE"
//   const std::string name = instrument::Lower("MEAS");               // "meas"
// @endcode

#include <algorithm>
#include <cctype>
#include <string>

namespace instrument {

/// The identity of a Vex575 file instrument.
constexpr const char *kFileIdentity = "VEX575_FILE";
/// The folder its downloads wait in, apart from the other family's folders.
constexpr const char *kStagingIdentity = "VEX575_XFILE";

/// @p text lower-cased byte by byte.
inline std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// Whether @p part occurs in @p text (case matters).
inline bool Contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

/// @p text with every @p from replaced by @p to, left to right; a replacement is not searched
/// again.
inline std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace instrument
