#pragma once

// Path and name checks shared by the file service and the script engine.

#include <string>
#include <vector>

namespace Quaylink {

/// Splits @p path at "/" and "\", dropping empty and "." parts.
/// @return false when a part is ".." (the path could climb out of its root)
bool splitPath(const std::string &path, std::vector<std::string> &parts);
std::string joinParts(const std::vector<std::string> &parts, char separator);

/// Longest name of one path part, in bytes (as the file service takes them).
constexpr size_t kMaxNameBytes = 255;

/// True for a single plain entry name: not empty, not "." or "..", no "/" or "\", no NUL, not
/// a drive form such as "C:", and at most kMaxNameBytes long. Names from a peer must pass before
/// they name anything on this PC.
bool isPlainName(const std::string &name);

/// @p name as a message may show it: cut after kMaxNameBytes bytes, with "..." then.
std::string shownName(const std::string &name);

/// @p folder + separator + @p name; "/" for PC paths (starting with "/"), "\" otherwise.
std::string joinPath(const std::string &folder, const std::string &name);

} // namespace Quaylink
