#include "treemodel.h"

#include "browser/views/browsericons.h"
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

struct SubFolder {
    std::string name;
    bool project;
};

/// The subfolders of @p folder that the tree shows (no hidden ones), in name order without case.
bool readSubFolders(const std::string &folder, std::vector<SubFolder> &folders)
{
    struct stat st {};
    if (folder.empty() || folder.front() != '/' || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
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

CTreeItem::ChildIndicatorPolicy CTreeItem::childIndicatorPolicy() const
{
    const QVariant policy = data(CTreeModel::IndicatorRole);
    return policy.isValid() ? static_cast<ChildIndicatorPolicy>(policy.toInt())
                            : DontShowIndicatorWhenChildless;
}

void CTreeItem::setChildIndicatorPolicy(ChildIndicatorPolicy policy)
{
    setData(static_cast<int>(policy), CTreeModel::IndicatorRole);
}

CTreeModel::CTreeModel(QObject *parent) : QStandardItemModel(parent)
{
    NewItem(nullptr, "My Instruments", RootNode, 7);
    NewItem(nullptr, "My Measurements", RootNode, 24);
    NewItem(nullptr, "My Computer", RootNode, 1);
    for (Root root : {MyInstruments, MyMeasurements, MyComputer})
        ResetItem(RootItem(root));
}

bool CTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (const CTreeItem *item = ItemAt(parent)) {
        switch (item->childIndicatorPolicy()) {
        case CTreeItem::ShowIndicator:
            return true;
        case CTreeItem::DontShowIndicator:
            return false;
        case CTreeItem::DontShowIndicatorWhenChildless:
            break;
        }
    }
    return QStandardItemModel::hasChildren(parent);
}

CTreeItem *CTreeModel::ItemAt(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<CTreeItem *>(itemFromIndex(index)) : nullptr;
}

CTreeItem *CTreeModel::RootItem(Root root) const
{
    return static_cast<CTreeItem *>(item(root));
}

CTreeItem *CTreeModel::NewItem(CTreeItem *parent, const std::string &name, NodeKind kind, int image)
{
    auto *item = new CTreeItem;
    item->setEditable(false);
    item->setText(DisplayName(name));
    // The whole name of a label the narrow tree cuts short.
    item->setToolTip(DisplayName(name));
    item->setIcon(kind == InstrumentNode ? InstrumentIcon(image) : BrowserIcon(image));
    item->setData(QVariant::fromValue<qint64>(m_nextId++), IdRole);
    item->setData(static_cast<int>(kind), KindRole);
    item->setData(QByteArray::fromStdString(name), NameRole);
    if (parent != nullptr)
        parent->appendRow(item);
    else
        appendRow(item);
    return item;
}

void CTreeModel::RemoveItem(CTreeItem *item)
{
    if (item == nullptr)
        return;
    if (CTreeItem *parent = item->parent())
        parent->removeRow(item->row());
    else
        removeRow(item->row());
}

int64_t CTreeModel::ItemId(const QStandardItem *item)
{
    return item ? item->data(IdRole).toLongLong() : 0;
}

CTreeItem *CTreeModel::FindItem(int64_t id) const
{
    if (id == 0)
        return nullptr;
    CTreeItem *found = nullptr;
    for (int row = 0; row < rowCount() && found == nullptr; ++row) {
        Walk(static_cast<CTreeItem *>(item(row)), [&](CTreeItem *at) {
            if (found == nullptr && ItemId(at) == id)
                found = at;
        });
    }
    return found;
}

CTreeModel::NodeKind CTreeModel::Kind(const QStandardItem *item)
{
    return static_cast<NodeKind>(item->data(KindRole).toInt());
}

std::string CTreeModel::ItemName(const QStandardItem *item)
{
    return item->data(NameRole).toByteArray().toStdString();
}

CTreeItem *CTreeModel::RootOf(const CTreeItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return const_cast<CTreeItem *>(item);
}

bool CTreeModel::IsPcItem(const CTreeItem *item) const
{
    const CTreeItem *root = RootOf(item);
    return root != nullptr && (root == RootItem(MyComputer) || root == RootItem(MyMeasurements));
}

bool CTreeModel::IsInstrumentItem(const CTreeItem *item) const
{
    const CTreeItem *root = RootOf(item);
    return root != nullptr && root == RootItem(MyInstruments);
}

std::string CTreeModel::GetPcPath(const CTreeItem *item, bool display) const
{
    std::string path;
    std::string prefix;
    for (; item != nullptr; item = item->parent()) {
        const CTreeItem *parent = item->parent();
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

std::string CTreeModel::GetInstrumentPath(const CTreeItem *item, bool withNames) const
{
    std::string path;
    for (; item != nullptr; item = item->parent()) {
        const CTreeItem *parent = item->parent();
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

int64_t CTreeModel::InstrumentNodeOf(const CTreeItem *item) const
{
    const CTreeItem *root = RootItem(MyInstruments);
    while (item != nullptr && item->parent() != nullptr && item->parent() != root)
        item = item->parent();
    return item != nullptr && item->parent() == root ? ItemId(item) : 0;
}

int CTreeModel::InstrumentImage(const CTreeItem *node)
{
    return node->data(ImageRole).toInt();
}

void CTreeModel::ResetItem(CTreeItem *item)
{
    if (item == nullptr)
        return;
    item->setData(false, FilledRole);
    item->setChildIndicatorPolicy(CTreeItem::ShowIndicator);
}

bool CTreeModel::IsFilled(const CTreeItem *item)
{
    return item != nullptr && item->data(FilledRole).toBool();
}

void CTreeModel::FillPcItem(CTreeItem *item)
{
    if (item == nullptr || IsFilled(item))
        return;
    const std::string path = GetPcPath(item, false);
    item->setData(true, FilledRole);
    item->removeRows(0, item->rowCount());
    if (item == RootItem(MyComputer)) {
        FillDrives();
        return;
    }
    std::vector<SubFolder> folders;
    if (!readSubFolders(path, folders)) {
        item->setChildIndicatorPolicy(CTreeItem::DontShowIndicator);
        return;
    }
    for (const SubFolder &folder : folders)
        ResetItem(NewItem(item, folder.name, folder.project ? ProjectFolderNode : FolderNode,
                          folder.project ? 42 : 12));
    if (folders.empty())
        item->setChildIndicatorPolicy(CTreeItem::DontShowIndicator);
}

void CTreeModel::SyncPcChildren(CTreeItem *item, const std::function<void(CTreeItem *)> &leaving)
{
    if (item == nullptr || !IsPcItem(item) || item == RootItem(MyComputer) || !IsFilled(item))
        return;
    std::vector<SubFolder> folders;
    if (!readSubFolders(GetPcPath(item, false), folders))
        folders.clear();
    // Children whose folders are gone.
    for (int i = item->childCount() - 1; i >= 0; --i) {
        CTreeItem *child = item->child(i);
        const std::string name = ItemName(child);
        const bool present = std::any_of(folders.begin(), folders.end(),
                                         [&name](const SubFolder &folder) { return folder.name == name; });
        if (present)
            continue;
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
        CTreeItem *child = NewItem(item, folder.name, folder.project ? ProjectFolderNode : FolderNode,
                                   folder.project ? 42 : 12);
        item->insertRow(at, item->takeRow(child->row()));
        ResetItem(child);
    }
    item->setChildIndicatorPolicy(folders.empty() ? CTreeItem::DontShowIndicator : CTreeItem::ShowIndicator);
}

CTreeItem *CTreeModel::FindMeasurementFolderItem(const std::string &path) const
{
    CTreeItem *found = nullptr;
    Walk(RootItem(MyMeasurements), [&](CTreeItem *at) {
        if (found == nullptr && IsFilled(at) && GetPcPath(at, false) == path)
            found = at;
    });
    return found;
}

void CTreeModel::Walk(CTreeItem *item, const std::function<void(CTreeItem *)> &visit)
{
    if (item == nullptr)
        return;
    visit(item);
    for (int i = 0; i < item->childCount(); ++i)
        Walk(item->child(i), visit);
}

void CTreeModel::FillDrives()
{
    CTreeItem *computer = RootItem(MyComputer);
    for (const PcDrive &drive : PcDrives(App().GetDrivemap())) {
        CTreeItem *item = NewItem(computer, drive.label, DriveNode, drive.image);
        item->setData(QByteArray::fromStdString(drive.path), NameRole);
        item->setToolTip(DisplayName(drive.path));
        ResetItem(item);
    }
    computer->setChildIndicatorPolicy(computer->childCount() ? CTreeItem::ShowIndicator
                                                             : CTreeItem::DontShowIndicator);
}

} // namespace browser
