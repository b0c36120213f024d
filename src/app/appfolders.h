#pragma once

// The default folders of VexRoam's settings.
//
// Measurements and templates are the user's files and live in the user's folders; the transfer
// cache, which is refilled from the instruments, lives in the user's cache folder, where no other
// user can plant files or links into it.
//
// @code
//   if (m_strTransferFolder.empty())
//       m_strTransferFolder = app::DefaultTransferFolder();   // ~/.cache/VexHaul/Temporary files
// @endcode

#include <string>

namespace app {

/// The user's Documents folder + "/Vexmoor/Downloaded Measurements" (the temporary folder in
/// place of Documents when the system names none).
std::string DefaultHomeFolder();
/// The program's data folder ($XDG_DATA_HOME/VexHaul) + "/Templates".
std::string DefaultTemplateFolder();
/// The user's cache folder ($XDG_CACHE_HOME) + "/VexHaul/Temporary files".
std::string DefaultTransferFolder();

} // namespace app
