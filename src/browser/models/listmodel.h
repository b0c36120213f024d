#pragma once

// The model behind the browser's list: one row per owned ListObjectInfo record, six columns
// labelled by one of three column sets, sorting by the list's comparison rules.
//
// @code
//   CListModel model;
//   model.SetColumns(CListModel::PcColumns);
//   model.BeginListing();                      // a listing replaces every row at once
//   ListObjectInfo row(ListObjectInfo::kPcKind, fileflags::PcItem | fileflags::File);
//   row.m_Text[ListObjectInfo::kName] = "a.txt";
//   row.m_Text[ListObjectInfo::kSize] = "1KB";
//   model.AddRow(std::move(row), 30);           // the columns show the record's own texts
//   ListObjectInfo folder(ListObjectInfo::kPcKind, fileflags::PcItem | fileflags::Folder);
//   folder.m_Text[ListObjectInfo::kName] = "data";
//   model.AddRow(folder, 12, {"data", " ", "File Folder", "", " ", ""}); // texts of its own
//   model.EndListing();
//   model.SortRows(0, true);
// @endcode
//
// A row keeps a column's text only where it differs from the record text the column shows
// (RecordText), so a listing holds each text once. Display texts are the bytes of the file system decoded as UTF-8 (invalid bytes shown as the
// replacement character, control characters as "?"); the records keep the bytes unchanged.

#include "browser/models/listobjectinfo.h"

#include <QAbstractTableModel>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace browser {

class CListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 6;
    /// Role of a row's stable identity (its record's serial).
    static constexpr int IdRole = Qt::UserRole + 1;
    /// Role of a row's flags.
    static constexpr int FlagsRole = Qt::UserRole + 2;

    enum ColumnSet { PcColumns, MemoryColumns, InstrumentColumns };
    using Columns = std::array<std::string, kColumnCount>;

    explicit CListModel(QObject *parent = nullptr);

    /// Re-labels the six columns.
    void SetColumns(ColumnSet set);
    ColumnSet GetColumnSet() const { return m_set; }
    /// Title and width (pixels, 0 hidden) of column @p column of the current set.
    static const char *ColumnTitle(ColumnSet set, int column);
    static int ColumnWidth(ColumnSet set, int column);

    /// Deletes every row and releases their records.
    void ClearList();
    /// Rows added between these two reach views as one change.
    void BeginListing();
    void EndListing();
    /// Rows added between these two reach views as one insertion after the rows already listed,
    /// which stay as they are (a listing that arrives in slices while the window repaints).
    void BeginAppend();
    void EndAppend();
    /// Adds a row backed by an owned copy of @p source that shows @p columns; returns its index.
    int AddRow(const ListObjectInfo &source, int image, const Columns &columns);
    /// Adds a row that takes over @p source's texts and shows them, column c showing record
    /// text RecordText[c]; returns its index.
    int AddRow(ListObjectInfo &&source, int image);

    /// The record text each column shows unless the row has a text of its own, and sorts by.
    static constexpr std::array<int, kColumnCount> RecordText = {
        ListObjectInfo::kName,     ListObjectInfo::kSize,       ListObjectInfo::kType,
        ListObjectInfo::kModified, ListObjectInfo::kAttributes, ListObjectInfo::kVersion,
    };

    int GetCount() const { return static_cast<int>(m_rows.size()); }
    const ListObjectInfo &Record(int row) const { return *m_rows[row].record; }
    int Image(int row) const { return m_rows[row].image; }
    const std::string &Text(int row, int column) const
    {
        const Row &r = m_rows[row];
        return (r.ownColumns >> column) & 1 ? (*r.own)[column] : r.record->m_Text[RecordText[column]];
    }
    /// The row of the record with serial @p id, or -1.
    int FindRow(int32_t id) const;
    void SetImage(int row, int image);
    void SetText(int row, int column, const std::string &text);
    /// The records this model owns (one per row).
    size_t RecordCount() const { return m_records.GetCount(); }

    /// Sorts the rows by @p column with CompareItems; rows with equal keys keep their order.
    void SortRows(int column, bool ascending);

    /// Negative when @p a comes first, positive when @p b does, zero for equal keys, by the
    /// list's rules: folders together (first when ascending), names and texts without case,
    /// sizes as numbers; columns 4 and 5 (attributes, version) by their texts.
    static int CompareItems(const ListObjectInfo &a, const ListObjectInfo &b, int column, bool ascending);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /// The name of a PC row (column 0) can be edited; every row can be dragged.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        ListObjectInfo *record;
        int image;
        /// Bit c set: column c shows (*own)[c] instead of the record's text.
        uint8_t ownColumns = 0;
        std::unique_ptr<Columns> own;
    };

    /// Row @p row shows @p text in @p column.
    void setColumnText(Row &row, int column, const std::string &text);
    /// Adds @p row at the end (or to the slice being appended); returns its index.
    int pushRow(Row row);

    ListObjectInfoManager m_records;
    std::vector<Row> m_rows;
    std::vector<Row> m_appended; ///< rows added since BeginAppend; not yet shown
    ColumnSet m_set = PcColumns;
    bool m_batch = false;
    bool m_appending = false;
};

/// A file-system name (or a text holding one) for display: bytes that are no UTF-8 and control
/// characters shown escaped ("\xE9", "\n"; DisplayText), so no two names look alike.
QString DisplayName(const std::string &bytes);

} // namespace browser
