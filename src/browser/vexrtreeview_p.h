#pragma once

// The item data the tree view keeps in its items, shared by its PC side (vexrtreeview.cpp) and
// its instrument side (instrumenttree.cpp).

#include <QTreeWidgetItem>

#include <string>

namespace treeroles {
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
/// The item's own name as the file system or the instrument spells it (bytes), or a drive's path.
constexpr int kNameRole = Qt::UserRole + 3;
constexpr int kFilledRole = Qt::UserRole + 4;
constexpr int kConnectionRole = Qt::UserRole + 5;
/// An instrument node's image number (polling changes it).
constexpr int kImageRole = Qt::UserRole + 6;
} // namespace treeroles

/// The item's own name (kNameRole).
inline std::string ItemName(const QTreeWidgetItem *item)
{
    return item->data(0, treeroles::kNameRole).toByteArray().toStdString();
}
