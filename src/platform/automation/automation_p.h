#pragma once

// File helpers shared by the activation files and the document-type registration.

#include <string>

namespace automation {

/// Writes @p text to a temp file beside @p target (mode 0644) and renames it over @p target,
/// creating the folder first; false with a reason in @p error (may be null) on failure.
bool WriteFileReplacing(const std::string &target, const std::string &text, std::string *error);

/// Removes @p target (a missing file is no failure), then every folder above it inside
/// dataHome() that is left empty.
bool RemoveFileAndEmptyFolders(const std::string &target, std::string *error);

/// True when @p programPath can stand on an Exec line of the files the bus and the desktop read:
/// absolute, without control characters, and UTF-8 text (both read their files as UTF-8 and
/// skip a file that is not, so a registration with such a path would reach nothing). Otherwise
/// false with a reason in @p error (may be null), which names the path by its bytes.
bool IsRegistrablePath(const std::string &programPath, std::string *error);

/// Sets *@p error to @p text when @p error is not null.
void SetError(std::string *error, const std::string &text);

} // namespace automation
