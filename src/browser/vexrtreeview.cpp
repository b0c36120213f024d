/*
 * Shows measurement folders, drives and instruments as a tree that is filled on demand, and feeds
 * the list view from the selected item. Expanding leads to ExpandItem, which reads a PC folder
 * once and marks it filled; ResetItem clears that mark so the next expansion reads again.
 * Selecting leads to OnSelChanged, which sets title and list folder, then calls ListItem or, while
 * a listing runs, only notes the item's id. Folder items hold just their own name, and GetPcPath
 * rebuilds the path by walking up to the root. Refresh and a successful delete empty and reopen an
 * item before listing it.
 */
#include "vexrtreeview.h"

#include "browser/browsericons.h"
#include "browser/commandmenu.h"
#include "browser/commandtable.h"
#include "browser/listmodel.h"
#include "browser/pclisting.h"
#include "browser/vexrlistview.h"
#include "browser/vexroamdoc.h"
#include "browser/vexrpreview.h"
#include "browser/vexrtreeview_p.h"
#include "common/appservices.h"
#include "common/fileops.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/stringtable.h"
#include "instrument/connector.h"
#include "instrument/vexinstrument.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using namespace treeroles;

// One subfolder found on disk; project is set when FindProjectFile finds something in it, and
// decides the item's kind and icon.
struct SubFolder {
    std::string name;
    bool project;
};

/// The subfolders of @p folder that the tree shows (no hidden ones), in name order without case.
bool readSubFolders(const std::string &folder, std::vector<SubFolder> &folders)
{
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    // The descriptor belongs to dir and is released by closedir, so it must not be closed
    // separately.
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        // With flags 0 fstatat follows links, so a link to a folder is listed like a folder, while
        // a dangling link fails and is skipped.
        struct stat st {};
        if (entry->d_name[0] == '.' || ::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const std::string name = entry->d_name;
        folders.push_back({name, !FindProjectFile(JoinPath(folder, name)).empty()});
    }
    ::closedir(dir);
    // SyncPcChildren matches existing children against this order position by position, so both
    // ways of filling an item depend on it.
    std::sort(folders.begin(), folders.end(), [](const SubFolder &a, const SubFolder &b) {
        return DisplayName(a.name).compare(DisplayName(b.name), Qt::CaseInsensitive) < 0;
    });
    // An empty folder also gives true; false means that the folder could not be opened.
    return true;
}

} // namespace

CVexRTreeView::CVexRTreeView(CVexRoamDoc *document, QWidget *parent) : QTreeWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("treeView"));
    setHeaderHidden(true);
    // Long names scroll sideways instead of being cut short.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The only column is also the last one, and stretching it would override the width taken from
    // the contents.
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        WaitCursor wait;
        ExpandItem(item);
    });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { OnSelChanged(current); });
    // Scroll areas report this position in viewport coordinates, so the viewport has to map it,
    // not the tree itself.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenu(viewport()->mapToGlobal(pos)); });

    Commands().On(ID_REFRESH, [this] { OnRefresh(); });
    Commands().On(ID_DELETE, [this] { OnDelete(); }, [this](CommandUI &ui) {
        const QTreeWidgetItem *item = currentItem();
        ui.enabled = item != nullptr && item != RootItem(MyComputer) && item != RootItem(MyMeasurements);
    });
    for (int id : {ID_NEW_FOLDER, ID_RENAME})
        Commands().On(id, [] {}, [](CommandUI &ui) { ui.enabled = false; });
    InstallInstrumentCommands();
    InstallClipboardCommands();

    // The three roots, filled on their first expansion; "My Instruments" opens at once.
    newItem(nullptr, "My Instruments", RootNode, 7);
    newItem(nullptr, "My Measurements", RootNode, 24);
    newItem(nullptr, "My Computer", RootNode, 1);
    for (Root root : {MyInstruments, MyMeasurements, MyComputer})
        ResetItem(RootItem(root));
    // The itemExpanded handler must be connected by now, because this call triggers the first
    // ExpandItem run.
    RootItem(MyInstruments)->setExpanded(true);
}

