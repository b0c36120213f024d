#pragma once

// What the tree view asks of the instrument commands for the items of "My Instruments": the
// context menu of an instrument node and Delete of an instrument's item. The tree's instrument
// commands (commands/treeinstrumentcommands.h) implement it; the document owns them and hands
// them to the tree, so the view does not include the commands that work on it.
//
// @code
//   tree->SetInstrumentCommands(&treeInstrumentCommands);   // the document, in SetViews
//   CommandMenu menu = tree->ContextMenuFor(node);           // the node menu comes from them
// @endcode

#include "browser/actions/commandmenu.h"

namespace browser {

class TreeItem;

class InstrumentItemCommands {
public:
    virtual ~InstrumentItemCommands() = default;

    /// The context menu of instrument node @p node, with what its connection cannot do grayed.
    virtual CommandMenu NodeMenu(const TreeItem *node) const = 0;
    /// Deletes instrument item @p item on its instrument after the question; false when nothing
    /// was deleted (a node itself is never deleted).
    virtual bool DeleteInstrumentItem(TreeItem *item) = 0;
};

} // namespace browser
