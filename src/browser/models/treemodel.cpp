/*
 * Keeps the browser's folder tree as standard items whose roles carry the id, kind, real name,
 * fill state and expand-button policy. FillPcItem reads a folder on demand, adds one level of
 * children and resets each so that it can be filled in turn; SyncPcChildren later updates a filled
 * level without rebuilding it. Paths are not stored: they are put together by climbing the parents
 * and joining their NameRole values, so that role must hold the exact name while the label may
 * differ. Pointers die when an item is removed, so a lasting reference should be an id, looked up
 * again with FindItem.
 */
#include "treemodel.h"

#include "browser/models/browsericons.h"
#include "browser/models/listmodel.h"
#include "browser/models/pclisting.h"
#include "common/appservices.h"
#include "common/instrumentpath.h"
#include "common/pathutil.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

using common::App;
using common::EscapeInstrumentName;
using common::JoinPath;

namespace browser {

namespace {

// A folder to show under an item: name keeps the bytes of the directory entry, for building paths,
// and project selects the node kind and image.
struct SubFolder {
    std::string name;
    bool project;
};

/// The subfolders of @p folder that the tree shows (no hidden ones), in name order without case.
bool readSubFolders(const std::string &folder, std::vector<SubFolder> &folders)
{
    struct stat st {};
    // Empty and relative paths are refused, so nothing is resolved against the current folder. A
    // readable folder without subfolders still returns true, with nothing added.
    if (folder.empty() || folder.front() != '/' || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        // The lookup follows links, so a link to a folder counts as a folder, while a broken link
        // is skipped.
        struct stat entrySt {};
        if (entry->d_name[0] == '.' || ::fstatat(fd, entry->d_name, &entrySt, 0) != 0 ||
            !S_ISDIR(entrySt.st_mode))
            continue;
        const std::string name = entry->d_name;
        folders.push_back({name, !FindProjectFile(JoinPath(folder, name)).empty()});
    }
    ::closedir(dir);
    std::sort(folders.begin(), folders.end(), [](const SubFolder &a, const SubFolder &b) {
        return DisplayName(a.name).compare(DisplayName(b.name), Qt::CaseInsensitive) < 0;
    });
    return true;
}

} // namespace

// An item on which no policy was set has no such role and falls back to
// DontShowIndicatorWhenChildless, which lets hasChildren go by its actual rows.
TreeItem::ChildIndicatorPolicy TreeItem::childIndicatorPolicy() const
{
    const QVariant policy = data(TreeModel::IndicatorRole);
    return policy.isValid() ? static_cast<ChildIndicatorPolicy>(policy.toInt())
                            : DontShowIndicatorWhenChildless;
}

void TreeItem::setChildIndicatorPolicy(ChildIndicatorPolicy policy)
{
    setData(static_cast<int>(policy), TreeModel::IndicatorRole);
}

TreeModel::TreeModel(QObject *parent) : QStandardItemModel(parent)
{
    // RootItem uses the Root value as a row number, so these three calls must stay in the order of
    // that enum.
    NewItem(nullptr, "My Instruments", RootNode, 7);
    NewItem(nullptr, "My Measurements", RootNode, 24);
    NewItem(nullptr, "My Computer", RootNode, 1);
    for (Root root : {MyInstruments, MyMeasurements, MyComputer})
        ResetItem(RootItem(root));
}

bool TreeModel::hasChildren(const QModelIndex &parent) const
{
    // ShowIndicator answers true even with no rows, which is how an unread folder can be expanded
    // at all. The invalid index has no item and goes to the base class.
    if (const TreeItem *item = ItemAt(parent)) {
        switch (item->childIndicatorPolicy()) {
        case TreeItem::ShowIndicator:
            return true;
        case TreeItem::DontShowIndicator:
            return false;
        case TreeItem::DontShowIndicatorWhenChildless:
            break;
        }
    }
    return QStandardItemModel::hasChildren(parent);
}

TreeItem *TreeModel::ItemAt(const QModelIndex &index) const
{
    // The cast relies on every item in the model being a TreeItem, as NewItem makes them.
    return index.isValid() ? static_cast<TreeItem *>(itemFromIndex(index)) : nullptr;
}

TreeItem *TreeModel::RootItem(Root root) const
{
    return static_cast<TreeItem *>(item(root));
}

TreeItem *TreeModel::NewItem(TreeItem *parent, const std::string &name, NodeKind kind, int image)
{
    auto *item = new TreeItem;
    item->setEditable(false);
    item->setText(DisplayName(name));
    // The whole name of a label the narrow tree cuts short.
    item->setToolTip(DisplayName(name));
    item->setIcon(kind == InstrumentNode ? InstrumentIcon(image) : BrowserIcon(image));
    // Ids count up from 1 and are not reused; 0 stays free to mean no item. The roles are set
    // before the item is attached, so views told of the new row find them in place.
    item->setData(QVariant::fromValue<qint64>(m_nextId++), IdRole);
    item->setData(static_cast<int>(kind), KindRole);
    item->setData(QByteArray::fromStdString(name), NameRole);
    if (parent != nullptr)
        parent->appendRow(item);
    else
        appendRow(item);
    return item;
}

// The removed rows are deleted, so pointers to the item or anything below it are invalid
// afterwards. A root has no parent item and is removed through the model itself.
void TreeModel::RemoveItem(TreeItem *item)
{
    if (item == nullptr)
        return;
    if (TreeItem *parent = item->parent())
        parent->removeRow(item->row());
    else
        removeRow(item->row());
}

int64_t TreeModel::ItemId(const QStandardItem *item)
{
    return item ? item->data(IdRole).toLongLong() : 0;
}

TreeItem *TreeModel::FindItem(int64_t id) const
{
    if (id == 0)
        return nullptr;
    TreeItem *found = nullptr;
    for (int row = 0; row < rowCount() && found == nullptr; ++row) {
        // Walk cannot be stopped early, so the visitor ignores further items once one is found.
        // The search covers the tree item by item, and its cost grows with the tree.
        Walk(static_cast<TreeItem *>(item(row)), [&](TreeItem *at) {
            if (found == nullptr && ItemId(at) == id)
                found = at;
        });
    }
    return found;
}

TreeModel::NodeKind TreeModel::Kind(const QStandardItem *item)
{
    return static_cast<NodeKind>(item->data(KindRole).toInt());
}

std::string TreeModel::ItemName(const QStandardItem *item)
{
    return item->data(NameRole).toByteArray().toStdString();
}

TreeItem *TreeModel::RootOf(const TreeItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return const_cast<TreeItem *>(item);
}

bool TreeModel::IsPcItem(const TreeItem *item) const
{
    const TreeItem *root = RootOf(item);
    return root != nullptr && (root == RootItem(MyComputer) || root == RootItem(MyMeasurements));
}

bool TreeModel::IsInstrumentItem(const TreeItem *item) const
{
    const TreeItem *root = RootOf(item);
    return root != nullptr && root == RootItem(MyInstruments);
}

// Builds the path from the item upwards. For B in A on the drive "/media/x", path grows from "B/"
// to "A/B/" to "/media/x/A/B/", and the last slash is then cut.
std::string TreeModel::GetPcPath(const TreeItem *item, bool display) const
{
    std::string path;
    std::string prefix;
    for (; item != nullptr; item = item->parent()) {
        const TreeItem *parent = item->parent();
        // Leaving here skips the prefix branch, so items under this root get no bracketed name
        // even with display set.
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

// Climbs from the item and puts each name in front. For B in A on node N, path becomes "B,", then
// "A,B,", and the final comma is cut to give "A,B". With withNames, N and the root are added in
// brackets, unescaped; without it they add nothing.
std::string TreeModel::GetInstrumentPath(const TreeItem *item, bool withNames) const
{
    std::string path;
    for (; item != nullptr; item = item->parent()) {
        const TreeItem *parent = item->parent();
        if (parent == nullptr || parent == RootItem(MyInstruments)) {
            if (withNames)
                path = "[" + ItemName(item) + "] " + path;
        } else {
            path = EscapeInstrumentName(ItemName(item)) + "," + path;
        }
    }
    if (!path.empty() && path.back() == ',')
        path.pop_back();
    return path;
}

// Climbs until the parent is the instruments root or there is no parent. The root itself and PC
// items end in the second way and give 0.
int64_t TreeModel::InstrumentNodeOf(const TreeItem *item) const
{
    const TreeItem *root = RootItem(MyInstruments);
    while (item != nullptr && item->parent() != nullptr && item->parent() != root)
        item = item->parent();
    return item != nullptr && item->parent() == root ? ItemId(item) : 0;
}

int TreeModel::InstrumentImage(const TreeItem *node)
{
    return node->data(ImageRole).toInt();
}

// Existing children stay in place; FillPcItem removes them when it fills the item again.
void TreeModel::ResetItem(TreeItem *item)
{
    if (item == nullptr)
        return;
    item->setData(false, FilledRole);
    item->setChildIndicatorPolicy(TreeItem::ShowIndicator);
}

bool TreeModel::IsFilled(const TreeItem *item)
{
    return item != nullptr && item->data(FilledRole).toBool();
}

// Does not test IsPcItem, unlike SyncPcChildren, so the item must be a PC item.
void TreeModel::FillPcItem(TreeItem *item)
{
    if (item == nullptr || IsFilled(item))
        return;
    const std::string path = GetPcPath(item, false);
    // Marked before reading, so a folder that cannot be read also counts as filled and is not
    // tried again until ResetItem.
    item->setData(true, FilledRole);
    item->removeRows(0, item->rowCount());
    if (item == RootItem(MyComputer)) {
        FillDrives();
        return;
    }
    std::vector<SubFolder> folders;
    if (!readSubFolders(path, folders)) {
        item->setChildIndicatorPolicy(TreeItem::DontShowIndicator);
        return;
    }
    for (const SubFolder &folder : folders)
        ResetItem(NewItem(item, folder.name, folder.project ? ProjectFolderNode : FolderNode,
                          folder.project ? 42 : 12));
    if (folders.empty())
        item->setChildIndicatorPolicy(TreeItem::DontShowIndicator);
}

// Kept children are left in place with their ids and whatever is filled below them. An item not
// filled yet is skipped, since its first fill reads the folder anyway.
void TreeModel::SyncPcChildren(TreeItem *item, const std::function<void(TreeItem *)> &leaving)
{
    if (item == nullptr || !IsPcItem(item) || item == RootItem(MyComputer) || !IsFilled(item))
        return;
    std::vector<SubFolder> folders;
    // A folder that can no longer be read is treated as empty, so all its children leave.
    if (!readSubFolders(GetPcPath(item, false), folders))
        folders.clear();
    // Children whose folders are gone.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        // Running from the last row to the first keeps the indexes of the rows still to be checked
        // valid after a removal.
        TreeItem *child = item->child(i);
        const std::string name = ItemName(child);
        const bool present = std::any_of(folders.begin(), folders.end(),
                                         [&name](const SubFolder &folder) { return folder.name == name; });
        if (present)
            continue;
        // Called while the child and its subtree still exist, so the callback can read their ids
        // and paths; the pointer is dead after the removal.
        if (leaving)
            leaving(child);
        RemoveItem(child);
    }
    // New folders, in name order among the kept ones.
    for (size_t index = 0; index < folders.size(); ++index) {
        const SubFolder &folder = folders[index];
        const int at = static_cast<int>(index);
        if (at < item->childCount() && ItemName(item->child(at)) == folder.name)
            continue;
        TreeItem *child = NewItem(item, folder.name, folder.project ? ProjectFolderNode : FolderNode,
                                  folder.project ? 42 : 12);
        // NewItem appends at the end, so the row is taken out, which does not delete it, and put
        // in at its place. With children A and C and folders A, B and C, index 1 meets C, B is
        // added as row 2 and moved to row 1, and C then matches at index 2.
        item->insertRow(at, item->takeRow(child->row()));
        ResetItem(child);
    }
    // Set both ways, because a folder that had no subfolders at the last fill may have some now.
    item->setChildIndicatorPolicy(folders.empty() ? TreeItem::DontShowIndicator : TreeItem::ShowIndicator);
}

// The item is used again after visit returns, so visit must not remove it. Children are counted
// after the visit, so those it adds are walked too.
void TreeModel::Walk(TreeItem *item, const std::function<void(TreeItem *)> &visit)
{
    if (item == nullptr)
        return;
    visit(item);
    for (int i = 0; i < item->childCount(); ++i)
        Walk(item->child(i), visit);
}

void TreeModel::FillDrives()
{
    TreeItem *computer = RootItem(MyComputer);
    for (const PcDrive &drive : PcDrives(App().GetDrivemap())) {
        TreeItem *item = NewItem(computer, drive.label, DriveNode, drive.image);
        // NewItem stored the label as the name; GetPcPath needs the path there, since it starts
        // from a drive's name.
        item->setData(QByteArray::fromStdString(drive.path), NameRole);
        item->setToolTip(DisplayName(drive.path));
        ResetItem(item);
    }
    // The drivemap can leave no place selected, in which case the expand button goes.
    computer->setChildIndicatorPolicy(computer->childCount() ? TreeItem::ShowIndicator
                                                             : TreeItem::DontShowIndicator);
}

} // namespace browser
