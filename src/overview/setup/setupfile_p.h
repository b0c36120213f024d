#pragma once

// Whole-file reading and replacing for setup files.

#include "vexsetup.h"

#include <string>

namespace overview::detail {

/// Reads the file at @p path into @p bytes (binary).
SetupFileResult ReadSetupFile(const std::string &path, std::string &bytes);

/// Replaces the file at @p path with @p bytes: writes a temporary file created exclusively in
/// the same folder, flushes it, then renames it over the target, so a failure never leaves a
/// half-written setup file. A replaced file keeps its permission bits.
SetupFileResult WriteSetupFile(const std::string &path, const std::string &bytes);

} // namespace overview::detail
