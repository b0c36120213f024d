#pragma once

// Command handlers and update rules of one command target (a view, the document, a frame, the
// application), found by command id. BrowserActions walks the targets of the active window in
// order (active view, document, child frame, main frame, application): the first target with
// a handler runs the command, the first with an update rule decides its state; a command that
// no target handles is disabled.
//
// @code
//   Commands().On(ID_TEXT_DUMP, [this] { DumpState(); });
//   Commands().On(ID_CONNECT, [this] { OnConnect(); },
//                 [this](CommandUI &ui) { ui.enabled = !m_Connecting; });
// @endcode

#include <functional>
#include <map>
#include <string>

namespace browser {

/// The state an update rule sets for a command's menu items and buttons.
struct CommandUI {
    bool enabled = true;
    bool checked = false;
    /// A menu text that replaces the action's text; empty: the text stays as it is.
    std::string text;
};

using CommandHandler = std::function<void()>;
using CommandUpdate = std::function<void(CommandUI &)>;

class CommandMap {
public:
    struct Entry {
        CommandHandler handler;
        CommandUpdate update;
    };

    /// Handles @p id with @p handler; @p update (optional) decides its state.
    void On(int id, CommandHandler handler, CommandUpdate update = {}) { m_entries[id] = {handler, update}; }
    /// An id with no entry of its own is looked up again as @p alias maps it (the instrument
    /// views answer a popup-menu id with the entry of its toolbar id).
    void SetAlias(std::function<int(int)> alias) { m_alias = std::move(alias); }
    /// The entry for @p id (or for its alias), or nullptr.
    const Entry *Find(int id) const
    {
        auto it = m_entries.find(id);
        if (it == m_entries.end() && m_alias)
            it = m_entries.find(m_alias(id));
        return it == m_entries.end() ? nullptr : &it->second;
    }

private:
    std::map<int, Entry> m_entries;
    std::function<int(int)> m_alias;
};

/// Base of everything that handles commands.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    CommandMap &Commands() { return m_commands; }
    const CommandMap &Commands() const { return m_commands; }

private:
    CommandMap m_commands;
};

} // namespace browser
