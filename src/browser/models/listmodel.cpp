/*
 * Holds the rows of the browser's list for Qt's views. A row points to a record in a shared store
 * and keeps column texts of its own only where they differ from the record's. Rows are announced
 * one at a time, gathered between BeginAppend and EndAppend into one insertion, or covered by a
 * single model reset between BeginListing and EndListing. Sorting works on keys taken from the
 * records and moves the rows, while the views' persistent indexes follow by record serial.
 */
#include "listmodel.h"

#include "browser/models/browsericons.h"
#include "common/displaytext.h"
#include "common/fileid.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>

using common::DisplayText;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

struct ColumnSpec {
    const char *title;
    int width;
};

// The ColumnSet value picks the row of this table, so the order here must match that enum. A width
// of 50 also marks a column as right-aligned, in data and headerData.
constexpr ColumnSpec kColumnSets[3][CListModel::kColumnCount] = {
    {{"Name", 240}, {"Size", 50}, {"Type", 130}, {"Modified", 115}, {"Attributes", 35}, {"Version", 85}},
    {{"Name", 120}, {"Type", 130}, {"Size", 50}, {"Free", 50}, {"Attributes", 35}, {"Version", 85}},
    {{"Name", 140}, {"Size", 0}, {"Status", 140}, {"Modified", 0}, {"Attributes", 0}, {"Version", 85}},
};

bool isAscii(const std::string &text)
{
    // Where char is signed, a byte of 0x80 or more is negative and would pass the test without the
    // cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// The leading decimal digits of @p text (0 without any), saturating.
uint64_t leadingNumber(const std::string &text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The limit is tested before multiplying, so the value cannot wrap. Once at the maximum it
        // stays there for further digits. "120 KB" gives 120, as the loop stops at the space.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    return value;
}

/// What a record is sorted by in one column, worked out once per record.
struct SortKey {
    bool folder;
    /// Sizes of files compare as numbers, everything else as text.
    bool byNumber;
    bool ascii;
    uint64_t number;
    // Borrowed from the record, which must outlive the key. It stays null when the key compares by
    // number.
    const std::string *text;
};

SortKey sortKey(const ListObjectInfo &record, int column)
{
    SortKey key{};
    key.folder = (record.m_Flags & fileflags::Folder) != 0;
    key.byNumber = column == 1 && !key.folder;
    if (key.byNumber) {
        key.number = leadingNumber(record.m_Text[ListObjectInfo::kSize]);
        return key;
    }
    // Folders sort by name in the size column, so they keep a useful order among themselves.
    key.text = &record.m_Text[column == 1 ? ListObjectInfo::kName : CListModel::RecordText[column]];
    key.ascii = isAscii(*key.text);
    return key;
}

/// The ascending order of two keys of one column: folders together and first, then sizes as
/// numbers, texts without letter case (ASCII directly, anything else through Unicode case
/// folding).
int compareKeys(const SortKey &a, const SortKey &b)
{
    if (a.folder != b.folder)
        return a.folder ? -1 : 1;
    // Both keys come from the same column and are both folders or both not, so they agree on
    // byNumber and testing one is enough.
    if (a.byNumber)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    const int r = a.ascii && b.ascii ? strcasecmp(a.text->c_str(), b.text->c_str())
                                     : QString::fromUtf8(*a.text).compare(QString::fromUtf8(*b.text), Qt::CaseInsensitive);
    // The result is cut down to -1, 0 or 1, so CompareItems can negate it without overflow.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace

QString DisplayName(const std::string &bytes)
{
    return QString::fromUtf8(DisplayText(bytes));
}

CListModel::CListModel(QObject *parent) : QAbstractTableModel(parent) {}

const char *CListModel::ColumnTitle(ColumnSet set, int column)
{
    return kColumnSets[set][column].title;
}

int CListModel::ColumnWidth(ColumnSet set, int column)
{
    return kColumnSets[set][column].width;
}

void CListModel::SetColumns(ColumnSet set)
{
    m_set = set;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(GetCount() - 1, kColumnCount - 1), {Qt::TextAlignmentRole});
}

void CListModel::ClearList()
{
    // During a batch the reset is already open, and Qt's reset calls must not be nested, so the
    // rows are only emptied.
    if (!m_batch)
        beginResetModel();
    // The rows point into the record store, so they go first, along with those still waiting to be
    // appended.
    m_rows.clear();
    m_appended.clear();
    m_records.RemoveAll();
    if (!m_batch)
        endResetModel();
}

void CListModel::BeginListing()
{
    // A second call during a batch does nothing, and the first EndListing closes it. Batches do
    // not nest.
    if (!m_batch) {
        beginResetModel();
        m_batch = true;
    }
}

void CListModel::EndListing()
{
    if (m_batch) {
        m_batch = false;
        endResetModel();
    }
}

void CListModel::BeginAppend()
{
    m_appending = true;
}

void CListModel::EndAppend()
{
    m_appending = false;
    // Qt needs a last row that is not before the first, so an empty append must not be announced.
    if (m_appended.empty())
        return;
    // With 10 rows and 3 waiting, rows 10 to 12 are announced.
    const int first = GetCount();
    if (!m_batch)
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(m_appended.size()) - 1);
    std::move(m_appended.begin(), m_appended.end(), std::back_inserter(m_rows));
    m_appended.clear();
    if (!m_batch)
        endInsertRows();
}

