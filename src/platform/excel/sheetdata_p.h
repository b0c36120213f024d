#pragma once

// The cells of one in-process worksheet until the workbook is saved. They are kept in order of
// arrival (by row, then column, as an import delivers them) in a temporary file of $TMPDIR
// behind a small buffer, so the memory a workbook takes does not grow with its cells; the
// column widths stay in memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

class SheetData {
public:
    enum class Type : uint8_t { Number, Text };

    struct Cell {
        uint32_t row;    ///< 1-based
        uint16_t column; ///< 1-based
        Type type;
        double value;          ///< the number of a number cell
        std::string_view text; ///< the text of a text cell, valid during the visit
    };

    SheetData() = default;
    ~SheetData();
    SheetData(SheetData &&other) noexcept;
    SheetData &operator=(SheetData &&other) noexcept;
    SheetData(const SheetData &) = delete;
    SheetData &operator=(const SheetData &) = delete;

    /// Appends a number cell; cells are appended by row, then column.
    void AppendNumber(uint32_t row, uint16_t column, double value, std::size_t shownWidth);
    /// Appends a text cell; cells are appended by row, then column.
    void AppendText(uint32_t row, uint16_t column, std::string_view text);
    /// Puts @p other's cells over these: a cell at the same place is replaced.
    void Overlay(SheetData &&other);

    /// Calls @p visit(const Cell &) for every cell, by row, then column.
    ///
    /// @return false when the cells could not be read back (nothing more is visited)
    template <class F> bool ForEachCell(F &&visit) const
    {
        Reader reader(*this);
        Cell cell{};
        while (reader.Next(cell))
            visit(cell);
        return reader.ok();
    }
    /// Width in characters of the widest content of each column (index 0 = column 1).
    const std::vector<uint32_t> &ColumnWidths() const { return m_Widths; }
    bool IsEmpty() const { return m_Count == 0; }
    /// Number of cells.
    uint64_t Count() const { return m_Count; }
    /// Why cells were lost (the temporary file could not be made or written); empty when none.
    const std::string &Failure() const { return m_Failure; }
    /// Drops all cells and frees their memory and their file.
    void RemoveAll();

private:
    /// Reads the cells back in order.
    class Reader {
    public:
        explicit Reader(const SheetData &data);
        bool Next(Cell &cell);
        bool ok() const { return m_Ok; }

    private:
        bool Fill(std::size_t need);

        const SheetData &m_Data;
        std::vector<char> m_Chunk;
        std::size_t m_At = 0;
        std::size_t m_End = 0;
        uint64_t m_FileOffset = 0;
        uint64_t m_Left;
        bool m_Ok = true;
    };

    void Append(const char *record, std::size_t size);
    void Flush() const;
    void Widen(uint16_t column, std::size_t width);
    void Fail(const std::string &why) const;

    /// The temporary file (already unlinked), or -1 while every record is in the buffer.
    mutable int m_Fd = -1;
    /// Records not yet written to the file.
    mutable std::string m_Buffer;
    /// Bytes written to the file.
    mutable uint64_t m_Written = 0;
    uint64_t m_Count = 0;
    std::vector<uint32_t> m_Widths;
    mutable std::string m_Failure;
};

/// Number of characters of UTF-8 @p text.
std::size_t Utf8Length(std::string_view text);

} // namespace excel
