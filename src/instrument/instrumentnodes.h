#pragma once

// The connected instruments of one browser window, keyed by the stable id of their tree node.
// The window's tree shows the nodes; this registry owns the instruments, so the polling thread
// can take them without reaching into the user-interface thread's widgets, and an instrument
// whose node is deleted during a pass lives until that pass lets it go.
//
// @code
//   InstrumentNodes nodes;
//   nodes.Add(itemId, "vex412.com1", std::move(instrument));
//   for (const InstrumentNode &node : nodes.Snapshot()) ...   // any thread
//   std::shared_ptr<CVexInstrument> gone = nodes.Remove(itemId);
// @endcode
//
// All members take one leaf lock for a moment; no command is ever sent under it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace instrument {

class CVexInstrument;

struct InstrumentNode {
    int64_t id = 0;   ///< the tree node's stable id
    std::string text; ///< the node text ("vex412.com1")
    std::shared_ptr<CVexInstrument> instrument;
};

/// An instrument row of the list: the node it stands for and its name text.
struct InstrumentRow {
    int64_t node = 0;
    std::string text;
};

class InstrumentNodes {
public:
    /// Appends a node (tree order is the order of adding).
    void Add(int64_t id, const std::string &text, std::shared_ptr<CVexInstrument> instrument);
    /// Removes the node @p id and hands back its instrument (nullptr when there was none).
    std::shared_ptr<CVexInstrument> Remove(int64_t id);
    /// Removes every node.
    void Clear();
    /// The instrument of node @p id; nullptr for an unknown id.
    std::shared_ptr<CVexInstrument> Find(int64_t id) const;
    bool Contains(int64_t id) const;
    /// True when another node than @p id holds the same instrument (a template that names one
    /// instrument twice shares its connection between the nodes).
    bool IsShared(int64_t id) const;
    /// The nodes in tree order.
    std::vector<InstrumentNode> Snapshot() const;

    /// The instrument rows the list shows now (empty while it lists anything else).
    void SetListedRows(std::vector<InstrumentRow> rows);
    std::vector<InstrumentRow> ListedRows() const;

private:
    mutable std::mutex m_lock;
    std::vector<InstrumentNode> m_nodes;
    std::vector<InstrumentRow> m_rows;
};

} // namespace instrument
