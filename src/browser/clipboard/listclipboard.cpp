// The list's clipboard and drag source and its paste: the selection builder, Copy, Cut, the
// drag of the selection, Paste and the paste of a drop.

#include "browser/browserhub.h"
#include "browser/clipboard/clipboardformats.h"
#include "browser/commands/commandtable.h"
#include "browser/clipboard/filepaste.h"
#include "browser/clipboard/myoledatasource.h"
#include "browser/views/vexrlistview.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/fileops.h"
#include "common/instrumentpath.h"
#include "common/pathutil.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/stringtable.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>

using common::EscapeInstrumentName;
using common::JoinPath;
using common::WaitCursor;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

using fileflags::File;
using fileflags::Folder;
using fileflags::Instrument;
using fileflags::MeasurementData;
using fileflags::PcItem;
using fileflags::PlainInstrumentFile;

} // namespace

int CVexRListView::GetSelectedFileIds()
{
    std::string base;
    if (!SelectionBase(base))
        return 0;
    FileIdList items;
    std::vector<std::string> names;
    int kind = 0;
    for (int row : GetSelectedRows()) {
        const std::string &text = m_model.Text(row, 0);
        const std::string name = EscapeInstrumentName(text);
        const uint32_t flags = m_model.Record(row).m_Flags;
        FILE_ID id{0, flags, {}, {}, {}};
        if (flags & PcItem) {
            id.m_Path = base + name;
            kind = 2;
        } else if ((flags & MeasurementData) && (flags & Folder)) {
            id.m_Path = base.empty() ? name : "{" + base + "," + name + "}";
            kind = 1;
        } else if ((flags & MeasurementData) &&
                   ((flags & (File | PlainInstrumentFile)) || !(flags & (File | Instrument | PlainInstrumentFile)))) {
            id.m_Path = "{" + base + "," + name + "}";
            kind = 1;
        } else if (flags & Instrument) {
            id.m_Path = "{vexsrv,{" + text + "}}";
            id.m_Value = static_cast<uint32_t>(std::strtoul(m_model.Text(row, 3).c_str(), nullptr, 10));
            kind = 2;
        } else {
            continue;
        }
        items.push_back(id);
        names.push_back(name);
    }
    m_document->SetCopyList(std::move(items), std::move(names));
    return kind;
}

namespace {

/// The data of the selection GetSelectedFileIds built (@p kind as it returned). Kind 2: a file
/// list with @p effect and the names when every item is a PC path, else the copy list's text.
/// Kind 1 (items of an instrument): the names, and a file list fetched at the first request
/// (@p mode). Kind 0: nothing.
CMyOleDataSource *selectionData(CVexRoamDoc *document, int kind, CMyOleDataSource::Mode mode, int effect)
{
    auto *data = new CMyOleDataSource(document);
    if (kind == 2) {
        std::vector<std::string> files;
        if (document->MakeDropFiles(files)) {
            SetFileList(*data, files, effect);
            SetTextBlock(*data, document->MakeReportListBlock());
        } else {
            SetTextBlock(*data, document->MakeCopyListBlock());
        }
    } else if (kind == 1) {
        CVexRTreeView *tree = document->GetTreeView();
        SetTextBlock(*data, document->MakeReportListBlock());
        data->DelayRenderFileList(mode, tree->Model().InstrumentNodeOf(tree->currentItem()));
    }
    return data;
}

} // namespace

void CVexRListView::CopySelection(bool copy)
{
    const int kind = GetSelectedFileIds();
    if (kind == 0) {
        ShowMessageId(IDS_DATA_NOT_AVAILABLE);
        return;
    }
    QApplication::clipboard()->setMimeData(
        selectionData(m_document, kind, CMyOleDataSource::Clipboard, copy ? kDropEffectCopy : kDropEffectMove));
}

CMyOleDataSource *CVexRListView::CreateDragData()
{
    return selectionData(m_document, GetSelectedFileIds(), CMyOleDataSource::Drag, kDropEffectCopy);
}

void CVexRListView::OnBeginDrag()
{
    if (m_document == nullptr)
        return;
    auto *drag = new QDrag(CurrentView());
    drag->setMimeData(CreateDragData());
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool CVexRListView::PasteFiles(const QMimeData *data, const QPoint *point)
{
    WaitCursor wait;
    std::string destination = m_strCurrentFolder;
    if (data == nullptr) {
        if (!FileListOf(QApplication::clipboard()->mimeData())) {
            ShowMessageId(IDS_NO_CLIPBOARD_DATA);
            return false;
        }
    } else if (point != nullptr) {
        if (std::string folder = FolderRowAt(*point); !folder.empty())
            destination = folder;
    }
    const PastedFiles pasted = TakeFileList(data);
    if (!pasted.hasList)
        return false;
    PasteFileList(pasted, destination);
    return true;
}

std::string CVexRListView::FolderRowAt(QPoint point) const
{
    const QModelIndex index = CurrentView()->indexAt(point);
    if (!index.isValid())
        return std::string();
    const std::string path = JoinPath(m_strCurrentFolder, m_model.Text(index.row(), 0));
    return IsDirectory(path) ? path : std::string();
}

void CVexRListView::OnEditPaste()
{
    PasteFiles(nullptr, nullptr);
    CVexRTreeView *tree = Tree();
    if (tree && tree->currentItem())
        m_document->Hub().ListItem(tree->currentItem(), false);
}

void CVexRListView::InstallClipboardCommands()
{
    auto treeItem = [this]() -> const TreeItem * {
        const CVexRTreeView *tree = Tree();
        return tree ? tree->currentItem() : nullptr;
    };
    Commands().On(
        ID_EDIT_COPY, [this] { CopySelection(true); },
        [this, treeItem](CommandUI &ui) {
            const TreeItem *item = treeItem();
            ui.enabled = item != nullptr &&
                         item != m_document->GetTreeView()->RootItem(CVexRTreeView::MyComputer) &&
                         !GetSelectedRows().empty();
        });
    // Paste and Cut share the tree's rule.
    auto pasteRule = [this](CommandUI &ui) {
        const CVexRTreeView *tree = Tree();
        ui.enabled = tree != nullptr && tree->CanPaste();
    };
    Commands().On(ID_EDIT_CUT, [this] { CopySelection(false); }, pasteRule);
    Commands().On(ID_EDIT_PASTE, [this] { OnEditPaste(); }, pasteRule);
}

} // namespace browser
