#pragma once

// Dialogs that fit their screen: a dialog never opens larger than the free area of the screen it
// opens on (the desktop's panels and the window frame left out), so its buttons can always be
// reached, also on a small or scaled screen.
//
// @code
//   QApplication app(argc, argv);
//   ui::KeepDialogsOnScreen();   // every dialog of the program, from now on
//   ...
//   COptionsDlg dialog(...);
//   dialog.exec();                   // at most as large as the screen's free area
// @endcode
//
// A dialog whose controls need more room than the screen has gets them in a scroll area; its
// row of buttons at the bottom stays outside it, always in view. Message boxes size themselves
// and are only kept to the screen.

#include <QMargins>

class QDialog;
class QWidget;

namespace ui {

/// Fits @p dialog into the free area of the screen it is about to open on: makes it smaller
/// where it is larger, and moves its controls into a scroll area first where even their
/// smallest size does not fit. Does nothing for a null dialog or when there is no screen.
void FitDialogToScreen(QDialog *dialog);

/// Fits every dialog of the application (FitDialogToScreen) each time it is shown. Needs a
/// QApplication; calling it again changes nothing.
void KeepDialogsOnScreen();

/// The frame the window system puts around a top-level window of this program: taken from a
/// shown window with a frame other than @p except (not a maximised one), or a guess from the
/// title bar's height when there is none.
QMargins WindowFrameAllowance(const QWidget *except);

} // namespace ui
