#pragma once

// The text forms of the builder's files: a JSON description that measgen turns into a file, and
// the readable dump that measdump prints. The JSON schema is documented with examples in
// docs/measurement-file-format.md.
//
// @code
//   measreader::MeasFile file = measreader::fromJson(jsonText);   // throws std::runtime_error
//   file.write(path);
//   std::string text = measreader::dumpText(measreader::readFile(path));
// @endcode

#include "platform/measreader/measbuilder.h"

#include <string>

namespace measreader {

/// Builds a file from its JSON description.
///
/// @throw std::runtime_error with the place and the reason when the description is not valid
MeasFile fromJson(const std::string &json);

/// Every field, channel, object, function and value of @p file as readable text (LF line ends).
std::string dumpText(const MeasFile &file);

} // namespace measreader
