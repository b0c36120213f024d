#pragma once

// The save dialog the conversion driver asks through its door (convert/savefilechooser.h), on
// the window side: a modal QFileDialog that warns before replacing a file. The application
// installs it.
//
// @code
//   convert::SetSaveFileChooser(ChooseSaveFileWithDialog);
// @endcode

#include "convert/savefilechooser.h"

#include <optional>
#include <string>

namespace browser {

/// Shows the save dialog for @p request: the chosen full path, or nothing when the user
/// cancelled or no QApplication runs.
std::optional<std::string> ChooseSaveFileWithDialog(const convert::SaveFileRequest &request);

} // namespace browser
