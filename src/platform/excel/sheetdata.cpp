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

void SheetData::AppendNumber(uint32_t row, uint16_t column, double value, std::size_t shownWidth)
{
    m_Cells.push_back({value, row, column, Type::Number});
    Widen(column, shownWidth);
}

void SheetData::AppendText(uint32_t row, uint16_t column, std::string_view text)
{
    m_Cells.push_back({static_cast<double>(m_TextStarts.size()), row, column, Type::Text});
    m_TextStarts.push_back(m_Texts.size());
    m_Texts.append(text);
    Widen(column, Utf8Length(text));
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
    if (m_Cells.empty()) {
        *this = std::move(other);
        return;
    }
    // Rebuild both into one sorted set; the other's cells win where both have one.
    SheetData merged;
    auto less = [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    auto copy = [&merged](const SheetData &from, const Cell &cell) {
        if (cell.type == Type::Text)
            merged.AppendText(cell.row, cell.column, from.Text(cell));
        else
            merged.m_Cells.push_back(cell);
    };
    std::size_t i = 0, j = 0;
    while (i < m_Cells.size() || j < other.m_Cells.size()) {
        if (j == other.m_Cells.size() || (i < m_Cells.size() && less(m_Cells[i], other.m_Cells[j]))) {
            copy(*this, m_Cells[i++]);
        } else {
            if (i < m_Cells.size() && !less(other.m_Cells[j], m_Cells[i]))
                ++i;
            copy(other, other.m_Cells[j++]);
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