// Appends the item at the end of its parent, or at the top level for a null parent. A caller that
// needs another position has to move it afterwards, as SyncPcChildren does.
QTreeWidgetItem *CVexRTreeView::newItem(QTreeWidgetItem *parent, const std::string &name, NodeKind kind, int image)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, DisplayName(name));
    // The whole name of a label the narrow tree cuts short.
    item->setToolTip(0, DisplayName(name));
    item->setIcon(0, BrowserIcon(image));
    // Ids start at 1 and only count up, so 0 stays free for "no item" and the id of a deleted item
    // is not given to a new one.
    item->setData(0, kIdRole, QVariant::fromValue<qint64>(m_nextId++));
    item->setData(0, kKindRole, static_cast<int>(kind));
    // The name is kept as raw bytes beside the label, because paths must match the disk exactly
    // and the label is display text.
    item->setData(0, kNameRole, QByteArray::fromStdString(name));
    return item;
}

QTreeWidgetItem *CVexRTreeView::RootItem(Root root) const
{
    // The Root values serve as top-level positions, so the constructor has to create the roots in
    // enum order.
    return topLevelItem(root);
}

int64_t CVexRTreeView::ItemId(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kIdRole).toLongLong() : 0;
}

QTreeWidgetItem *CVexRTreeView::FindItem(int64_t id) const
{
    if (id == 0)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<CVexRTreeView *>(this)); *it; ++it) {
        if (ItemId(*it) == id)
            return *it;
    }
    return nullptr;
}

CVexRTreeView::NodeKind CVexRTreeView::Kind(const QTreeWidgetItem *item)
{
    return static_cast<NodeKind>(item->data(0, kKindRole).toInt());
}

QTreeWidgetItem *CVexRTreeView::rootOf(const QTreeWidgetItem *item) const
{
    while (item && item->parent())
        item = item->parent();
    return const_cast<QTreeWidgetItem *>(item);
}

bool CVexRTreeView::IsPcItem(const QTreeWidgetItem *item) const
{
    // rootOf passes nullptr through, so the answer for no item is false and callers may hand in
    // currentItem() unchecked.
    const QTreeWidgetItem *root = rootOf(item);
    return root != nullptr && (root == RootItem(MyComputer) || root == RootItem(MyMeasurements));
}

bool CVexRTreeView::IsInstrumentItem(const QTreeWidgetItem *item) const
{
    const QTreeWidgetItem *root = rootOf(item);
    return root != nullptr && root == RootItem(MyInstruments);
}

// Builds the path from the item upwards. For folder b in folder a on the drive "/", path grows
// from "b/" to "a/b/" to "/a/b/", and the final cut leaves "/a/b". "My Computer" itself adds no
// part to the path, only the display prefix.
std::string CVexRTreeView::GetPcPath(const QTreeWidgetItem *item, bool display) const
{
    std::string path;
    std::string prefix;
    for (; item != nullptr; item = item->parent()) {
        const QTreeWidgetItem *parent = item->parent();
        // This root stands for the home folder, not for a path part of its own name. Leaving the
        // loop here also means that its items get no prefix, even for display.
        if (item == RootItem(MyMeasurements)) {
            path = JoinPath(App().GetHomeFolder(), path);
            break;
        }
        if (parent == nullptr) {
            if (display)
                prefix = "[" + ItemName(item) + "] ";
            break;
        }
        // A drive's name is its path.
        path = JoinPath(ItemName(item), path);
    }
    // The item's own name was joined with an empty rest: the one '/' that leaves at the end
    // (or a drive's own) is cut; the root folder stays "/".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return prefix + path;
}

// Only tests the path and changes no state. Read permission is not tested, so a folder that passes
// can still fail to open in readSubFolders.
int CVexRTreeView::ChangeDirectory(const std::string &path)
{
    struct stat st {};
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return 0;
}

