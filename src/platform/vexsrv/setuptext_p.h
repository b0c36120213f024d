#pragma once

// The setup text shared by the server and the setup editor: list text of escaped
// "name=value" items, e.g. "Range=High,Weighting=A".

#include <string>
#include <utility>
#include <vector>

namespace vexsrv {

using SetupValues = std::vector<std::pair<std::string, std::string>>;

/// The setup text of @p values.
std::string SetupText(const SetupValues &values);

/// Reads a setup text; false with @p error when an item is no name=value pair that a manifest
/// line can hold (no line break, a name without "=" and outer blanks).
bool ParseSetupText(const std::string &text, SetupValues &values, std::string &error);

} // namespace vexsrv
