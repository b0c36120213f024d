#include "instrument/instrumentlisting.h"

#include "common/fileid.h"
#include "common/instrumentpath.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/timeutil.h"
#include "instrument/instrumentkind.h"
#include "instrument/instrumenttext.h"
#include "instrument/polling.h"
#include "instrument/vexinstrument.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

namespace fileflags = common::fileflags;

namespace instrument {

namespace {

/// Entries the instrument keeps for itself.
bool IsHiddenName(const std::string &name)
{
    const std::string lower = Lower(name);
    return lower.rfind("setup", 0) == 0 || lower.rfind("stndrd", 0) == 0;
}

/// A reply cut into its elements and the positions of the column names of its element 0 (the
/// last position of a name that occurs twice); empty unless it has at least two elements.
struct Table {
    std::vector<std::string> elements;
    std::map<std::string, size_t> columns;

    explicit Table(const std::string &reply)
    {
        std::string buffer = reply;
        if (SplitListText(elements, buffer) < 2) {
            elements.clear();
            return;
        }
        std::vector<std::string> names;
        SplitListText(names, elements[0]);
        for (size_t i = 0; i < names.size(); ++i)
            columns[names[i]] = i;
    }
    /// Field @p name of @p fields; empty when the header or the row lacks it.
    std::string Field(const std::vector<std::string> &fields, const char *name) const
    {
        auto it = columns.find(name);
        return it != columns.end() && it->second < fields.size() ? fields[it->second] : std::string();
    }
    bool Names(const char *name) const { return columns.count(name) != 0; }
};

bool IsErrorRow(const std::vector<std::string> &fields)
{
    return !fields.empty() && (fields[0] == "ERROR" || fields[0] == "CANCELED");
}

void MemoryKind(const std::string &attr, InstrumentListRow &row)
{
    if (Contains(attr, "P"))
        row.image = 26, row.flags = fileflags::MeasurementData | fileflags::ReportRow;
    else if (Contains(attr, "D"))
        row.image = 14, row.flags = fileflags::MeasurementData | fileflags::Folder;
    else if (attr == "F")
        row.image = 28, row.flags = fileflags::MeasurementData | fileflags::PlainInstrumentFile;
    else if (Contains(attr, "F"))
        row.image = 28, row.flags = fileflags::MeasurementData | fileflags::File;
}

void FolderEntryKind(const std::string &attr, InstrumentListRow &row)
{
    if (Contains(attr, "FR") || Contains(attr, "FP") || Contains(attr, "FL"))
        row.image = 28, row.flags = fileflags::MeasurementData | fileflags::File;
    else if (Contains(attr, "P"))
        row.image = 26, row.flags = fileflags::MeasurementData | fileflags::ReportRow;
    else if (attr == "F")
        row.image = 28, row.flags = fileflags::MeasurementData | fileflags::PlainInstrumentFile;
    else if (Contains(attr, "D"))
        row.image = 14, row.flags = fileflags::MeasurementData | fileflags::Folder;
    else if (Contains(attr, "F"))
        row.image = 28, row.flags = fileflags::MeasurementData | fileflags::File;
}

InstrumentListRow MemoryRow(const Table &table, const std::vector<std::string> &fields, const std::string &version)
{
    InstrumentListRow row;
    MemoryKind(table.Field(fields, "attr"), row);
    // The size is a byte count: shown with its unit as the free space beside it is; the record
    // keeps the number, which the sort reads.
    const std::string size = table.Field(fields, "size");
    const bool plainNumber = !size.empty() && size.find_first_not_of("0123456789") == std::string::npos;
    row.columns = {table.Field(fields, "name"), table.Field(fields, "type"), plainNumber ? FormatFreeSpace(size) : size,
                   FormatFreeSpace(table.Field(fields, "free")), table.Field(fields, "attr"), version};
    row.texts[0] = row.columns[0];
    row.texts[4] = row.columns[1];
    row.texts[3] = size;
    row.texts[6] = row.columns[3];
    row.texts[5] = row.columns[4];
    row.texts[2] = version;
    return row;
}

InstrumentListRow FolderRow(const Table &table, const std::vector<std::string> &fields, const std::string &version)
{
    InstrumentListRow row;
    FolderEntryKind(table.Field(fields, "attr"), row);
    std::string size = table.Field(fields, "length");
    if (table.Names("size") && !table.Field(fields, "size").empty())
        size = table.Field(fields, "size");
    const std::string time = table.Field(fields, "time");
    // The instrument gives sizes in bytes (the PC listing shows KB): the column says so.
    const bool plainNumber = !size.empty() && size.find_first_not_of("0123456789") == std::string::npos;
    row.columns = {UnescapeListText(table.Field(fields, "name")),
                   plainNumber ? size + " B" : size,
                   table.Field(fields, "type"),
                   time.empty() ? std::string() : FormatInstrumentTime(std::atoi(time.c_str())),
                   table.Field(fields, "attr"),
                   version};
    row.texts[0] = row.columns[0];
    row.texts[3] = size;
    row.texts[4] = row.columns[2];
    row.texts[7] = row.columns[3];
    row.texts[5] = row.columns[4];
    row.texts[2] = version;
    return row;
}

} // namespace

std::string InstrumentVersion(const std::string &getver, const std::string &connection)
{
    const size_t start = getver.find_first_not_of("Version: ");
    std::string version = start == std::string::npos ? std::string() : getver.substr(start);
    if (Contains(connection, "423")) {
        char text[64];
        std::snprintf(text, sizeof text, "%2.1f", std::strtod(version.c_str(), nullptr));
        version = text;
    }
    return version;
}

std::string FormatFreeSpace(const std::string &field)
{
    std::vector<std::string> items;
    std::string buffer = field;
    SplitListText(items, buffer);
    std::string text;
    for (const std::string &item : items) {
        // Byte counts above 2 GB are common on memory cards: read as 64-bit (a longer number
        // saturates). The rounding addition is made unsigned, where it cannot overflow.
        const long long n = std::strtoll(item.c_str(), nullptr, 10);
        const unsigned long long rounded = static_cast<unsigned long long>(n) + 1024u;
        char piece[64];
        if (n > 1048576)
            std::snprintf(piece, sizeof piece, "%llu MB,", rounded / 1048576u);
        else if (n > 1024)
            std::snprintf(piece, sizeof piece, "%llu KB,", rounded / 1024u);
        else
            std::snprintf(piece, sizeof piece, "%lld B,", n);
        text += piece;
    }
    while (!text.empty() && text.back() == ',')
        text.pop_back();
    return text;
}

namespace {

/// How long one slice of a listing reads and hands on rows before the window's events run again.
constexpr auto kSliceTime = std::chrono::milliseconds(8);
/// Rows read and handed on between two looks at the clock.
constexpr size_t kRowsPerBatch = 512;
/// The most batches of one slice, however fast they are: the window's events run at least once
/// per so many rows.
constexpr int kBatchesPerSlice = 8;

/// The rows of a "getfilelist" reply, read one element at a time so that a long reply can be
/// read in slices.
class RowReader {
public:
    explicit RowReader(const std::string &reply) : m_table(reply) {}

