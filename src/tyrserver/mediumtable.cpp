#include "mediumtable.h"

#include <cctype>

namespace tyrserver {

int MediumTable::AddMeasDir(int medium, const std::string &folder)
{
    switch (medium) {
    case 0:
        m_counts[0] = 1;
        m_dirs[0] = folder;
        return 1;
    case 1:
        if (m_counts[1] >= 4)
            return -1;
        ++m_counts[1];
        m_dirs[static_cast<size_t>(m_counts[1])] = folder;
        return m_counts[1];
    case 2:
        m_counts[2] = 1;
        m_dirs[5] = folder;
        return 1;
    case 3:
        if (m_counts[3] < 4)
            ++m_counts[3];
        m_dirs[static_cast<size_t>(5 + m_counts[3])] = folder;
        return m_counts[3];
    default:
        return -1;
    }
}

std::string MediumTable::GetMeasDir(int i, int medium) const
{
    static constexpr int kFirstSlot[4] = {0, 1, 5, 6};
    static constexpr int kSlots[4] = {1, 4, 1, 4};
    if (medium < 0 || medium > 3 || i < 0 || i >= kSlots[medium])
        return std::string();
    return m_dirs[static_cast<size_t>(kFirstSlot[medium] + i)];
}

int MediumTable::Count(int medium) const
{
    return medium >= 0 && medium <= 3 ? m_counts[static_cast<size_t>(medium)] : 0;
}

std::string MeasPartitionLetters(const std::string &text)
{
    if (text.empty())
        return std::string();
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (first < 'A' || first > 'Z')
        return std::string();
    std::string letters;
    for (char c = first; c <= 'Z' && letters.size() < 4; ++c)
        letters += c;
    return letters;
}

} // namespace tyrserver
