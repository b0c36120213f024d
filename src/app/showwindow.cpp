/*
 * Maps a numeric show command to the matching QWidget call; a null window is ignored, and an
 * unlisted number ends in plain show().
 */
#include "showwindow.h"

#include <QWidget>

namespace app {

void ShowWindowCommand(QWidget *window, int mode)
{
    if (window == nullptr)
        return;
    switch (mode) {
    case 0:
        window->hide();
        break;
    case 1:
    case 9:
        window->showNormal();
        break;
    case 2:
    case 6:
    case 7:
        window->showMinimized();
        break;
    case 3:
        window->showMaximized();
        break;
    default:
        window->show();
        break;
    }
}

} // namespace app
