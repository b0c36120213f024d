#pragma once

// The save-file dialog of the conversion driver, behind one door so that the driver runs with or
// without a screen.
//
// @code
//   SaveFileRequest request{"/data", "cnA1b2C3.vbf", "Choose concatenated file name (*.vbf)", "vbf"};
//   std::optional<std::string> path = ChooseSaveFile(request);   // empty: cancelled
// @endcode
//
// The conversion core shows no dialog itself: the program installs the window side's save
// dialog (browser/views/savefiledialog.h); until a chooser is installed every request is
// answered as cancelled. Tests install their own chooser.

#include <functional>
#include <optional>
#include <string>

namespace convert {

struct SaveFileRequest {
    /// Folder the dialog starts in.
    std::string folder;
    /// Proposed file name.
    std::string proposedName;
    /// Filter text, e.g. "Choose concatenated file name (*.vbf)".
    std::string filter;
    /// Extension added to a name typed without one.
    std::string defaultExtension;
};

/// Answers a request with the chosen full path, or nothing when the user cancelled.
using SaveFileChooser = std::function<std::optional<std::string>(const SaveFileRequest &)>;

/// Asks the installed chooser.
std::optional<std::string> ChooseSaveFile(const SaveFileRequest &request);

/// Installs @p chooser for the whole process; an empty one restores the default (cancelled).
/// Returns the previous chooser (empty when it was the default).
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser);

} // namespace convert
