/*
 * Builds and reads the small texts that the transfer server exchanges and shows: escaped list
 * fields, numbers, file captions and error words. The functions keep no state and hand back new
 * values, so they can be called in any order. MeasDisplayName relies on LeadingNumber for the
 * digits and on Format for the result, and the name comparisons go through Lower.
 */
#include "bracetext.h"

#include "common/displaytext.h"

#include "tyrtexts.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace tyrserver {

std::string EscapeBraceText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The backslash is escaped too, so UnescapeBraceText restores the text exactly: a,b
        // becomes a\,b and a\b becomes a\\b.
        if (c == '{' || c == '}' || c == '"' || c == ',' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string ShownName(const std::string &name)
{
    return common::ShownName(name);
}

std::string UnescapeBraceText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Stepping past the backslash here keeps an escaped backslash from being read as the
            // start of another escape.
            if (++i < text.size())
                out += text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool StartsWithNoCase(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

StorageMedium MediumIndexFromName(const std::string &name)
{
    std::string n = Lower(name);
    if (n == "internal flash")
        return SmInternalFlash;
    if (n == "hdd")
        return SmHdd;
    if (n == "removable")
        return SmRemovable;
    // rfind with position 0 tests the beginning only, so "Local Disk" matches and "my local" does
    // not.
    if (n.rfind("local", 0) == 0)
        return SmLocal;
    return SmUnknown;
}

int64_t LeadingNumber(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        // The limit is tested before multiplying, since signed overflow is undefined. After
        // 922337203685477580 a 7 still fits and gives the maximum exactly, while an 8 saturates.
        // Further digits then leave the value at the maximum.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    // The lowest result is minus the maximum, so the negation cannot overflow.
    return negative ? -value : value;
}

std::string MeasDisplayName(const std::string &path)
{
    std::string name = path;
    // Trailing separators go first, or "E0012/" would have an empty last component. A path of
    // separators alone gives an empty name.
    while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);

    // The number ends at the first character that is no digit, so "R0007.DAT" becomes "Recording
    // 7" without its extension. The cast matches %lld, as int64_t may be a plain long.
    auto numberAfter = [&name](size_t skip) {
        return static_cast<long long>(LeadingNumber(name.size() > skip ? name.substr(skip) : std::string()));
    };
    // Each rule works on what the one before left, as the names never overlap.
    if (name.rfind("E0", 0) == 0)
        name = Format("Event %lld", numberAfter(1));
    if (name.rfind("PROFILE", 0) == 0)
        name = "Profile Report";
    if (name.rfind("P_RPT", 0) == 0)
        name = Format("Periodical Report %lld", numberAfter(5));
    if (name.rfind("R0", 0) == 0)
        name = Format("Recording %lld", numberAfter(1));
    return name;
}

std::string ErrorCodeText(int64_t code)
{
    switch (code) {
    case 0:
        return "OK";
    case -63000:
        return texts::kTransferCancelled;
    case -63001:
        return texts::kCouldNotConnect;
    case -63002:
        return texts::kConnectionFailed;
    case -63003:
        return texts::kUnexpectedPacketType;
    case -63004:
        return texts::kInvalidSourceDirectory;
    case -63005:
        return texts::kInvalidDestinationDirectory;
    case -63006:
        return texts::kErrorGettingSourceFileInfo;
    default:
        return texts::kFailed;
    }
}

std::string Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so the second pass needs
    // one of its own.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // The extra byte is for the terminating NUL that vsnprintf writes; the second resize takes
        // it off again. Empty output and a formatting error both give an empty string.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

} // namespace tyrserver
