// The views' selection builders: how the tree's selected item and the list's selected rows
// become FILE_ID entries of the document's m_CopyList and m_DeleteList.

#include "browser/listmodel.h"
#include "browser/vexrlistview.h"
#include "browser/vexroamdoc.h"
#include "browser/vexrtreeview.h"
#include "common/listtext.h"
#include "common/messages.h"

#include <cctype>

namespace {

constexpr const char *kPartialNotDeleted = "Deleting partial measurements not allowed";

/// The decimal number at the start of @p text (0 without one).
uint32_t LeadingNumber(const std::string &text)
{
    uint32_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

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

/// The entry of an instrument row: its node's id and the instrument's InstrumentFileId.
FILE_ID InstrumentEntry(const CListModel &model, int row)
{
    return {LeadingNumber(model.Text(row, 3)),
            model.Record(row).m_Flags,
            "{vexsrv,{" + model.Text(row, 0) + "}}",
            {},
            {}};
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
        const uint32_t flags = m_model.Record(row).m_Flags;
        const std::string name = EscapeListText(m_model.Text(row, 0));
        FILE_ID entry{0, flags, {}, {}, {}};
        if (flags & fileflags::PcItem) {
            entry.m_Path = base + name;
            kind = 2;
        } else if (flags & fileflags::Instrument) {
            entry = InstrumentEntry(m_model, row);
            kind = 2;
        } else if ((flags & fileflags::MeasurementData) && (flags & fileflags::Folder) && base.empty()) {
            entry.m_Path = name;
            kind = 1;
        } else if (flags & fileflags::MeasurementData) {
            entry.m_Path = "{" + base + "," + name + "}";
            kind = 1;
        } else {
            continue;
        }
        m_document->m_CopyList.push_back(entry);
        m_document->m_ReportList.push_back(name);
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
        const std::string name = EscapeListText(m_model.Text(row, 0));
        FILE_ID entry{0, flags, {}, {}, {}};
        if (flags & fileflags::PcItem) {
            entry.m_Path = base + name;
        } else if (flags & fileflags::Instrument) {
            entry = InstrumentEntry(m_model, row);
        } else if ((flags & fileflags::MeasurementData) && (flags & fileflags::PlainInstrumentFile)) {
            ShowMessage(kPartialNotDeleted);
            return result;
        } else if (flags & fileflags::MeasurementData) {
            entry.m_Path = base.empty() ? name : "{" + base + "," + name + "}";
            const std::string upper = Upper(entry.m_Path);
            if (upper == "SETUP" || upper == "DFAULT")
                continue;
        } else {
            continue;
        }
        m_document->m_DeleteList.push_back(entry);
        result = flags;
    }
    return result;
}
