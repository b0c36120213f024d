#pragma once

// The items of the browser's folder tree: the roots "My Instruments", "My Measurements" (the
// measurement folder of the settings) and "My Computer" (the root folder and the mounted volumes
// the Drivemap setting selects), the PC folders below them and the instrument nodes, memories
// and folders. The model owns the items; every item has a stable id (never its address). PC
// items are filled with their subfolders by FillPcItem; the instrument side is filled by the
// instrument work.
//
// @code
//   TreeModel model;
//   TreeItem *home = model.RootItem(TreeModel::MyMeasurements);
//   model.FillPcItem(home);                         // its folders, once
//   std::string path = model.GetPcPath(home->child(0), false);
//   TreeItem *same = model.FindItem(TreeModel::ItemId(home->child(0)));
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
class TreeItem : public QStandardItem {
public:
    /// Whether the item offers an expand button before its children are known.
    enum ChildIndicatorPolicy { ShowIndicator, DontShowIndicator, DontShowIndicatorWhenChildless };

    TreeItem *parent() const { return static_cast<TreeItem *>(QStandardItem::parent()); }
    TreeItem *child(int row) const { return static_cast<TreeItem *>(QStandardItem::child(row)); }
    int childCount() const { return rowCount(); }
    ChildIndicatorPolicy childIndicatorPolicy() const;
    void setChildIndicatorPolicy(ChildIndicatorPolicy policy);
    int type() const override { return UserType + 1; }
};

class TreeModel : public QStandardItemModel {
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
    explicit TreeModel(QObject *parent = nullptr);

    /// An expand button for an item whose children are not known yet, none where the item says
    /// so.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

    /// The item at @p index; nullptr for none.
    TreeItem *ItemAt(const QModelIndex &index) const;
    /// The root item @p root.
    TreeItem *RootItem(Root root) const;
    /// A new item labelled @p name (its display form) with the next id, as the last child of
    /// @p parent (nullptr: a root).
    TreeItem *NewItem(TreeItem *parent, const std::string &name, NodeKind kind, int image);
    /// Removes @p item with everything below it.
    void RemoveItem(TreeItem *item);

    /// The item's stable id; 0 for none.
    static int64_t ItemId(const QStandardItem *item);
    /// The item with id @p id, or nullptr.
    TreeItem *FindItem(int64_t id) const;
    static NodeKind Kind(const QStandardItem *item);
    /// The item's own name (NameRole).
    static std::string ItemName(const QStandardItem *item);
    /// The root above @p item (itself for a root); nullptr for none.
    static TreeItem *RootOf(const TreeItem *item);

    bool IsPcItem(const TreeItem *item) const;
    bool IsInstrumentItem(const TreeItem *item) const;
    /// The folder of a PC item ("" for "My Computer"); with @p display, items under "My
    /// Computer" get "[My Computer] " in front.
    std::string GetPcPath(const TreeItem *item, bool display) const;
    /// The escaped folder names below the item's instrument node joined by ","; with
    /// @p withNames the display form "[My Instruments] [node] A,B".
    std::string GetInstrumentPath(const TreeItem *item, bool withNames) const;
    /// The id of the instrument node @p item lies under (a node: its own); 0 for none.
    int64_t InstrumentNodeOf(const TreeItem *item) const;
    /// The image an instrument node shows now (a polling result).
    static int InstrumentImage(const TreeItem *node);

    /// Clears the filled mark and shows an expand button, so the next expansion fills it again.
    static void ResetItem(TreeItem *item);
    static bool IsFilled(const TreeItem *item);
    /// Fills a PC item not filled yet with its subfolders ("My Computer": its places); an item
    /// that cannot be read or has none loses its expand button.
    void FillPcItem(TreeItem *item);
    /// Brings the children of a filled PC folder item in step with its folder: gone folders
    /// leave (@p leaving is told first), new ones come in their place by name; the others stay.
    void SyncPcChildren(TreeItem *item, const std::function<void(TreeItem *)> &leaving);
    /// Calls @p visit for @p item and everything below it, parents first.
    static void Walk(TreeItem *item, const std::function<void(TreeItem *)> &visit);

private:
    void FillDrives();

    int64_t m_nextId = 1;
};

} // namespace browser
