/*
 * Keeps the window's nodes and the listed rows in two vectors behind one mutex, so the polling
 * thread and the window can both use them. Readers get copies or shared pointers rather than
 * references into the vectors, so what they hold stays valid once the lock is released. Add does
 * not look for an existing id, and lookups by id stop at the first match from the front, so each
 * id must be added only once.
 */
#include "instrument/instrumentnodes.h"

#include "instrument/vexinstrument.h"

#include <algorithm>

namespace instrument {

void InstrumentNodes::Add(int64_t id, const std::string &text, std::shared_ptr<CVexInstrument> instrument)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_nodes.push_back({id, text, std::move(instrument)});
}

std::shared_ptr<CVexInstrument> InstrumentNodes::Remove(int64_t id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [id](const InstrumentNode &n) { return n.id == id; });
    if (it == m_nodes.end())
        return nullptr;
    // Moved out before the erase, so if this was the last owner, the instrument ends with the
    // caller and not under the lock. The listed rows stay as they are; a row of the removed node
    // then finds no instrument.
    std::shared_ptr<CVexInstrument> instrument = std::move(it->instrument);
    m_nodes.erase(it);
    return instrument;
}

void InstrumentNodes::Clear()
{
    std::vector<InstrumentNode> gone;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        gone.swap(m_nodes);
        m_rows.clear();
    }
    // The instruments end here, outside the lock (each waits for its worker).
}

std::shared_ptr<CVexInstrument> InstrumentNodes::Find(int64_t id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const InstrumentNode &node : m_nodes)
        if (node.id == id)
            return node.instrument;
    return nullptr;
}

bool InstrumentNodes::Contains(int64_t id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_nodes.begin(), m_nodes.end(), [id](const InstrumentNode &n) { return n.id == id; });
}

bool InstrumentNodes::IsShared(int64_t id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it =
        std::find_if(m_nodes.begin(), m_nodes.end(), [id](const InstrumentNode &n) { return n.id == id; });
    // A node without an instrument is not shared; otherwise two such nodes would match each other
    // on null.
    if (it == m_nodes.end() || !it->instrument)
        return false;
    return std::any_of(m_nodes.begin(), m_nodes.end(),
                       [&](const InstrumentNode &n) { return n.id != id && n.instrument == it->instrument; });
}

std::vector<InstrumentNode> InstrumentNodes::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nodes;
}

void InstrumentNodes::SetListedRows(std::vector<InstrumentRow> rows)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rows = std::move(rows);
}

std::vector<InstrumentRow> InstrumentNodes::ListedRows() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rows;
}

} // namespace instrument