    const Table &table() const { return m_table; }
    bool AtEnd() const { return m_next >= m_table.elements.size(); }
    /// The fields of the next element (empty for an element without any).
    std::vector<std::string> &NextFields()
    {
        m_fields.clear();
        m_buffer = std::move(m_table.elements[m_next++]); // each element is read once
        SplitListText(m_fields, m_buffer);
        return m_fields;
    }

private:
    Table m_table;
    size_t m_next = 1;
    std::string m_buffer;
    std::vector<std::string> m_fields;
};

/// Reads up to @p count rows of @p reader into @p rows; true at the end.
bool ReadRows(RowReader &reader, bool memories, const std::string &version, std::vector<InstrumentListRow> &rows,
              std::vector<std::string> *refused, size_t count)
{
    const Table &table = reader.table();
    for (size_t read = 0; read < count && !reader.AtEnd(); ++read) {
        const std::vector<std::string> &fields = reader.NextFields();
        if (fields.empty() || (!memories && IsErrorRow(fields)) || IsHiddenName(table.Field(fields, "name")))
            continue;
        if (common::ListFieldLostBlanks(table.Field(fields, "name"))) {
            if (refused)
                refused->push_back(UnescapeListText(table.Field(fields, "name")));
            continue;
        }
        rows.push_back(memories ? MemoryRow(table, fields, version) : FolderRow(table, fields, version));
    }
    return reader.AtEnd();
}

/// Reads up to @p count rows of @p reader, keeping the sub-folders in @p children; true at the end.
bool ReadChildren(RowReader &reader, std::vector<InstrumentChild> &children, size_t count)
{
    const Table &table = reader.table();
    if (!table.Names("name") || !table.Names("attr"))
        return true;
    for (size_t read = 0; read < count && !reader.AtEnd(); ++read) {
        const std::vector<std::string> &fields = reader.NextFields();
        if (fields.empty() || IsErrorRow(fields) || table.columns.at("attr") >= fields.size())
            continue;
        const std::string name = table.Field(fields, "name"), attr = table.Field(fields, "attr");
        if (!IsHiddenName(name) && Contains(attr, "D") && !common::ListFieldLostBlanks(name))
            children.push_back({UnescapeListText(name), Contains(attr, "P")});
    }
    return reader.AtEnd();
}

/// One slice of work: @p batch (true at the end) runs until the slice's time or batches are up.
bool Slice(const std::function<bool()> &batch)
{
    const auto until = std::chrono::steady_clock::now() + kSliceTime;
    for (int done = 1;; ++done) {
        if (batch())
            return true;
        if (done >= kBatchesPerSlice || std::chrono::steady_clock::now() >= until)
            return false;
    }
}

constexpr size_t kAll = SIZE_MAX;

} // namespace

std::vector<InstrumentListRow> InstrumentRowsFromReply(const std::string &reply, bool memories,
                                                       const std::string &version, std::vector<std::string> *refused)
{
    std::vector<InstrumentListRow> rows;
    RowReader reader(reply);
    ReadRows(reader, memories, version, rows, refused, kAll);
    return rows;
}

std::vector<InstrumentChild> InstrumentChildrenFromReply(const std::string &reply)
{
    std::vector<InstrumentChild> children;
    RowReader reader(reply);
    ReadChildren(reader, children, kAll);
    return children;
}

bool ListInstrumentFolderInSlices(CVexInstrument &instrument, const std::string &path, bool refresh,
                                  const std::function<void(std::vector<InstrumentListRow> &)> &add)
{
    const std::string reply = instrument.Command("getfilelist {" + path + "}" + (refresh ? ",refresh" : ""));
    instrument.Command("geterrors");
    const std::string connection = instrument.Command("getconnection");
    const std::string version = InstrumentVersion(instrument.Command("getver"), connection);
    std::vector<std::string> refused;
    RowReader reader(reply);
    std::vector<InstrumentListRow> rows;
    const WaitResult result = RunInSlices("getfilelist", [&] {
        return Slice([&] {
            const bool done = ReadRows(reader, path.empty(), version, rows, &refused, kRowsPerBatch);
            if (!rows.empty())
                add(rows);
            rows.clear();
            return done;
        });
    });
    if (!refused.empty()) {
        std::string text = "These items end in blanks, which cannot be passed to the instrument unchanged; they "
                           "are not listed:";
        for (const std::string &name : refused)
            text += "\n\"" + name + "\" followed by blanks";
        ShowMessage(text, MB_OK | MB_ICONEXCLAMATION);
    }
    return result != WaitResult::Cancelled;
}

std::vector<InstrumentListRow> ListInstrumentFolder(CVexInstrument &instrument, const std::string &path, bool refresh)
{
    std::vector<InstrumentListRow> all;
    ListInstrumentFolderInSlices(instrument, path, refresh, [&](std::vector<InstrumentListRow> &rows) {
        std::move(rows.begin(), rows.end(), std::back_inserter(all));
    });
    return all;
}

std::vector<InstrumentChild> ExpandInstrumentFolder(CVexInstrument &instrument, const std::string &path)
{
    const std::string reply = instrument.Command("getfilelist {" + path + "}");
    instrument.Command("getconnection");
    std::vector<InstrumentChild> children;
    RowReader reader(reply);
    const auto batch = [&] { return ReadChildren(reader, children, kRowsPerBatch); };
    RunInSlices("getfilelist", [&] { return Slice(batch); });
    return children;
}

bool GetInstantLevel(CVexInstrument &instrument, float &level)
{
    level = -100.0f;
    const std::string connection = instrument.GetConnection();
    for (const char *word : {"407", "local", "dummy", "lpt"})
        if (connection.find(word, 1) != std::string::npos)
            return true;
    const InstantLevel answer = AskInstantLevel(instrument);
    if (answer.failed)
        ShowMessage(answer.errors);
    if (!answer.level)
        return false;
    level = static_cast<float>(*answer.level);
    return true;
}

InstrumentListRow InstrumentSummaryRow(CVexInstrument &instrument, const std::string &nodeText, int64_t nodeId,
                                       int image)
{
    const std::string connection = instrument.Command("getconnection");
    const std::string version = InstrumentVersion(instrument.Command("getver"), connection);
    float level = 0.0f;
    const bool valid = !IsUnpolledConnectionText(nodeText) && GetInstantLevel(instrument, level);
    InstrumentListRow row;
    row.flags = fileflags::MeasurementData | fileflags::Instrument;
    row.image = image;
    row.columns = {nodeText, " ", LevelText(valid, level), std::to_string(nodeId), "", version};
    row.texts[0] = nodeText;
    row.texts[1] = row.columns[2];
    row.texts[2] = version;
    return row;
}

} // namespace instrument
