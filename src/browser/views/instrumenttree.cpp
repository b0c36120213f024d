// The instrument side of the browser's tree as the view knows it: which connected instrument an
// item belongs to, the images of the instrument nodes, and the end of a node's instrument when
// the node is deleted. Connecting, filling and listing instrument items are the hub's
// (browserhub.h); the commands are in treeinstrumentcommands.h.

#include "vexrtreeview.h"

#include "browser/models/browsericons.h"
#include "browser/views/browserdocument.h"
#include "instrument/vexinstrument.h"

using instrument::CVexInstrument;

namespace browser {

CVexInstrument *CVexRTreeView::GetItemInstrument(const TreeItem *item) const
{
    if (item == nullptr || m_document == nullptr)
        return nullptr;
    const int64_t node = m_model->InstrumentNodeOf(item);
    return node == 0 ? nullptr : m_document->Instruments().Find(node).get();
}

std::string CVexRTreeView::GetItemConnection(const TreeItem *item) const
{
    CVexInstrument *instrument = GetItemInstrument(item);
    return instrument ? instrument->GetConnection() : "ERROR";
}

void CVexRTreeView::SetInstrumentImage(int64_t node, int image)
{
    TreeItem *item = m_model->FindItem(node);
    if (item == nullptr || item->parent() != m_model->RootItem(MyInstruments) ||
        item->data(TreeModel::ImageRole).toInt() == image)
        return;
    item->setData(image, TreeModel::ImageRole);
    item->setIcon(InstrumentIcon(image));
}

void CVexRTreeView::ForgetInstrument(TreeItem *node)
{
    if (m_document == nullptr)
        return;
    std::shared_ptr<CVexInstrument> instrument = m_document->Instruments().Remove(ItemId(node));
    if (instrument && m_document->m_pConnection == instrument.get())
        m_document->m_pConnection = nullptr;
    // The instrument ends here unless a polling pass still holds it.
}

} // namespace browser
