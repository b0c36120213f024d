// The list's file operations: Delete, New folder, Rename by label editing, opening rows, the
// keys, and the commands' enable rules.

#include "browser/actions/commandtable.h"
#include "browser/models/pclisting.h"
#include "browser/models/treemodel.h"
#include "browser/views/browserdocument.h"
#include "browser/views/pcdeletion.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "common/appservices.h"
#include "common/fileops.h"
#include "common/instrumentpath.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/stringtable.h"
#include "instrument/instrumentdelete.h"
#include "instrument/vexinstrument.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <strings.h>
#include <sys/stat.h>

using common::App;
using common::EscapeInstrumentName;
using common::JoinPath;
using instrument::CVexInstrument;
using instrument::DeleteInstrumentItems;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

using fileflags::Drive;
using fileflags::File;
using fileflags::Folder;
using fileflags::Instrument;
using fileflags::MeasurementData;
using fileflags::PcItem;
using fileflags::PlainInstrumentFile;
using fileflags::ReportRow;

// Rows that open into the list instead of as a document. The Return key in eventFilter uses a
// narrower set, without ReportRow.
constexpr uint32_t kFolderLike = Drive | Folder | Instrument | ReportRow;

/// A label edit starts with the row's name, its base name selected (a folder's whole name), as
/// desktop file managers do; its commit goes to the list, which renames the entry; the model is
/// not written.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    // The list is also the QObject parent, so the delegate is deleted along with it.
    explicit LabelEditDelegate(CVexRListView *list) : QStyledItemDelegate(list), m_list(list) {}
    // Fills the editor from the list's model and leaves it alone when the row is past the model's
    // end. The selection timer is bound to the line edit, so an editor that closes first cancels
    // it.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line == nullptr || index.row() >= m_list->Model().GetCount())
            return;
        const QString name = DisplayName(m_list->Model().Text(index.row(), 0));
        line->setText(name);
        const bool folder = (m_list->Model().Record(index.row()).m_Flags & Folder) != 0;
        // The last dot ends the base name: "data.tar.gz" selects the 8 characters "data.tar". A
        // name without a dot (-1) or with only a leading one, such as ".profile" (0), is selected
        // whole, as is a folder named "v1.2".
        const qsizetype dot = name.lastIndexOf(u'.');
        const qsizetype length = !folder && dot > 0 ? dot : name.size();
        // The view selects the whole text once the editor is open; the base name is selected
        // after that.
        QTimer::singleShot(0, line, [line, length] { line->setSelection(0, static_cast<int>(length)); });
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_list->OnEndLabelEdit(index.row(), line->text().toStdString());
    }

private:
    CVexRListView *m_list;
};

} // namespace

// Prepares both views alike, since either can be the current one. Both views must exist by now,
// and a second call would connect doubleClicked again and open a row twice.
void CVexRListView::InstallFileCommands()
{
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_details), static_cast<QAbstractItemView *>(m_icons)}) {
        view->setItemDelegateForColumn(0, new LabelEditDelegate(this));
        view->setDragEnabled(true);
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
            if (index.isValid())
                OnLButtonDblClk(index.row());
        });
    }
    // These rules only gray the commands. The Delete key calls OnDelete directly, so the handlers
    // have to cope with any selection themselves. Delete wants at least one row, New folder none
    // and Rename exactly one.
    Commands().On(ID_DELETE, [this] { OnDelete(); },
                  [this](CommandUI &ui) { ui.enabled = TreeRuleHolds() && !GetSelectedRows().empty(); });
    Commands().On(ID_NEW_FOLDER, [this] { OnNewFolder(); },
                  [this](CommandUI &ui) { ui.enabled = TreeRuleHolds() && GetSelectedRows().empty(); });
    Commands().On(ID_RENAME, [this] { OnRename(); },
                  [this](CommandUI &ui) { ui.enabled = TreeRuleHolds() && GetSelectedRows().size() == 1; });
    Commands().On(ID_REFRESH, [this] { OnRefresh(); });
}

