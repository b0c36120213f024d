#pragma once

// The demo measurements that come with VexRoam: where they are found, the headless demo that
// main() runs when there is no display (a short conversion of a copy of the demo level
// measurement, so a machine without a screen still shows the program working), and the first
// run's measurement folder filled with them, so a new user's browser has something to show.
//
// @code
//   if (!hasDisplay())
//       return app::RunHeadlessDemo(std::string());   // the demo folder DemoFolderIn finds
//   app::SeedMeasurementFolder(homeFolder);           // only when homeFolder does not exist yet
// @endcode

#include <string>

namespace app {

/// The demo measurement folder: the first of @p dataHome + "/VexHaul/demo" (the user's own,
/// which scripts/run writes), @p programFolder + "/demo" (a build tree) and the data folder of
/// an installed program (share/VexHaul/demo beside its bin folder) that holds the demo level
/// measurement; the user's own when none does.
std::string DemoFolderIn(const std::string &dataHome, const std::string &programFolder);

/// Converts a copy of the demo level measurement of @p folder (empty: the demo measurement
/// folder, DemoFolderIn of $XDG_DATA_HOME and the program's folder) to text sheets and lists
/// what it wrote; returns 0.
int RunHeadlessDemo(const std::string &folder);

/// The first run's measurement folder: when @p home does not exist yet and the demo measurement
/// folder (@p demo; empty: the one DemoFolderIn finds) does, makes @p home and copies the demo
/// measurements into it, so a new user's browser has something to show. An existing @p home is
/// never touched.
///
/// @return true when @p home was made and filled
bool SeedMeasurementFolder(const std::string &home, const std::string &demo = std::string());

} // namespace app
