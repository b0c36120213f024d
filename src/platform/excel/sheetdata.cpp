/*
 * Packs the cells of a worksheet into binary records and reads them back in the order they were
 * appended. Records gather in a buffer, which moves to an unlinked temporary file once it reaches
 * kBufferSize; a smaller sheet stays in memory. A Reader flushes the rest if there is a file, then
 * walks either the file or the buffer, so nothing may be appended while one is in use. The first
 * failure is kept and stops later writes and reads. Overlay relies on both sets being sorted by
 * row, then column.
 */
#include "sheetdata_p.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace excel {

namespace {

/// Records collect in memory up to this size before they go to the file.
constexpr std::size_t kBufferSize = 1 << 20;
/// A record: row (u32), column (u16, 0x8000 for a text), then a double or a length (u32) and
/// the text's bytes.
constexpr uint16_t kTextFlag = 0x8000;
constexpr std::size_t kHeaderSize = 6;

// Copies the bytes and moves the cursor on, so records are packed without padding and in the
// machine's own byte order; Next has to read the fields in the same order and sizes.
void put(char *&p, const void *value, std::size_t size)
{
    std::memcpy(p, value, size);
    p += size;
}

} // namespace

// Counts the bytes that do not have the continuation form 10xxxxxx. For "é" (C3 A9), C3 counts and
// A9 does not, giving 1.
std::size_t Utf8Length(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

SheetData::~SheetData()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
}

// The member initializers have already set m_Fd to -1, so the assignment finds no descriptor to
// close.
SheetData::SheetData(SheetData &&other) noexcept
{
    *this = std::move(other);
}

SheetData &SheetData::operator=(SheetData &&other) noexcept
{
    if (this == &other)
        return *this;
    if (m_Fd >= 0)
        ::close(m_Fd);
    // The source gives up the descriptor, otherwise both destructors would close it.
    m_Fd = std::exchange(other.m_Fd, -1);
    m_Buffer = std::move(other.m_Buffer);
    m_Written = std::exchange(other.m_Written, 0);
    m_Count = std::exchange(other.m_Count, 0);
    m_Widths = std::move(other.m_Widths);
    m_Failure = std::move(other.m_Failure);
    // A moved-from string or vector has an unspecified content; clearing makes the source a valid
    // empty sheet that matches its zero counts.
    other.m_Buffer.clear();
    other.m_Widths.clear();
    other.m_Failure.clear();
    return *this;
}

// Keeps only the first reason, as later errors tend to follow from it. It is const because Flush
// and the Reader report through a const sheet.
void SheetData::Fail(const std::string &why) const
{
    if (m_Failure.empty())
        m_Failure = why;
}

// Columns count from 1, so 0 is not allowed here. A first cell in column 3 grows the list to three
// entries, with 0 for columns 1 and 2.
void SheetData::Widen(uint16_t column, std::size_t width)
{
    if (m_Widths.size() < column)
        m_Widths.resize(column, 0);
    uint32_t &w = m_Widths[column - 1];
    w = std::max<uint32_t>(w, static_cast<uint32_t>(std::min<std::size_t>(width, UINT32_MAX)));
}

// Creates the file on first use, so a sheet of numbers alone, at 14 bytes a record, gets one at
// its 74899th cell.
void SheetData::Flush() const
{
    if (m_Buffer.empty() || !m_Failure.empty())
        return;
    if (m_Fd < 0) {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "vexhaul-cells-XXXXXX").string();
        if (ec)
            pattern = "/tmp/vexhaul-cells-XXXXXX";
        // mkostemp writes the chosen name into the pattern, which the unlink below then uses.
        m_Fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_Fd < 0) {
            Fail(std::string("no temporary file for the cells: ") + std::strerror(errno));
            return;
        }
        // Nobody else needs the file: it goes when it is closed, also when the process ends.
        ::unlink(pattern.c_str());
    }
    const char *p = m_Buffer.data();
    std::size_t left = m_Buffer.size();
    while (left > 0) {
        // This goes to the descriptor's own offset. The Reader uses pread, which leaves that
        // offset alone, so cells appended after a reading still land at the end.
        const ssize_t n = ::write(m_Fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(std::string("the cells could not be written: ") + std::strerror(n < 0 ? errno : EIO));
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        m_Written += static_cast<uint64_t>(n);
    }
    m_Buffer.clear();
}

