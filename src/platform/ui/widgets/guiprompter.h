#pragma once

// The window side's prompter: every box the process shows through ui::prompter() as a Qt
// message box. Only the programs link it; they install it at their start when they have a
// screen.
//
// @code
//   QApplication application(argc, argv);
//   ui::setPrompter(std::make_unique<ui::GuiPrompter>());
//   ui::prompter().show({"Delete files permanently ?", "VexHaul", ui::Icon::Question,
//                        ui::Buttons::YesNo});      // a QMessageBox now
// @endcode

#include "platform/ui/ui.h"

namespace ui {

/// QMessageBox, modal, on top and in front. A long text (a list of files) shows its first line
/// beside the icon and the rest in a read-only field that scrolls, in a box that fits the
/// screen. Needs a QApplication.
class GuiPrompter : public Prompter {
public:
    Answer show(const Message &message) override;
};

} // namespace ui
