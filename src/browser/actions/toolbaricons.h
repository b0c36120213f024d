#pragma once

// Icons of the browser's toolbar buttons, 16 x 16: the desktop's icon theme where it has the
// icon, else the style's standard icon, else our own picture, so every button shows one.
//
// @code
//   QAction *open = new QAction(tr("&Open..."), this);
//   open->setIcon(browser::ToolbarIcon(browser::ID_FILE_OPEN));   // "document-open"
// @endcode

#include <QIcon>

namespace browser {

/// The icon of command @p id; a null icon for commands that have no toolbar button.
QIcon ToolbarIcon(int id);

} // namespace browser
