#pragma once

// The cells of one in-process worksheet, held compactly until the workbook is saved: numbers as
// doubles, texts in one shared buffer, cells sorted by row then column.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

class SheetData {
public:
    enum class Type : uint8_t { Number, Text };

    struct Cell {
        /// The number, or the index of the text for a text cell.
        double value;
        uint32_t row;    ///< 1-based
        uint16_t column; ///< 1-based
        Type type;
    };

    /// Appends a number cell after all cells added so far.
    void AppendNumber(uint32_t row, uint16_t column, double value, std::size_t shownWidth);
    /// Appends a text cell after all cells added so far.
    void AppendText(uint32_t row, uint16_t column, std::string_view text);
    /// Puts @p other's cells over these: a cell at the same place is replaced.
    void Overlay(SheetData &&other);

    const std::vector<Cell> &Cells() const { return m_Cells; }
    std::string_view Text(const Cell &cell) const;
    /// Width in characters of the widest content of each column (index 0 = column 1).
    const std::vector<uint32_t> &ColumnWidths() const { return m_Widths; }
    /// Drops all cells and frees their memory.
    void RemoveAll();

private:
    void Widen(uint16_t column, std::size_t width);

    std::vector<Cell> m_Cells;
    std::string m_Texts;
    std::vector<std::size_t> m_TextStarts;
    std::vector<uint32_t> m_Widths;
};

/// Number of characters of UTF-8 @p text.
std::size_t Utf8Length(std::string_view text);

} // namespace excel
