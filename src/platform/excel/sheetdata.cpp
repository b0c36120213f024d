#include "sheetdata_p.h"

#include <algorithm>

namespace excel {

std::size_t Utf8Length(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

void SheetData::Widen(uint16_t column, std::size_t width)
{
    if (m_Widths.size() < column)
        m_Widths.resize(column, 0);
    uint32_t &w = m_Widths[column - 1];
    w = std::max<uint32_t>(w, static_cast<uint32_t>(std::min<std::size_t>(width, UINT32_MAX)));
}

void SheetData::Append(uint32_t row, uint16_t column, double value, bool isText)
{
    if (m_Rows.empty() || m_Rows.back().row != row)
        m_Rows.push_back({row, m_Values.size()});
    m_Values.push_back(value);
    m_Columns.push_back(static_cast<uint16_t>(column | (isText ? kTextFlag : 0)));
}

void SheetData::AppendNumber(uint32_t row, uint16_t column, double value, std::size_t shownWidth)
{
    Append(row, column, value, false);
    Widen(column, shownWidth);
}

void SheetData::AppendText(uint32_t row, uint16_t column, std::string_view text)
{
    Append(row, column, static_cast<double>(m_TextStarts.size()), true);
    m_TextStarts.push_back(m_Texts.size());
    m_Texts.append(text);
    Widen(column, Utf8Length(text));
}

SheetData::Cell SheetData::CellAt(uint32_t row, std::size_t index) const
{
    const uint16_t column = m_Columns[index];
    return {row, static_cast<uint16_t>(column & ~kTextFlag), (column & kTextFlag) ? Type::Text : Type::Number,
            m_Values[index]};
}

std::string_view SheetData::Text(const Cell &cell) const
{
    const auto index = static_cast<std::size_t>(cell.value);
    const std::size_t start = m_TextStarts[index];
    const std::size_t end = index + 1 < m_TextStarts.size() ? m_TextStarts[index + 1] : m_Texts.size();
    return std::string_view(m_Texts).substr(start, end - start);
}

void SheetData::Overlay(SheetData &&other)
{
    if (IsEmpty()) {
        std::vector<uint32_t> widths = std::move(m_Widths);
        *this = std::move(other);
        if (m_Widths.size() < widths.size())
            m_Widths.resize(widths.size(), 0);
        for (std::size_t c = 0; c < widths.size(); ++c)
            m_Widths[c] = std::max(m_Widths[c], widths[c]);
        return;
    }
    // Rebuild both into one ordered set; the other's cells win where both have one.
    std::vector<Cell> mine;
    std::vector<Cell> theirs;
    ForEachCell([&](const Cell &c) { mine.push_back(c); });
    other.ForEachCell([&](const Cell &c) { theirs.push_back(c); });
    auto less = [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    SheetData merged;
    auto copy = [&merged](const SheetData &from, const Cell &cell) {
        if (cell.type == Type::Text)
            merged.AppendText(cell.row, cell.column, from.Text(cell));
        else
            merged.Append(cell.row, cell.column, cell.value, false);
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < mine.size() || j < theirs.size()) {
        if (j == theirs.size() || (i < mine.size() && less(mine[i], theirs[j]))) {
            copy(*this, mine[i++]);
        } else {
            if (i < mine.size() && !less(theirs[j], mine[i]))
                ++i;
            copy(other, theirs[j++]);
        }
    }
    merged.m_Widths = m_Widths;
    if (merged.m_Widths.size() < other.m_Widths.size())
        merged.m_Widths.resize(other.m_Widths.size(), 0);
    for (std::size_t c = 0; c < other.m_Widths.size(); ++c)
        merged.m_Widths[c] = std::max(merged.m_Widths[c], other.m_Widths[c]);
    *this = std::move(merged);
}

void SheetData::RemoveAll()
{
    *this = SheetData();
}

} // namespace excel
