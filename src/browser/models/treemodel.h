#pragma once

// The items of the browser's folder tree: the roots "My Instruments", "My Measurements" (the
// measurement folder of the settings) and "My Computer" (the root folder and the mounted volumes
// the Drivemap setting selects), the PC folders below them and the instrument nodes, memories
// and folders. The model owns the items; every item has a stable id (never its address). PC
// items are filled with their subfolders by FillPcItem; the instrument side is filled by the
// instrument work.
//
// @code
//   CTreeModel model;
//   CTreeItem *home = model.RootItem(CTreeModel::MyMeasurements);
//   model.FillPcItem(home);                         // its folders, once
//   std::string path = model.GetPcPath(home->child(0), false);
//   CTreeItem *same = model.FindItem(CTreeModel::ItemId(home->child(0)));
// @endcode
//
// Paths are absolute; the process's current folder is never used or changed.

#include <QStandardItemModel>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace browser {

/// One item of the tree, as its model holds it.
class CTreeItem : public QStandardItem {
public:
    /// Whether the item offers an expand button before its children are known.
    enum ChildIndicatorPolicy { ShowIndicator, DontShowIndicator, DontShowIndicatorWhenChildless };

    CTreeItem *parent() const { return static_cast<CTreeItem *>(QStandardItem::parent()); }
    CTreeItem *child(int row) const { return static_cast<CTreeItem *>(QStandardItem::child(row)); }
    int childCount() const { return rowCount(); }
    ChildIndicatorPolicy childIndicatorPolicy() const;
    void setChildIndicatorPolicy(ChildIndicatorPolicy policy);
    int type() const override { return UserType + 1; }
};

class CTreeModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Root { MyInstruments = 0, MyMeasurements = 1, MyComputer = 2 };
    /// What an item is.
    enum NodeKind { RootNode, DriveNode, FolderNode, ProjectFolderNode, InstrumentNode, InstrumentSideNode };

    /// The item roles the model keeps besides the label, icon and tool tip.
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
        /// The item's own name as the file system or the instrument spells it (bytes), or a
        /// drive's path.
        NameRole,
        FilledRole,
        ConnectionRole,
        /// An instrument node's image number (polling changes it).
        ImageRole,
        IndicatorRole,
    };

    /// Makes the three roots, each to be filled on its first expansion.
    explicit CTreeModel(QObject *parent = nullptr);

    /// An expand button for an item whose children are not known yet, none where the item says
    /// so.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

    /// The item at @p index; nullptr for none.
    CTreeItem *ItemAt(const QModelIndex &index) const;
    /// The root item @p root.
    CTreeItem *RootItem(Root root) const;
    /// A new item labelled @p name (its display form) with the next id, as the last child of
    /// @p parent (nullptr: a root).
    CTreeItem *NewItem(CTreeItem *parent, const std::string &name, NodeKind kind, int image);
    /// Removes @p item with everything below it.
    void RemoveItem(CTreeItem *item);

    /// The item's stable id; 0 for none.
    static int64_t ItemId(const QStandardItem *item);
    /// The item with id @p id, or nullptr.
    CTreeItem *FindItem(int64_t id) const;
    static NodeKind Kind(const QStandardItem *item);
    /// The item's own name (NameRole).
    static std::string ItemName(const QStandardItem *item);
    /// The root above @p item (itself for a root); nullptr for none.
    static CTreeItem *RootOf(const CTreeItem *item);

    bool IsPcItem(const CTreeItem *item) const;
    bool IsInstrumentItem(const CTreeItem *item) const;
    /// The folder of a PC item ("" for "My Computer"); with @p display, items under "My
    /// Computer" get "[My Computer] " in front.
    std::string GetPcPath(const CTreeItem *item, bool display) const;
    /// The escaped folder names below the item's instrument node joined by ","; with
    /// @p withNames the display form "[My Instruments] [node] A,B".
    std::string GetInstrumentPath(const CTreeItem *item, bool withNames) const;
    /// The id of the instrument node @p item lies under (a node: its own); 0 for none.
    int64_t InstrumentNodeOf(const CTreeItem *item) const;
    /// The image an instrument node shows now (a polling result).
    static int InstrumentImage(const CTreeItem *node);

    /// Clears the filled mark and shows an expand button, so the next expansion fills it again.
    static void ResetItem(CTreeItem *item);
    static bool IsFilled(const CTreeItem *item);
    /// Fills a PC item not filled yet with its subfolders ("My Computer": its places); an item
    /// that cannot be read or has none loses its expand button.
    void FillPcItem(CTreeItem *item);
    /// Brings the children of a filled PC folder item in step with its folder: gone folders
    /// leave (@p leaving is told first), new ones come in their place by name; the others stay.
    void SyncPcChildren(CTreeItem *item, const std::function<void(CTreeItem *)> &leaving);
    /// The filled item of PC folder @p path under "My Measurements", or nullptr.
    CTreeItem *FindMeasurementFolderItem(const std::string &path) const;
    /// Calls @p visit for @p item and everything below it, parents first.
    static void Walk(CTreeItem *item, const std::function<void(CTreeItem *)> &visit);

private:
    void FillDrives();

    int64_t m_nextId = 1;
};

} // namespace browser
