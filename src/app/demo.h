#pragma once

#include <string>

namespace app {

/// Converts a copy of the demo level measurement of @p folder (empty: the demo measurement
/// folder, $XDG_DATA_HOME/VexHaul/demo) to text sheets and lists what it wrote; returns 0.
int RunHeadlessDemo(const std::string &folder);

/// The first run's measurement folder: when @p home does not exist yet and the demo measurement
/// folder (@p demo; empty: $XDG_DATA_HOME/VexHaul/demo) does, makes @p home and copies the demo
/// measurements into it, so a new user's browser has something to show. An existing @p home is
/// never touched.
///
/// @return true when @p home was made and filled
bool SeedMeasurementFolder(const std::string &home, const std::string &demo = std::string());

} // namespace app
