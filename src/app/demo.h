#pragma once

#include <string>

/// Converts a copy of the demo level measurement of @p folder (empty: the demo measurement
/// folder, $XDG_DATA_HOME/VexHaul/demo) to text sheets and lists what it wrote; returns 0.
int RunHeadlessDemo(const std::string &folder);