int CListModel::pushRow(Row row)
{
    if (m_appending) {
        m_appended.push_back(std::move(row));
        // This is the position the row will have after EndAppend. Until then it is not in m_rows,
        // so SetText and SetImage must not be called with it.
        return GetCount() + static_cast<int>(m_appended.size()) - 1;
    }
    const int index = GetCount();
    if (!m_batch)
        beginInsertRows(QModelIndex(), index, index);
    m_rows.push_back(std::move(row));
    if (!m_batch)
        endInsertRows();
    return index;
}

int CListModel::AddRow(const ListObjectInfo &source, int image, const Columns &columns)
{
    // The row starts with no texts of its own, and setColumnText stores just those that differ
    // from the record.
    Row added{m_records.Add(source), image, 0, nullptr};
    for (int column = 0; column < kColumnCount; ++column)
        setColumnText(added, column, columns[column]);
    return pushRow(std::move(added));
}

int CListModel::AddRow(ListObjectInfo &&source, int image)
{
    return pushRow(Row{m_records.Add(std::move(source)), image, 0, nullptr});
}

void CListModel::setColumnText(Row &row, int column, const std::string &text)
{
    const auto bit = static_cast<uint8_t>(1u << column);
    // A text equal to the record's needs no copy, so clearing the column's bit is enough. Column
    // 2, for example, has bit 4.
    if (text == row.record->m_Text[RecordText[column]]) {
        row.ownColumns &= static_cast<uint8_t>(~bit);
        return;
    }
    if (!row.own)
        row.own = std::make_unique<Columns>();
    (*row.own)[column] = text;
    row.ownColumns |= bit;
}

// A linear search that does not see rows still waiting for EndAppend.
int CListModel::FindRow(int32_t id) const
{
    for (int row = 0; row < GetCount(); ++row) {
        if (m_rows[row].record->m_Serial == id)
            return row;
    }
    return -1;
}

void CListModel::SetImage(int row, int image)
{
    m_rows[row].image = image;
    // A batch ends in a reset, which makes the views read everything again, so single changes are
    // not announced during one.
    if (!m_batch)
        emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

void CListModel::SetText(int row, int column, const std::string &text)
{
    setColumnText(m_rows[row], column, text);
    if (!m_batch)
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

int CListModel::CompareItems(const ListObjectInfo &a, const ListObjectInfo &b, int column, bool ascending)
{
    if (column < 0 || column >= kColumnCount)
        return 0;
    const int order = compareKeys(sortKey(a, column), sortKey(b, column));
    // Descending order reverses the whole comparison, so folders come last.
    return ascending ? order : -order;
}

void CListModel::SortRows(int column, bool ascending)
{
    if (column < 0 || column >= kColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selections and the current item are held by persistent indexes. Their rows are about to
    // move, so they are remembered by serial, which stays with the record.
    const QModelIndexList before = persistentIndexList();
    std::vector<int32_t> ids;
    ids.reserve(before.size());
    for (const QModelIndex &index : before)
        ids.push_back(m_rows[index.row()].record->m_Serial);
    // Sort positions, then move each row once.
    // Each record's key is worked out once, not in every comparison.
    std::vector<SortKey> keys;
    keys.reserve(m_rows.size());
    for (const Row &row : m_rows)
        keys.push_back(sortKey(*row.record, column));
    std::vector<uint32_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so rows with equal keys keep their previous order. For descending order the
    // arguments are swapped instead of the result reversed, which keeps that true.
    std::stable_sort(order.begin(), order.end(), [&keys, ascending](uint32_t a, uint32_t b) {
        return (ascending ? compareKeys(keys[a], keys[b]) : compareKeys(keys[b], keys[a])) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (uint32_t i : order)
        sorted.push_back(std::move(m_rows[i]));
    // The keys point to the records, not to the rows, so moving the rows does not disturb them.
    m_rows.swap(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(FindRow(ids[i]), before[i].column()));
    // Both lists must match entry by entry, and the update has to come before layoutChanged, when
    // views start using their indexes again.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int CListModel::rowCount(const QModelIndex &parent) const
{
    // A cell has no children, so a valid parent gives 0 and the model stays a flat table.
    return parent.isValid() ? 0 : GetCount();
}

int CListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= GetCount())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return DisplayName(Text(index.row(), index.column()));
    case Qt::ToolTipRole:
        // The whole text of a cell the column cuts short; a drive's path.
        if (index.column() == 0 && (row.record->m_Flags & fileflags::Drive) &&
            !row.record->m_Text[ListObjectInfo::kDrivePath].empty())
            return DisplayName(row.record->m_Text[ListObjectInfo::kDrivePath]);
        return DisplayName(Text(index.row(), index.column()));
    case Qt::DecorationRole:
        if (index.column() != 0)
            return {};
        // The rows of "My Instruments" are the connected instruments themselves.
        return m_set == InstrumentColumns ? InstrumentIcon(row.image) : BrowserIcon(row.image);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (ColumnWidth(m_set, index.column()) == 50 ? Qt::AlignRight : Qt::AlignLeft));
    case IdRole:
        return row.record->m_Serial;
    case FlagsRole:
        return row.record->m_Flags;
    default:
        return {};
    }
}

QVariant CListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(ColumnTitle(m_set, section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (ColumnWidth(m_set, section) == 50 ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

Qt::ItemFlags CListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.row() >= GetCount())
        return result;
    result |= Qt::ItemIsDragEnabled;
    // Only the name of a PC item can be edited in place, while rows of either kind can be dragged.
    if (index.column() == 0 && (Record(index.row()).m_Flags & fileflags::PcItem))
        result |= Qt::ItemIsEditable;
    return result;
}

} // namespace browser