// Returns the item and sets its model together: either both are non-null or the result is nullptr.
// Callers therefore test only the item before they use the model.
TreeItem *CVexRListView::ListedItem(const TreeModel *&model) const
{
    TreeItem *item = m_document ? m_document->ListedItem() : nullptr;
    model = item ? qobject_cast<const TreeModel *>(item->model()) : nullptr;
    return model ? item : nullptr;
}

// False when nothing is listed or when the list shows one of the two roots, which grays Delete,
// New folder and Rename there.
bool CVexRListView::TreeRuleHolds() const
{
    const TreeModel *model = nullptr;
    const TreeItem *item = ListedItem(model);
    return item != nullptr && item != model->RootItem(TreeModel::MyInstruments) &&
           item != model->RootItem(TreeModel::MyComputer);
}

// Gives the prefix for the paths of the listed rows; false means that no base exists, which
// differs from a true result with an empty base.
bool CVexRListView::SelectionBase(std::string &base) const
{
    const TreeModel *model = nullptr;
    const TreeItem *item = ListedItem(model);
    if (item == nullptr)
        return false;
    if (model->IsPcItem(item)) {
        // The trailing slash lets callers append a name directly: "/data" becomes "/data/", while
        // "/" stays as it is. An instrument path gets no slash, because callers join it with the
        // name inside braces.
        base = EscapeListText(model->GetPcPath(item, false));
        if (!base.empty() && base.back() != '/')
            base += '/';
        return true;
    }
    if (model->IsInstrumentItem(item)) {
        base = model->GetInstrumentPath(item, false);
        return true;
    }
    return false;
}

// Turns the selected rows into entries without touching the document's lists. The flags are tested
// in a fixed order, PC items first, and a row that matches no case is left out of both items and
// names, which keeps the two in step. The kind is that of the last row kept, or 0 when none is.
FileSelection CVexRListView::SelectedFiles() const
{
    FileSelection selection;
    std::string base;
    if (!SelectionBase(base))
        return selection;
    for (int row : GetSelectedRows()) {
        const std::string &text = m_model.Text(row, 0);
        const std::string name = EscapeInstrumentName(text);
        const uint32_t flags = m_model.Record(row).m_Flags;
        FILE_ID id{0, flags, {}, {}, {}};
        // With base "/data/" the row "a.txt" becomes "/data/a.txt".
        if (flags & PcItem) {
            id.m_Path = base + name;
            selection.kind = 2;
        } else if ((flags & MeasurementData) && (flags & Folder)) {
            // A folder at the instrument's top level has an empty base and is named alone; below
            // base B, folder N becomes "{B,N}".
            id.m_Path = base.empty() ? name : "{" + base + "," + name + "}";
            selection.kind = 1;
        } else if ((flags & MeasurementData) && ((flags & (File | PlainInstrumentFile)) ||
                                                 !(flags & (File | Instrument | PlainInstrumentFile)))) {
            // Of the MeasurementData rows that are not folders, only one with Instrument set and
            // neither File nor PlainInstrumentFile misses this case; it is taken as an instrument
            // below.
            id.m_Path = "{" + base + "," + name + "}";
            selection.kind = 1;
        } else if (flags & Instrument) {
            id.m_Path = "{vexsrv,{" + text + "}}";
            // Column 3 holds the value as decimal text; strtoul gives 0 when it does not start
            // with a number.
            id.m_Value = static_cast<uint32_t>(std::strtoul(m_model.Text(row, 3).c_str(), nullptr, 10));
            selection.kind = 2;
        } else {
            continue;
        }
        selection.items.push_back(id);
        selection.names.push_back(name);
    }
    return selection;
}

int CVexRListView::GetSelectedFileIds()
{
    std::string base;
    // Without a base the copy list keeps its earlier content. With a base but no usable rows it is
    // replaced by an empty one, and the result is 0 in both cases. A base also implies that
    // m_document is set, so it is used below without a test.
    if (!SelectionBase(base))
        return 0;
    FileSelection selection = SelectedFiles();
    m_document->SetCopyList(std::move(selection.items), std::move(selection.names));
    return selection.kind;
}

