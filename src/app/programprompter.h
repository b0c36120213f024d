#pragma once

// The message boxes of VexRoam on a screen.
//
// @code
//   app::CVexRoamApp theApp(argc, argv);
//   ui::setPrompter(std::make_unique<app::ProgramPrompter>(
//       [&theApp, startedByBus] { return startedByBus && !theApp.IsMainWndVisible(); }));
// @endcode
//
// A copy the bus started serves scripts with its window hidden, yet it has the user's display:
// a box it put up would stand on the user's desktop, for a call nobody there made, until
// someone closed it. While the program is unseen every box is answered the headless way (the
// text to stderr and, through the prompter's door, to the log; the safe answer); once its
// window is shown boxes go to the screen again.

#include "platform/ui/widgets/guiprompter.h"

#include <functional>

namespace app {

class ProgramPrompter : public ui::Prompter {
public:
    /// @param unseen  true while the program's boxes must not reach the screen
    explicit ProgramPrompter(std::function<bool()> unseen);
    ui::Answer show(const ui::Message &message) override;
    /// Whether a box would be answered unseen now.
    bool Unseen() const { return m_unseen && m_unseen(); }

private:
    std::function<bool()> m_unseen;
    ui::GuiPrompter m_screen;
};

} // namespace app