void SheetData::Append(const char *record, std::size_t size)
{
    m_Buffer.append(record, size);
    ++m_Count;
    if (m_Buffer.size() >= kBufferSize)
        Flush();
}

void SheetData::AppendNumber(uint32_t row, uint16_t column, double value, std::size_t shownWidth)
{
    char record[kHeaderSize + sizeof value];
    char *p = record;
    put(p, &row, sizeof row);
    put(p, &column, sizeof column);
    put(p, &value, sizeof value);
    Append(record, sizeof record);
    Widen(column, shownWidth);
}

void SheetData::AppendText(uint32_t row, uint16_t column, std::string_view text)
{
    const auto length = static_cast<uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    // The top bit marks a text, so column 3 is stored as 0x8003; column numbers must stay below
    // 0x8000.
    const uint16_t flagged = column | kTextFlag;
    char header[kHeaderSize + sizeof length];
    char *p = header;
    put(p, &row, sizeof row);
    put(p, &flagged, sizeof flagged);
    put(p, &length, sizeof length);
    m_Buffer.append(header, sizeof header);
    m_Buffer.append(text.data(), length);
    ++m_Count;
    if (m_Buffer.size() >= kBufferSize)
        Flush();
    Widen(column, Utf8Length(text));
}

SheetData::Reader::Reader(const SheetData &data) : m_Data(data), m_Left(0)
{
    // Cells that never went to a file are read from the buffer; once there is a file, all go.
    if (data.m_Fd >= 0)
        data.Flush();
    m_Ok = data.m_Failure.empty();
    // Taken after the flush above, which raises m_Written.
    m_Left = data.m_Fd >= 0 ? data.m_Written : 0;
}

// Makes at least the needed bytes available at m_At in the chunk. It may move or resize the chunk,
// so earlier pointers and text views into it become invalid.
bool SheetData::Reader::Fill(std::size_t need)
{
    if (m_End - m_At >= need)
        return true;
    // The records that never went to the file are read from the buffer itself.
    if (m_Data.m_Fd < 0)
        return false;
    // A record can straddle two reads. With m_At 1048572 and m_End 1048576, the last 4 bytes move
    // to the front and the next read goes in behind them.
    if (m_End > m_At && m_At > 0)
        std::memmove(m_Chunk.data(), m_Chunk.data() + m_At, m_End - m_At);
    m_End -= m_At;
    m_At = 0;
    if (m_Chunk.size() < std::max(need, kBufferSize))
        m_Chunk.resize(std::max(need, kBufferSize));
    while (m_End < need && m_Left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(m_Left, m_Chunk.size() - m_End));
        const ssize_t n = ::pread(m_Data.m_Fd, m_Chunk.data() + m_End, want, static_cast<off_t>(m_FileOffset));
        if (n < 0 && errno == EINTR)
            continue;
        // An end of file here is an error too, since m_Left says more bytes were written.
        if (n <= 0) {
            m_Ok = false;
            m_Data.Fail("the cells could not be read back");
            return false;
        }
        m_End += static_cast<std::size_t>(n);
        m_FileOffset += static_cast<uint64_t>(n);
        m_Left -= static_cast<uint64_t>(n);
    }
    return m_End - m_At >= need;
}

