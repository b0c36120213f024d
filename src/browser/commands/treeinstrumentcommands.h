#pragma once

// The tree view's instrument commands: Connect on "My Instruments"; Disconnect, Status, Start,
// Stop, Setup and Poll on/off on the selected instrument node; "Send to My Measurements" on a
// selected instrument folder; Delete of an instrument folder there. Each command answers to its
// toolbar id and its popup-menu id, with the enable rules of both, and the node's context menu
// grays what its connection cannot do.
//
// @code
//   TreeInstrumentCommands commands(treeView);   // the document owns them (SetViews)
//   commands.Install(treeView.Commands());
//   treeView.SetInstrumentCommands(&commands);    // node menus and Delete of instrument items
//   ShowCommandMenu(&treeView, commands.NodeMenu(node), globalPos);
// @endcode
//
// Connecting goes through the document's hub (browserhub.h), which owns the attempt. User-
// interface thread only.

#include "browser/actions/commandmenu.h"
#include "browser/views/instrumentitemcommands.h"

#include <string>

namespace instrument {
class CVexInstrument;
} // namespace instrument

namespace browser {

class TreeItem;
class CVexRTreeView;
class CommandMap;

class TreeInstrumentCommands : public InstrumentItemCommands {
public:
    explicit TreeInstrumentCommands(CVexRTreeView &tree) : m_tree(tree) {}

    /// Adds the handlers and update rules to @p commands (the tree view's).
    void Install(CommandMap &commands);

    void OnConnect();
    void OnDisconnect();
    void OnPollOnOff();
    void OnStatus();
    void OnStart();
    void OnStop();
    void OnSetup();
    /// Downloads the selected folder of an instrument into the measurement folder.
    void OnSendToMyMeasurements();

    /// The context menu of instrument node @p node, grayed by its connection.
    CommandMenu NodeMenu(const TreeItem *node) const override;
    /// Asks, then deletes an item of an instrument there ("deletefile" to the item's own
    /// instrument); true when it was deleted. An instrument node is never deleted here.
    bool DeleteInstrumentItem(TreeItem *item) override;

private:
    /// The instrument of the selected node; nullptr when no node with one is selected.
    instrument::CVexInstrument *SelectedNodeInstrument() const;
    /// True when the selected item is an instrument node.
    bool NodeSelected() const;
    /// The instrument of @p item and its connection text, as the document has them (nullptr and
    /// "ERROR" without a document).
    instrument::CVexInstrument *ItemInstrument(const TreeItem *item) const;
    std::string ItemConnection(const TreeItem *item) const;

    CVexRTreeView &m_tree;
};

} // namespace browser
