#pragma once

// The browser's QActions, made once from the command table. Menus, toolbars and context menus
// add these same objects; triggering one routes the command by id along the active window's
// command targets, and UpdateAll sets every action's enabled and checked state from the update
// rules found the same way.
//
// @code
//   BrowserActions actions;
//   actions.SetRoute([this] { return activeRoute(); });
//   toolbar->addAction(actions.Action(ID_FILE_NEW));
//   actions.UpdateAll();
// @endcode

#include "browser/actions/commandmap.h"

#include <QObject>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QTimer;

namespace browser {

class BrowserActions : public QObject {
    Q_OBJECT
public:
    /// The command targets to ask, first to last.
    using Route = std::function<std::vector<const CommandMap *>()>;

    explicit BrowserActions(QObject *parent = nullptr);
    ~BrowserActions() override;

    /// The action of command @p id (owned by this object), or nullptr for an id without a row.
    QAction *Action(int id) const;
    /// Every action, in command-table order.
    const std::vector<QAction *> &Actions() const { return m_ordered; }

    /// Sets the route commands take; it is asked at every command and update.
    void SetRoute(Route route) { m_route = std::move(route); }

    /// Runs command @p id through the route; false when no target handles it.
    bool Execute(int id);
    /// The state of command @p id as the route's update rules give it.
    CommandUI State(int id) const;
    /// Updates every action's enabled and checked state.
    void UpdateAll();
    /// Updates every action once control returns to the event loop; several requests made
    /// meanwhile (a selection change, a listing, a focus change) give one update.
    void RequestUpdate();

private:
    Route m_route;
    std::map<int, QAction *> m_actions;
    std::vector<QAction *> m_ordered;
    QTimer *m_updateTimer = nullptr;
};

} // namespace browser
