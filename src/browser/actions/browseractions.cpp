/*
 * Turns each command-table row into a QAction and ties its trigger to the command's id. A trigger
 * goes through Execute, which checks State before it walks the route to a handler; UpdateAll then
 * copies each State result back into the actions. No command state is cached here between calls:
 * both walks ask m_route afresh. Until SetRoute has been called, State reports each command as
 * disabled and Execute returns false.
 */
#include "browseractions.h"

#include "browser/actions/commandtable.h"
#include "browser/actions/toolbaricons.h"
#include "common/usercommand.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace browser {

BrowserActions::BrowserActions(QObject *parent) : QObject(parent)
{
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(0);
    connect(m_updateTimer, &QTimer::timeout, this, &BrowserActions::UpdateAll);
    for (const CommandRow &row : CommandTable()) {
        auto *action = new QAction(QString::fromUtf8(row.text), this);
        action->setObjectName(QString::fromUtf8(row.name));
        action->setProperty("commandId", row.id);
        action->setToolTip(QString::fromUtf8(row.tooltip));
        action->setStatusTip(QString::fromUtf8(row.status));
        // Split at ";", so "Ctrl+Z;Alt+Backspace" gives two shortcuts, while an empty string gives
        // an empty list and no shortcut.
        QList<QKeySequence> keys;
        for (const QString &key : QString::fromUtf8(row.keys).split(u';', Qt::SkipEmptyParts))
            keys.append(QKeySequence(key, QKeySequence::PortableText));
        action->setShortcuts(keys);
        action->setCheckable(row.checkable);
        action->setIcon(ToolbarIcon(row.id));
        const int id = row.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // A command may close the window that owns these actions.
            QPointer<BrowserActions> self(this);
            Execute(id);
            if (self)
                UpdateAll();
        });
        m_actions[id] = action;
        m_ordered.push_back(action);
    }
}

BrowserActions::~BrowserActions() = default;

QAction *BrowserActions::Action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

bool BrowserActions::Execute(int id)
{
    // An update rule without a handler can report enabled, so passing this test does not yet mean
    // that a target will run the command.
    if (!m_route || !State(id).enabled)
        return false;
    for (const CommandMap *target : m_route()) {
        const CommandMap::Entry *entry = target->Find(id);
        if (entry != nullptr && entry->handler) {
            // The command's dialogs, boxes and waits serve events: a client's call that comes
            // meanwhile waits until the command has ended.
            const common::UserCommandUnderWay underWay;
            entry->handler();
            return true;
        }
    }
    return false;
}

CommandUI BrowserActions::State(int id) const
{
    CommandUI ui;
    bool handled = false;
    if (m_route) {
        for (const CommandMap *target : m_route()) {
            const CommandMap::Entry *entry = target->Find(id);
            if (entry == nullptr)
                continue;
            // A handler without a rule does not end the walk: a rule on a later target still
            // decides the state.
            if (entry->update) {
                entry->update(ui);
                return ui;
            }
            handled = handled || static_cast<bool>(entry->handler);
        }
    }
    // As in the framework: a command nobody handles is disabled.
    ui.enabled = handled;
    return ui;
}

void BrowserActions::RequestUpdate()
{
    if (!m_updateTimer->isActive())
        m_updateTimer->start();
}

void BrowserActions::UpdateAll()
{
    // This pass also meets a pending request, so the timer need not fire for it.
    m_updateTimer->stop();
    for (const auto &[id, action] : m_actions) {
        CommandUI ui = State(id);
        action->setEnabled(ui.enabled);
        if (!ui.text.empty())
            action->setText(QString::fromStdString(ui.text));
        // Qt flips a checkable action when it is triggered; this puts the mark back to what the
        // rule says.
        if (action->isCheckable())
            action->setChecked(ui.checked);
    }
}

} // namespace browser
