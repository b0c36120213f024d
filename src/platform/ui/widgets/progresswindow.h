#pragma once

// The progress window of a long file operation: the operation's title, the item being worked
// on, a running bar and Cancel. It appears only when the operation has lasted half a second,
// so short copies show nothing, and only while a QApplication runs. The application installs it
// as the process-wide progress display (ui::setProgressDisplay).
//
// @code
//   ui::setProgressDisplay(std::make_unique<ui::ProgressWindowDisplay>());
//   ...
//   std::unique_ptr<ui::OperationProgress> progress = ui::progressDisplay().begin("Copying files");
//   for (const std::string &file : files) {
//       if (!progress->step(file))
//           break;                      // the user pressed Cancel
//       ...
//   }
// @endcode
//
// While it is up the window is modal, so nothing else of the program takes input meanwhile.

#include "platform/ui/ui.h"

namespace ui {

class ProgressWindowDisplay : public ProgressDisplay {
public:
    std::unique_ptr<OperationProgress> begin(const std::string &title) override;
};

} // namespace ui