// Builds the delete list and returns the flags that OnDelete branches on. PC names are escaped
// with EscapeListText here, not with EscapeInstrumentName as in SelectedFiles; OnDelete undoes
// that with UnescapeListText.
uint32_t CVexRListView::GetSelectedItemIds()
{
    std::string base;
    if (!SelectionBase(base))
        return 0;
    FileIdList items;
    uint32_t result = 0;
    for (int row : GetSelectedRows()) {
        const std::string &text = m_model.Text(row, 0);
        const uint32_t flags = m_model.Record(row).m_Flags;
        FILE_ID id{0, flags, {}, {}, {}};
        if (flags & PcItem) {
            id.m_Path = base + EscapeListText(text);
        } else if ((flags & MeasurementData) && (flags & PlainInstrumentFile) && !(flags & Instrument)) {
            ShowMessage("Deleting partial measurements not allowed", MB_OK);
            break;
        } else if ((flags & MeasurementData) && !(flags & Instrument)) {
            // The braces also mark the depth for the test below: at the top level the path is just
            // "SETUP" and is skipped, while the same name below base B is "{B,SETUP}" and stays
            // deletable.
            id.m_Path = base.empty() ? EscapeInstrumentName(text) : "{" + base + "," + EscapeInstrumentName(text) + "}";
            // The instrument's setup and default files at its top level are never deleted.
            if (strcasecmp(id.m_Path.c_str(), "SETUP") == 0 || strcasecmp(id.m_Path.c_str(), "DFAULT") == 0)
                continue;
        } else if (flags & Instrument) {
            id.m_Value = static_cast<uint32_t>(std::strtoul(m_model.Text(row, 3).c_str(), nullptr, 10));
            id.m_Path = "{vexsrv,{" + text + "}}";
        } else {
            continue;
        }
        items.push_back(id);
        // The last row kept decides. Skipped rows do not count, so a selection of "SETUP" alone at
        // the top level returns 0, and OnDelete then asks nothing and only refills the list.
        result = flags;
    }
    m_document->SetDeleteList(std::move(items));
    return result;
}

