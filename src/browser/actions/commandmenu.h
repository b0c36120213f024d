#pragma once

// Context menus made of command-table rows: the menu holds the window's shared actions (one
// per row, see browseractions.h), so a chosen entry runs the command along the usual route.
//
// @code
//   CommandMenu menu{{ID_EDIT_CUT, ID_EDIT_COPY, ID_SEPARATOR, ID_DELETE}, {ID_RENAME}};
//   ShowCommandMenu(this, menu, QCursor::pos());
// @endcode

#include <QPoint>

#include <set>
#include <vector>

class QMenu;
class QWidget;

namespace browser {

class BrowserActions;

struct CommandMenu {
    /// Command ids in order (ID_SEPARATOR for a separator); empty: no menu.
    std::vector<int> items;
    /// Commands shown grayed in this menu whatever their update rules say.
    std::set<int> grayed;
};

/// The actions of the main window that holds @p view, or nullptr.
BrowserActions *FindBrowserActions(const QWidget *view);
/// A menu of @p menu's commands with their current states (owned by the caller); nullptr when
/// @p view has no actions or the menu has no items.
QMenu *BuildCommandMenu(const QWidget *view, const CommandMenu &menu);
/// Shows the menu at @p global and waits for the choice; the actions' states are updated again
/// afterwards.
void ShowCommandMenu(const QWidget *view, const CommandMenu &menu, const QPoint &global);

} // namespace browser
