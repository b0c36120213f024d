// The document's side that the views, commands and clipboard use: the data blocks built from
// the selection lists for the clipboard and drags, and the downloads of a selection.

#include "browserdocument.h"

#include "browser/models/treemodel.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "instrument/vexinstrument.h"

using common::WaitCursor;
using instrument::CVexInstrument;
using instrument::DownloadInstrumentFiles;
using instrument::DownloadOptionsFromHost;
using instrument::DownloadResult;
namespace fileflags = common::fileflags;

namespace browser {

// Only the Instrument flag disqualifies an entry, and one such entry rejects the whole list: a PC
// file followed by a connected instrument gives false and an empty list, not a list of one.
bool BrowserDocument::MakeDropFiles(const FileIdList &list, std::vector<std::string> &files)
{
    files.clear();
    if (list.empty())
        return false;
    for (const FILE_ID &id : list) {
        if (id.m_Flags & fileflags::Instrument) {
            files.clear();
            return false;
        }
        files.push_back(UnescapeListText(id.m_Path));
    }
    return true;
}

// Paths "a" and "b" give "a,b"; an empty copy list gives an empty string.
std::string BrowserDocument::MakeCopyListBlock() const
{
    std::string block;
    bool first = true;
    for (const FILE_ID &id : m_CopyList) {
        block += (first ? "" : ",") + id.m_Path;
        first = false;
    }
    return block;
}

std::string BrowserDocument::MakeReportListBlock() const
{
    // The braces are written even around nothing, so an empty report list gives "{}" and two names
    // A and B give "{A,B}".
    std::string block = "{";
    for (size_t i = 0; i < m_ReportList.size(); ++i)
        block += (i ? "," : "") + UnescapeListText(m_ReportList[i]);
    return block + "}";
}

CVexInstrument *BrowserDocument::ItemInstrument(const TreeItem *item) const
{
    // A null item, or one whose model is not a TreeModel, becomes node 0, which NodeInstrument
    // answers with nullptr.
    const auto *model = item ? qobject_cast<const TreeModel *>(item->model()) : nullptr;
    return NodeInstrument(model ? model->InstrumentNodeOf(item) : 0);
}

CVexInstrument *BrowserDocument::NodeInstrument(int64_t node) const
{
    // The pointer is borrowed: it does not keep the instrument alive once its node is forgotten.
    return node == 0 ? nullptr : m_instruments.Find(node).get();
}

std::string BrowserDocument::ItemConnection(const TreeItem *item) const
{
    CVexInstrument *instrument = ItemInstrument(item);
    return instrument ? instrument->GetConnection() : "ERROR";
}

void BrowserDocument::ForgetInstrument(int64_t node)
{
    // Holding the removed instrument here keeps it alive until m_pConnection has been compared
    // with it and cleared, so the current instrument does not point at an object that has ended.
    std::shared_ptr<CVexInstrument> instrument = m_instruments.Remove(node);
    if (instrument && m_pConnection == instrument.get())
        m_pConnection = nullptr;
    // The instrument ends here unless a polling pass still holds it.
}

void BrowserDocument::SetCopyList(FileIdList items, std::vector<std::string> names)
{
    // Both lists are replaced together so that entry i and name i keep describing the same row.
    m_CopyList = std::move(items);
    m_ReportList = std::move(names);
}

DownloadResult BrowserDocument::DownloadFiles(int format)
{
    DownloadResult refused;
    refused.succeeded = false;
    if (m_bRendering)
        return refused;
    // No transfer is needed for the other formats, yet they too are refused while a download runs,
    // because that test comes first.
    if (format != kFileListFormat) {
        DownloadResult nothing;
        nothing.arrived = m_CopyList;
        nothing.reportList = m_ReportList;
        return nothing;
    }
    // The lists are copied into the selection, so replacing the copy list meanwhile does not
    // change what is being downloaded. The kind stays 0, which DownloadItems does not read.
    return DownloadItems(m_pConnection, {m_CopyList, m_ReportList});
}

DownloadResult BrowserDocument::DownloadItems(CVexInstrument *instrument, const FileSelection &selection)
{
    DownloadResult refused;
    refused.succeeded = false;
    if (instrument == nullptr)
        return refused;
    WaitCursor wait;
    if (m_bRendering)
        return refused;
    // Set before the transfer starts, so that a second call made while this one is still running
    // is refused by the test above.
    m_bRendering = true;
    DownloadResult result =
        DownloadInstrumentFiles(*instrument, selection.items, selection.names, DownloadOptionsFromHost());
    m_bRendering = false;
    return result;
}

} // namespace browser