// Gathers the selection into the delete list, then takes the PC or the instrument path by the
// flags returned.
void CVexRListView::OnDelete()
{
    const TreeModel *model = nullptr;
    TreeItem *item = ListedItem(model);
    if (item == nullptr)
        return;
    const int64_t itemId = TreeModel::ItemId(item);
    const uint32_t result = GetSelectedItemIds();
    // Connected instruments are not deleted from here; the list is not refilled either.
    if (result & Instrument)
        return;
    if (result & PcItem) {
        std::vector<std::string> paths;
        for (const FILE_ID &id : m_document->DeleteList())
            paths.push_back(UnescapeListText(id.m_Path));
        // The companion rule takes files the user did not select: the question names them all.
        const PcDeletion deletion(paths);
        if (!deletion.Ask())
            return;
        deletion.Run();
    } else if (result & MeasurementData) {
        if (ShowMessageId(IDS_DELETE_PERMANENTLY, MB_YESNO) != IDYES)
            return;
        // The items are deleted on the instrument they were listed from.
        if (CVexInstrument *instrument = m_document->ItemInstrument(item)) {
            // These paths stay escaped, unlike the PC paths above, which the file system needs in
            // plain form.
            std::vector<std::string> paths;
            for (const FILE_ID &id : m_document->DeleteList())
                paths.push_back(id.m_Path);
            // An empty string means that nothing was refused. The list is refilled after a refusal
            // too, so it shows what is left on the instrument.
            if (const std::string refused = DeleteInstrumentItems(*instrument, paths); !refused.empty())
                ShowMessage(refused, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    m_document->ClearDeleteList();
    // Found again by id: the questions ran the window's events, which may have taken the item.
    emit refillRequested(itemId);
}

// Makes a folder in the listed PC folder under the first free name and opens the label editor on
// its row. A selected row stops it, matching the command's enable rule.
void CVexRListView::OnNewFolder()
{
    const TreeModel *model = nullptr;
    TreeItem *item = ListedItem(model);
    if (item == nullptr || !model->IsPcItem(item) || !GetSelectedRows().empty())
        return;
    const std::string parent = model->GetPcPath(item, false);
    // Only an absolute path will do, since mkdir would resolve a relative one against the
    // process's working directory.
    if (parent.empty() || parent.front() != '/')
        return;
    std::string created;
    // Tries "New Folder", then "New Folder2" to "New Folder9". mkdir fails on a name that exists,
    // so the loop needs no separate check; a folder that cannot be written to fails nine times and
    // ends in the message below.
    for (int n = 1; n <= 9 && created.empty(); ++n) {
        const std::string name = n == 1 ? "New Folder" : "New Folder" + std::to_string(n);
        if (::mkdir(JoinPath(parent, name).c_str(), 0777) == 0)
            created = name;
    }
    if (created.empty()) {
        ShowMessage("Could not create new directory", MB_ICONEXCLAMATION);
        return;
    }
    emit refillRequested(TreeModel::ItemId(item));
    // The new row is looked up right after the signal, so the refill has to have run by the time
    // emit returns. If the row is not there, the folder still exists but no editor opens.
    const int row = FindRowByName(created);
    if (row >= 0) {
        SelectRows({row});
        CurrentView()->setFocus();
        CurrentView()->edit(m_model.index(row, 0));
    }
}

void CVexRListView::OnRename()
{
    const std::vector<int> rows = GetSelectedRows();
    // Only PC items can be renamed; with several rows selected the first one is edited.
    if (rows.empty() || !(m_model.Record(rows.front()).m_Flags & PcItem))
        return;
    // The editor takes the keys only while its view has the focus (the command may come from
    // the menu or a key while the tree had it).
    const QModelIndex index = m_model.index(rows.front(), 0);
    CurrentView()->setFocus();
    CurrentView()->scrollTo(index);
    CurrentView()->edit(index);
}

// Receives the committed label text. Each test that fails returns without touching the disk or the
// model, so the row keeps its old name.
void CVexRListView::OnEndLabelEdit(int row, const std::string &text)
{
    if (row < 0 || row >= m_model.GetCount() || text.empty() || !(m_model.Record(row).m_Flags & PcItem))
        return;
    // The editor starts with the name as shown: left as it is, nothing is renamed (a name shown
    // with replacement characters is never renamed to them).
    if (QString::fromStdString(text) == DisplayName(m_model.Text(row, 0)))
        return;
    // Only a plain name renames the entry in its own folder.
    if (text.find('/') != std::string::npos || text == "." || text == "..")
        return;
    const TreeModel *model = nullptr;
    TreeItem *item = ListedItem(model);
    if (item == nullptr || !model->IsPcItem(item))
        return;
    const std::string folder = model->GetPcPath(item, false);
    if (folder.empty())
        return;
    // A result other than 0 means that the entry was not renamed, and the row must then keep its
    // text.
    if (RenameWithPrompt(JoinPath(folder, m_model.Text(row, 0)), JoinPath(folder, text), false) != 0)
        return;
    // Done after the rename has succeeded and before the preview is redrawn, so that ShowPreview
    // finds the new name in the row.
    m_model.SetText(row, 0, text);
    // A preview of this row names it anew.
    if (m_document != nullptr && m_document->GetPreview() != nullptr &&
        m_document->GetPreview()->ShowsRow(m_model.Record(row)))
        ShowPreview(row);
    // A renamed folder takes its new name in the tree too.
    if (m_model.Record(row).m_Flags & Folder)
        emit foldersChanged(item);
}

// Opens the first selected row if it is folder-like. Nothing is listed here: the signal hands over
// the listed item and the name of the child to open.
void CVexRListView::OpenItem()
{
    const std::vector<int> rows = GetSelectedRows();
    const TreeModel *model = nullptr;
    TreeItem *item = ListedItem(model);
    if (rows.empty() || item == nullptr || !(m_model.Record(rows.front()).m_Flags & kFolderLike))
        return;
    // A drive's tree item is found by its path, every other by its name.
    const ListObjectInfo &record = m_model.Record(rows.front());
    // A drive without a stored path falls back to the text of its first column.
    const std::string name = (record.m_Flags & Drive) && !record.m_Text[ListObjectInfo::kDrivePath].empty()
                                 ? record.m_Text[ListObjectInfo::kDrivePath]
                                 : m_model.Text(rows.front(), 0);
    emit openRequested(item, name);
}

void CVexRListView::OnLButtonDblClk(int row)
{
    if (row < 0 || row >= m_model.GetCount())
        return;
    const uint32_t flags = m_model.Record(row).m_Flags;
    if (flags & kFolderLike) {
        // OpenItem works on the selection, not on a row number, so the clicked row has to be the
        // selected one first.
        SelectRows({row});
        OpenItem();
        return;
    }
    // A file is opened only when it lies on the PC; a double click on an instrument's file does
    // nothing.
    if (!(flags & PcItem) || !(flags & File))
        return;
    const std::string &name = m_model.Text(row, 0);
    // Measurement files are not handed to the desktop's default application.
    if (IsMeasurementFileClass(GetFileClass(GetExtension(name))))
        return;
    // The workbook may be open in the program's own spreadsheet object, which lets it go first.
    if (App().m_Excel) {
        try {
            App().m_Excel->Quit();
        } catch (const excel::AutomationError &) {
            // It goes anyway; the document is opened all the same.
            vexlog::WriteCaught("browser",
                                "quitting the spreadsheet application before opening \"" + name + "\"");
        }
        // Reached whether Quit succeeded or threw an AutomationError, so the object is dropped in
        // both cases.
        App().m_Excel.reset();
    }
    shell::OpenDocument(JoinPath(m_strCurrentFolder, name));
}

void CVexRListView::OnRefresh()
{
    // The item is already listed, so the refresh argument must be true for it to be read again.
    if (TreeItem *item = m_document ? m_document->ListedItem() : nullptr)
        m_document->ListItem(item, true);
}

// Returns the first row whose name matches without regard to case, or -1.
int CVexRListView::FindRowByName(const std::string &name) const
{
    for (int row = 0; row < m_model.GetCount(); ++row) {
        if (strcasecmp(m_model.Text(row, 0).c_str(), name.c_str()) == 0)
            return row;
    }
    return -1;
}

// Handles the keys of both views. Returning true keeps the key from the view, returning false lets
// the view process it as usual.
bool CVexRListView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_details && watched != m_icons))
        return QWidget::eventFilter(watched, event);
    auto *view = static_cast<QAbstractItemView *>(watched);
    // Keys a label editor passes on are not the list's.
    QWidget *focus = QApplication::focusWidget();
    // While a label is edited, the focus is on a child of the view; returning false here keeps
    // Delete or Return from acting on the rows.
    if (focus != nullptr && focus != view && view->isAncestorOf(focus))
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    switch (key) {
    case Qt::Key_Tab:
        // Tab is consumed even without a next pane, so it does not move through the view's cells.
        if (m_nextPane)
            m_nextPane->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        for (int row : GetSelectedRows()) {
            // The first selected row that can be opened wins, and rows before it that cannot are
            // passed over. It becomes the only selection because OpenItem takes the first selected
            // row.
            if (m_model.Record(row).m_Flags & (Drive | Folder | Instrument)) {
                SelectRows({row});
                OpenItem();
                break;
            }
        }
        return true;
    // The preview needs the row selected after the key, so the view handles the key before the
    // selection is read. Calling event() directly does not go through the event filters, so this
    // function is not entered again; the cast is needed because the view classes declare event()
    // protected.
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The view moves the selection first.
        static_cast<QObject *>(view)->event(event);
        const std::vector<int> rows = GetSelectedRows();
        if (!rows.empty())
            ShowPreview(rows.front());
        // The view has already moved; returning false would make it handle the same key a second
        // time.
        return true;
    }
    case Qt::Key_Delete:
        OnDelete();
        return true;
    default:
        return false;
    }
}

} // namespace browser
