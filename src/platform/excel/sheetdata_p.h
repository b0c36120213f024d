#pragma once

// The cells of one in-process worksheet, held compactly until the workbook is saved: ten bytes
// per cell (the number, or the index of a text in one shared buffer, and the column with a text
// flag), stored in blocks so growing never copies the whole sheet, and a small index of where
// each row's cells begin.

#include <cstdint>
#include <deque>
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
        /// The number, or the index of the text for a text cell.
        double value;
    };

    /// Appends a number cell; cells are appended by row, then column.
    void AppendNumber(uint32_t row, uint16_t column, double value, std::size_t shownWidth);
    /// Appends a text cell; cells are appended by row, then column.
    void AppendText(uint32_t row, uint16_t column, std::string_view text);
    /// Puts @p other's cells over these: a cell at the same place is replaced.
    void Overlay(SheetData &&other);

    /// Calls @p visit(const Cell &) for every cell, by row, then column.
    template <class F> void ForEachCell(F &&visit) const
    {
        for (std::size_t r = 0; r < m_Rows.size(); ++r) {
            const std::size_t end = r + 1 < m_Rows.size() ? m_Rows[r + 1].first : m_Values.size();
            for (std::size_t i = m_Rows[r].first; i < end; ++i)
                visit(CellAt(m_Rows[r].row, i));
        }
    }
    std::string_view Text(const Cell &cell) const;
    /// Width in characters of the widest content of each column (index 0 = column 1).
    const std::vector<uint32_t> &ColumnWidths() const { return m_Widths; }
    bool IsEmpty() const { return m_Values.empty(); }
    /// Drops all cells and frees their memory.
    void RemoveAll();

private:
    static constexpr uint16_t kTextFlag = 0x8000;

    struct RowStart {
        uint32_t row;
        std::size_t first;
    };

    void Append(uint32_t row, uint16_t column, double value, bool isText);
    Cell CellAt(uint32_t row, std::size_t index) const;
    void Widen(uint16_t column, std::size_t width);

    std::deque<double> m_Values;
    std::deque<uint16_t> m_Columns;
    std::vector<RowStart> m_Rows;
    std::string m_Texts;
    std::vector<std::size_t> m_TextStarts;
    std::vector<uint32_t> m_Widths;
};

/// Number of characters of UTF-8 @p text.
std::size_t Utf8Length(std::string_view text);

} // namespace excel