void CVexRTreeView::ResetItem(QTreeWidgetItem *item)
{
    if (item == nullptr)
        return;
    item->setData(0, kFilledRole, false);
    // The button has to be forced, because an item without children would otherwise show nothing
    // to expand, and expanding is what fills it.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// Only direct children of "My Instruments" stand for an instrument. It has to be forgotten while
// the node still exists, since ForgetInstrument works on that node.
void CVexRTreeView::DeleteItem(QTreeWidgetItem *item)
{
    if (item != nullptr && item->parent() == RootItem(MyInstruments))
        ForgetInstrument(item);
    delete item;
}

void CVexRTreeView::DeleteChildren(QTreeWidgetItem *item)
{
    if (item == nullptr)
        return;
    // Deleting a child takes it out of its parent, so the next one moves to index 0. Going through
    // DeleteItem makes sure that instrument nodes are forgotten too.
    while (item->childCount() > 0)
        DeleteItem(item->child(0));
}

void CVexRTreeView::CollapseAndReset(QTreeWidgetItem *item)
{
    if (item == nullptr)
        return;
    // Collapsing comes first because Qt signals an expansion only when the state changes; on an
    // item still open, the last call would refill nothing.
    item->setExpanded(false);
    DeleteChildren(item);
    ResetItem(item);
    item->setExpanded(true);
}

void CVexRTreeView::ExpandItem(QTreeWidgetItem *item)
{
    if (IsPcItem(item))
        ExpandPcItem(item);
    else if (IsInstrumentItem(item))
        ExpandInstrumentItem(item);
}

void CVexRTreeView::ExpandPcItem(QTreeWidgetItem *item)
{
    if (item == nullptr || item->data(0, kFilledRole).toBool())
        return;
    const std::string path = GetPcPath(item, false);
    // The mark is set before reading, so a folder that fails to open also counts as filled and is
    // not tried again until ResetItem clears it.
    item->setData(0, kFilledRole, true);
    DeleteChildren(item);
    if (item == RootItem(MyComputer)) {
        FillDrives();
        return;
    }
    std::vector<SubFolder> folders;
    if (ChangeDirectory(path) != 0 || !readSubFolders(path, folders)) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return;
    }
    for (const SubFolder &folder : folders) {
        QTreeWidgetItem *child = newItem(item, folder.name, folder.project ? ProjectFolderNode : FolderNode,
                                         folder.project ? 42 : 12);
        // Each subfolder gets an expand button without a look inside. If it turns out to have no
        // subfolders, the button goes when the item is expanded or listed.
        ResetItem(child);
    }
    if (folders.empty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Works in two passes: the first removes children whose folder is gone, the second inserts the new
// folders. Kept items are not recreated, so their ids and expansion survive.
void CVexRTreeView::SyncPcChildren(QTreeWidgetItem *item)
{
    if (item == nullptr || !IsPcItem(item) || item == RootItem(MyComputer) || !item->data(0, kFilledRole).toBool())
        return;
    std::vector<SubFolder> folders;
    const std::string path = GetPcPath(item, false);
    // An unreadable or vanished folder is treated as empty, so the first pass removes all its
    // children.
    if (ChangeDirectory(path) != 0 || !readSubFolders(path, folders))
        folders.clear();
    // Children whose folders are gone; a selection inside one moves up to the item first.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        // Running from the last child to the first keeps the remaining indexes valid while
        // children are deleted.
        QTreeWidgetItem *child = item->child(i);
        const std::string name = ItemName(child);
        const bool present = std::any_of(folders.begin(), folders.end(),
                                         [&name](const SubFolder &folder) { return folder.name == name; });
        if (present)
            continue;
        // The selection may lie several levels below the child, so the walk goes from the current
        // item up to its root looking for it.
        for (const QTreeWidgetItem *at = currentItem(); at != nullptr; at = at->parent()) {
            if (at == child) {
                setCurrentItem(item);
                break;
            }
        }
        DeleteItem(child);
    }
    // New folders, in name order among the kept ones.
    for (size_t index = 0; index < folders.size(); ++index) {
        // The children left are some of the folders, so a mismatch at a position means a new one.
        // With children A, C and folders A, B, C, position 1 holds C, B is inserted there, and C
        // then matches at position 2.
        const SubFolder &folder = folders[index];
        const int at = static_cast<int>(index);
        if (at < item->childCount() && ItemName(item->child(at)) == folder.name)
            continue;
        QTreeWidgetItem *child = newItem(item, folder.name, folder.project ? ProjectFolderNode : FolderNode,
                                         folder.project ? 42 : 12);
        // newItem has appended the child at the end; it is taken out and put back at its sorted
        // position.
        item->insertChild(at, item->takeChild(item->indexOfChild(child)));
        ResetItem(child);
    }
    item->setChildIndicatorPolicy(folders.empty() ? QTreeWidgetItem::DontShowIndicator
                                                  : QTreeWidgetItem::ShowIndicator);
}

QTreeWidgetItem *CVexRTreeView::FindMeasurementFolderItem(const std::string &path) const
{
    // The iterator would run on into "My Computer" after the last measurement folder, so the root
    // test ends the search there.
    for (QTreeWidgetItemIterator it(RootItem(MyMeasurements)); *it && rootOf(*it) == RootItem(MyMeasurements);
         ++it) {
        if ((*it)->data(0, kFilledRole).toBool() && GetPcPath(*it, false) == path)
            return *it;
    }
    return nullptr;
}

void CVexRTreeView::OnHomeFolderChanged()
{
    QTreeWidgetItem *home = RootItem(MyMeasurements);
    const bool selectedInside = IsPcItem(currentItem()) && rootOf(currentItem()) == home;
    const bool expanded = home->isExpanded();
    // The selection moves to the root before its children go, so that Qt does not pick a new
    // current item itself while they are being deleted.
    if (selectedInside && currentItem() != home)
        setCurrentItem(home);
    home->setExpanded(false);
    DeleteChildren(home);
    ResetItem(home);
    if (expanded)
        home->setExpanded(true);
    // When the root was already the current item, no selection change was signalled, so the new
    // folder has to be listed explicitly.
    if (selectedInside)
        ListItem(home, false);
}

// Only appends, so the old children must be gone before the call; ExpandPcItem sees to that.
void CVexRTreeView::FillDrives()
{
    QTreeWidgetItem *computer = RootItem(MyComputer);
    for (const PcDrive &drive : PcDrives(App().GetDrivemap())) {
        QTreeWidgetItem *item = newItem(computer, drive.label, DriveNode, drive.image);
        // newItem stored the label as the name. GetPcPath needs the path there, as the first part
        // of each path below the drive.
        item->setData(0, kNameRole, QByteArray::fromStdString(drive.path));
        item->setToolTip(0, DisplayName(drive.path));
        ResetItem(item);
    }
    computer->setChildIndicatorPolicy(computer->childCount() ? QTreeWidgetItem::ShowIndicator
                                                             : QTreeWidgetItem::DontShowIndicator);
}

// Climbs the parents to the nearest MDI window; a tree that is not inside one has no title to set,
// and nothing happens.
void CVexRTreeView::setFrameTitle(const std::string &title)
{
    for (QWidget *w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(w)) {
            frame->setWindowTitle(DisplayName(title));
            return;
        }
    }
}

