/*
 * Builds popup menus from the window's shared actions. Their states are refreshed first, then the
 * grayed ones are disabled on top, and a second refresh after the menu closes undoes that.
 */
#include "commandmenu.h"

#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <memory>

namespace browser {

BrowserActions *FindBrowserActions(const QWidget *view)
{
    // window() is the top-level widget, whose children are searched at any depth.
    return view ? view->window()->findChild<BrowserActions *>() : nullptr;
}

QMenu *BuildCommandMenu(const QWidget *view, const CommandMenu &menu)
{
    BrowserActions *actions = FindBrowserActions(view);
    if (actions == nullptr || menu.items.empty())
        return nullptr;
    actions->UpdateAll();
    auto *popup = new QMenu;
    for (int id : menu.items) {
        if (id == ID_SEPARATOR) {
            popup->addSeparator();
        } else if (QAction *action = actions->Action(id)) {
            if (menu.grayed.count(id) != 0)
                action->setEnabled(false);
            // The menu does not take ownership, so deleting the popup leaves the action in place
            // for toolbars and other menus.
            popup->addAction(action);
        }
    }
    return popup;
}

void ShowCommandMenu(const QWidget *view, const CommandMenu &menu, const QPoint &global)
{
    std::unique_ptr<QMenu> popup(BuildCommandMenu(view, menu));
    if (!popup)
        return;
    popup->exec(global);
    // The grayed entries are the shared actions: give them back their own states.
    if (BrowserActions *actions = FindBrowserActions(view))
        actions->UpdateAll();
}

} // namespace browser
