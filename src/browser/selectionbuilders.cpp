// The views' selection builders: how the tree's selected item and the list's selected rows
// become FILE_ID entries of the document's m_CopyList and m_DeleteList.

#include "browser/instrumentcommands.h"
#include "browser/listmodel.h"
#include "browser/vexrlistview.h"
#include "browser/vexroamdoc.h"
#include "browser/vexrtreeview.h"
#include "common/listtext.h"
#include "common/messages.h"

#include <cctype>

namespace {

constexpr const char *kPartialNotDeleted = "Deleting partial measurements not allowed";

std::string Upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/// The text the list's rows are named relative to: a PC folder's escaped path with its
/// separator, or the instrument path of an instrument item. False for no item.
bool SelectionBase(const CVexRTreeView *tree, std::string &base)
{
    const QTreeWidgetItem *item = tree ? tree->currentItem() : nullptr;
    if (item == nullptr)
        return false;
    if (tree->IsPcItem(item)) {
        base = EscapeListText(tree->GetPcPath(item, false));
        if (base.empty() || base.back() != '/')
            base += '/';
        return true;
    }
    if (tree->IsInstrumentItem(item)) {
        base = tree->GetInstrumentPath(item, false);
        return true;
    }
    return false;
}

/// The entry of list row @p row, named relative to @p base; its path is empty for a row of a
/// kind no builder takes.
///
/// @param bareAtTop every item at an instrument's top level is named by its escaped name alone
///                  (else only a folder is)
FILE_ID RowEntry(const CListModel &model, int row, const std::string &base, bool bareAtTop)
{
    const uint32_t flags = model.Record(row).m_Flags;
    const std::string name = EscapeListText(model.Text(row, 0));
    FILE_ID entry{0, flags, {}, {}, {}};
    if (flags & fileflags::PcItem) {
        entry.m_Path = base + name;
    } else if (flags & fileflags::Instrument) {
        entry.m_Value = RowNodeId(model.Text(row, 3));
        entry.m_Path = "{vexsrv,{" + model.Text(row, 0) + "}}";
    } else if (flags & fileflags::MeasurementData) {
        const bool bare = base.empty() && (bareAtTop || (flags & fileflags::Folder) != 0);
        entry.m_Path = bare ? name : "{" + base + "," + name + "}";
    }
    return entry;
}

} // namespace

int CVexRTreeView::GetSelectedFileIds(const QTreeWidgetItem *item)
{
    if (m_document == nullptr || item == nullptr)
        return 0;
    m_document->m_CopyList.clear();
    if (IsPcItem(item)) {
        if (item == RootItem(MyComputer) || item->parent() == RootItem(MyComputer))
            return 0;
        m_document->m_CopyList.push_back(
            {0, fileflags::Folder | fileflags::PcItem, EscapeListText(GetPcPath(item, false)), {}, {}});
        return 2;
    }
    if (!IsInstrumentItem(item) || item == RootItem(MyInstruments))
        return 0;
    if (item->parent() == RootItem(MyInstruments)) {
        m_document->m_CopyList.push_back({0,
                                          fileflags::Instrument | fileflags::MeasurementData,
                                          "{vexsrv,{" + GetItemConnection(item) + "}}",
                                          {},
                                          {}});
        return 2;
    }
    m_document->m_CopyList.push_back(
        {0, fileflags::MeasurementData, "{" + GetInstrumentPath(item, false) + "}", {}, {}});
    return 1;
}

int CVexRListView::GetSelectedFileIds()
{
    std::string base;
    if (m_document == nullptr || !SelectionBase(m_document->GetTreeView(), base))
        return 0;
    m_document->m_CopyList.clear();
    m_document->m_ReportList.clear();
    int kind = 0;
    for (int row : GetSelectedRows()) {
        const FILE_ID entry = RowEntry(m_model, row, base, false);
        if (entry.m_Path.empty())
            continue;
        kind = (entry.m_Flags & (fileflags::PcItem | fileflags::Instrument)) != 0 ? 2 : 1;
        m_document->m_CopyList.push_back(entry);
        m_document->m_ReportList.push_back(EscapeListText(m_model.Text(row, 0)));
    }
    return kind;
}

uint32_t CVexRListView::GetSelectedItemIds()
{
    std::string base;
    if (m_document == nullptr || !SelectionBase(m_document->GetTreeView(), base))
        return 0;
    m_document->m_DeleteList.clear();
    uint32_t result = 0;
    for (int row : GetSelectedRows()) {
        const uint32_t flags = m_model.Record(row).m_Flags;
        if ((flags & fileflags::MeasurementData) && (flags & fileflags::PlainInstrumentFile) &&
            !(flags & fileflags::Instrument)) {
            ShowMessage(kPartialNotDeleted);
            return result;
        }
        const FILE_ID entry = RowEntry(m_model, row, base, true);
        const std::string upper = Upper(entry.m_Path);
        if (entry.m_Path.empty() || upper == "SETUP" || upper == "DFAULT")
            continue;
        m_document->m_DeleteList.push_back(entry);
        result = flags;
    }
    return result;
}