// Title and list folder change at once for each selection, but the listing itself may be put off.
// A null item falls through both branches and shows the document's title.
void CVexRTreeView::OnSelChanged(QTreeWidgetItem *item)
{
    CVexRListView *list = m_document ? m_document->GetListView() : nullptr;
    // The title always follows the selected item; "My Instruments" itself, and no item, show
    // the document's name.
    std::string title;
    if (IsPcItem(item)) {
        if (list)
            list->SetCurrentFolder(GetPcPath(item, false));
        title = GetPcPath(item, true);
    } else if (IsInstrumentItem(item)) {
        if (list)
            list->SetCurrentFolder(App().GetTransferTempPath());
        if (item != RootItem(MyInstruments))
            title = GetInstrumentPath(item, true);
        if (m_document)
            m_document->m_sVexPath = UnescapeListText(GetInstrumentPath(item, false));
    }
    // "[My Computer] " names a root with an empty path.
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    if (title.empty() && m_document)
        title = m_document->GetTitle();
    setFrameTitle(title);
    if (m_bListing) {
        // An id is kept instead of a pointer because the item may be deleted before the running
        // listing ends. A later selection overwrites it, so only the last one gets listed.
        m_pendingItem = ItemId(item);
    } else {
        m_pendingItem = 0;
        ListItem(item, false);
    }
}