// Steps over one record. The cell's text points into the chunk or buffer and is good only until
// the next call.
bool SheetData::Reader::Next(Cell &cell)
{
    if (!m_Ok)
        return false;
    const char *base = nullptr;
    std::size_t available = 0;
    // Sizes count from the start of the record, because m_At moves only once the record is
    // complete. Each call sets base anew, as Fill may have moved the bytes.
    auto need = [&](std::size_t size) {
        if (m_Data.m_Fd < 0) {
            available = m_Data.m_Buffer.size() - m_At;
            base = m_Data.m_Buffer.data() + m_At;
            return available >= size;
        }
        if (!Fill(size))
            return false;
        base = m_Chunk.data() + m_At;
        available = m_End - m_At;
        return true;
    };
    if (!need(kHeaderSize)) {
        if (available != 0)
            m_Ok = false;
        return false;
    }
    uint16_t column = 0;
    std::memcpy(&cell.row, base, sizeof cell.row);
    std::memcpy(&column, base + 4, sizeof column);
    cell.column = static_cast<uint16_t>(column & ~kTextFlag);
    if (!(column & kTextFlag)) {
        if (!need(kHeaderSize + sizeof(double)))
            return m_Ok = false;
        cell.type = Type::Number;
        std::memcpy(&cell.value, base + kHeaderSize, sizeof(double));
        cell.text = {};
        m_At += kHeaderSize + sizeof(double);
        return true;
    }
    uint32_t length = 0;
    if (!need(kHeaderSize + sizeof length))
        return m_Ok = false;
    std::memcpy(&length, base + kHeaderSize, sizeof length);
    const std::size_t size = kHeaderSize + sizeof length + length;
    if (!need(size))
        return m_Ok = false;
    cell.type = Type::Text;
    cell.value = 0.0;
    cell.text = std::string_view(base + kHeaderSize + sizeof length, length);
    m_At += size;
    return true;
}

void SheetData::Overlay(SheetData &&other)
{
    if (IsEmpty() && m_Failure.empty()) {
        // The assignment replaces the widths, so the old ones are set aside and merged back in.
        std::vector<uint32_t> widths = std::move(m_Widths);
        *this = std::move(other);
        if (m_Widths.size() < widths.size())
            m_Widths.resize(widths.size(), 0);
        for (std::size_t c = 0; c < widths.size(); ++c)
            m_Widths[c] = std::max(m_Widths[c], widths[c]);
        return;
    }
    // Merge both into one ordered set; the other's cells win where both have one.
    SheetData merged;
    // The width of a number is not stored in its record, so 0 is passed; the widths are set from
    // both sources after the merge.
    auto copy = [&merged](const Cell &cell) {
        if (cell.type == Type::Text)
            merged.AppendText(cell.row, cell.column, cell.text);
        else
            merged.AppendNumber(cell.row, cell.column, cell.value, 0);
    };
    auto less = [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    Reader mine(*this);
    Reader theirs(other);
    Cell a{};
    Cell b{};
    bool hasA = mine.Next(a);
    bool hasB = theirs.Next(b);
    while (hasA || hasB) {
        // With cells (1,1), (1,2) here and (1,2), (2,1) in the other, this takes (1,1); at (1,2)
        // neither is less, so ours is skipped and the other's copied, then (2,1) follows.
        if (!hasB || (hasA && less(a, b))) {
            copy(a);
            hasA = mine.Next(a);
        } else {
            if (hasA && !less(b, a))
                hasA = mine.Next(a);
            copy(b);
            hasB = theirs.Next(b);
        }
    }
    if (!mine.ok() || !theirs.ok())
        merged.Fail(!m_Failure.empty() ? m_Failure : !other.m_Failure.empty() ? other.m_Failure
                                                                                : "the cells could not be read back");
    // Widths only grow: a column keeps its old width even if its widest cell was replaced.
    merged.m_Widths = m_Widths;
    if (merged.m_Widths.size() < other.m_Widths.size())
        merged.m_Widths.resize(other.m_Widths.size(), 0);
    for (std::size_t c = 0; c < other.m_Widths.size(); ++c)
        merged.m_Widths[c] = std::max(merged.m_Widths[c], other.m_Widths[c]);
    *this = std::move(merged);
}

// The assignment closes the descriptor, which releases the unlinked file, and also resets the
// widths and the failure.
void SheetData::RemoveAll()
{
    *this = SheetData();
}

} // namespace excel
