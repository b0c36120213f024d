#pragma once

// Show commands as automation clients pass them (the classic SW_* numbers): 0 hides,
// 1 and 9 show normally, 2, 6 and 7 minimise, 3 maximises, anything else shows the window as
// it was.
//
// @code
//   app::ShowWindowCommand(frame, 3);   // a client's ShowWindow(3): maximised
//   app::ShowWindowCommand(frame, 0);   // hidden again
// @endcode

class QWidget;

namespace app {

/// Shows or hides @p window as the show command @p mode says.
void ShowWindowCommand(QWidget *window, int mode);

} // namespace app