// While m_bListing is set, OnSelChanged does not start a second listing into the same list view
// but leaves the item's id in m_pendingItem.
void CVexRTreeView::ListItem(QTreeWidgetItem *item, bool refresh)
{
    m_bListing = true;
    // A row described in the preview is not among the rows listed now.
    if (CVexRPreview *preview = m_document ? m_document->GetPreview() : nullptr)
        preview->ForgetRow();
    // Only a listing of "My Instruments" has instrument rows for polling.
    if (m_document)
        m_document->Instruments().SetListedRows({});
    if (IsPcItem(item)) {
        ListPcItem(item);
    } else if (IsInstrumentItem(item)) {
        ListInstrumentItem(item, refresh);
    }
    // FindItem gives nullptr for id 0 and for an item deleted meanwhile. The id is cleared before
    // the nested call, which would otherwise find it again and list the same item without end.
    if (QTreeWidgetItem *pending = FindItem(m_pendingItem)) {
        m_pendingItem = 0;
        ListItem(pending, false);
    }
    m_pendingItem = 0;
    m_bListing = false;
}

void CVexRTreeView::ListPcItem(QTreeWidgetItem *item)
{
    CVexRListView *list = m_document ? m_document->GetListView() : nullptr;
    if (list == nullptr)
        return;
    // Clearing comes before any check of the folder, so a failed listing shows its message in an
    // empty list and not beside old rows.
    list->ClearList();
    list->SetColumns(CListModel::PcColumns);
    if (item == nullptr)
        return;
    CListModel &model = list->Model();
    // The drives stay in the order PcDrives gives; the sort by name further down is for folder
    // contents only.
    if (item == RootItem(MyComputer)) {
        ListPcDrives(model, PcDrives(App().GetDrivemap()));
        return;
    }
    const std::string path = GetPcPath(item, false);
    PcListing listing;
    if (ChangeDirectory(path) == 0) {
        model.BeginListing();
        listing = ListPcFolder(model, path);
        model.EndListing();
    } else {
        struct stat st {};
        // A folder renamed or deleted since the tree showed it.
        listing.error = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT ? "it no longer exists"
                                                                           : std::strerror(ENOTDIR);
    }
    if (!listing.ok) {
        list->SetEmptyText(DisplayName("The folder " + path + " cannot be listed: " + listing.error));
        return;
    }
    list->SortByColumn(0);
    // The listing has already counted the subfolders, so an expand button that would open nothing
    // is removed without waiting for an expansion.
    if (listing.folders == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void CVexRTreeView::OnRefresh()
{
    m_bListing = false;
    QTreeWidgetItem *item = currentItem();
    if (item == nullptr || item == RootItem(MyInstruments))
        return;
    // The tree branch is refilled before the list. The refresh flag passed next matters only for
    // instrument items; ListPcItem reads the disk each time anyway.
    CollapseAndReset(item);
    ListItem(item, true);
}

void CVexRTreeView::OnDelete()
{
    QTreeWidgetItem *item = currentItem();
    if (item == nullptr || m_document == nullptr)
        return;
    // Fetched now, because the item no longer exists once the parent has been refilled.
    QTreeWidgetItem *parent = item->parent();
    m_document->ClearCopyList();
    if (IsInstrumentItem(item)) {
        if (DeleteInstrumentItem(item)) {
            CollapseAndReset(parent);
            setCurrentItem(parent);
            ListItem(parent, false);
        }
        return;
    }
    // Roots and drives are not deletable: a root has no parent, and the parent of a drive is "My
    // Computer".
    if (!IsPcItem(item) || parent == nullptr || parent == RootItem(MyComputer))
        return;
    const std::string path = GetPcPath(item, false);
    // The item is the copy list only while the question and the deletion run; the list is cleared
    // again whatever the outcome.
    m_document->SetCopyList({{0, 0x11, EscapeListText(path), {}, {}}});
    const QBrush normal = item->foreground(0);
    // Draws the item as disabled while the question is open, so the user sees which folder is
    // meant.
    item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
    bool deleted = false;
    if (ShowMessageId(IDS_DELETE_PERMANENTLY, MB_YESNO) == IDYES)
        deleted = DeletePath(path, false) == 0;
    // The colour goes back before the parent is refilled, since that deletes the item. After a
    // "no" or a failed deletion the item stays and looks as before.
    item->setForeground(0, normal);
    m_document->ClearCopyList();
    if (deleted) {
        CollapseAndReset(parent);
        // Deleting the selected item may already have made the parent current, and then this call
        // signals nothing; the explicit ListItem covers that case.
        setCurrentItem(parent);
        ListItem(parent, false);
    }
}

// The order of the tests matters: an instrument node is also an instrument item, so it must be
// caught before the general test. What remains is the PC side.
CommandMenu CVexRTreeView::ContextMenuFor(const QTreeWidgetItem *item) const
{
    CommandMenu menu;
    if (item == nullptr)
        return menu;
    if (item == RootItem(MyInstruments)) {
        menu.items = {ID_MENU_CONNECT};
    } else if (item->parent() == RootItem(MyInstruments)) {
        menu = InstrumentNodeMenu(item);
    } else if (IsInstrumentItem(item)) {
        menu.items = {ID_SEND_TO_MY_MEASUREMENTS, ID_SEPARATOR, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                      ID_SEPARATOR, ID_DELETE};
    } else {
        menu.items = {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_DELETE, ID_NEW_FOLDER, ID_RENAME};
        menu.grayed = {ID_NEW_FOLDER};
        // Roots and drives can be copied from or pasted into, but not removed or renamed.
        if (item->parent() == nullptr || item->parent() == RootItem(MyComputer))
            menu.grayed.insert({ID_DELETE, ID_RENAME, ID_EDIT_CUT});
    }
    menu.grayed.insert(ID_RENAME);
    return menu;
}

void CVexRTreeView::OnContextMenu(const QPoint &global)
{
    if (m_document && (m_document->m_Connecting || m_document->m_bRendering))
        return;
    // The menu belongs to the current item, which need not be the one under the pointer.
    ShowCommandMenu(this, ContextMenuFor(currentItem()), global);
}

bool CVexRTreeView::event(QEvent *event)
{
    // Tab is caught here because QWidget::event uses it for the focus chain before keyPressEvent
    // could see it. Shift+Tab arrives as Key_Backtab and keeps its default handling.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        if (CVexRListView *list = m_document ? m_document->GetListView() : nullptr) {
            list->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QTreeWidget::event(event);
}

// The stored text speaks for the node only while it has no instrument; InstrumentConnections asks
// the instrument first.
void CVexRTreeView::InsertInstrumentItem(const std::string &label, const std::string &connection)
{
    QTreeWidgetItem *item = newItem(RootItem(MyInstruments), label, InstrumentNode, 7);
    item->setData(0, kConnectionRole, QString::fromStdString(connection));
}

std::vector<std::string> CVexRTreeView::InstrumentConnections() const
{
    std::vector<std::string> connections;
    QTreeWidgetItem *root = RootItem(MyInstruments);
    for (int i = 0; i < root->childCount(); ++i) {
        // A connected instrument names its connection itself.
        if (CVexInstrument *instrument = GetItemInstrument(root->child(i))) {
            connections.push_back(instrument->Command("getconnection"));
            continue;
        }
        QVariant connection = root->child(i)->data(0, kConnectionRole);
        // A node with neither an instrument nor a stored text is left out, so the result can be
        // shorter than the number of nodes.
        if (connection.isValid())
            connections.push_back(connection.toString().toStdString());
    }
    return connections;
}
