/*
 * Keeps a list of paths, the last added first, and stores it in numbered entries of one profile
 * section. Add changes memory only; WriteList makes the change last.
 */
#include "recentfilelist.h"

#include "common/fileops.h"
#include "platform/profile/profile.h"

#include <algorithm>

CRecentPopupFileList::CRecentPopupFileList(int firstCommand, std::string section, std::string entryFormat,
                                           int size, int displayLength)
    : m_firstCommand(firstCommand), m_section(std::move(section)), m_entryFormat(std::move(entryFormat)),
      m_size(size), m_displayLength(displayLength)
{
}

std::string CRecentPopupFileList::entryName(int number) const
{
    std::string name = m_entryFormat;
    size_t at = name.find("%d");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(number));
    return name;
}

void CRecentPopupFileList::ReadList(const profile::Profile &profile)
{
    m_entries.clear();
    for (int i = 1; i <= m_size; ++i) {
        // Empty, missing and repeated paths are skipped, so later entries move up.
        std::string path = profile.getString(m_section, entryName(i), "");
        if (!path.empty() && FileExists(path) &&
            std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

void CRecentPopupFileList::WriteList(profile::Profile &profile) const
{
    // Covers all m_size numbers to clear leftovers of a longer list: with two paths and size 4,
    // entries 3 and 4 are removed.
    for (int i = 1; i <= m_size; ++i) {
        if (i <= static_cast<int>(m_entries.size()))
            profile.setString(m_section, entryName(i), m_entries[i - 1]);
        else
            profile.remove(m_section, entryName(i));
    }
}

void CRecentPopupFileList::Add(const std::string &path)
{
    // Erasing first moves a known path to the front instead of listing it twice.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_size)
        m_entries.resize(m_size);
}
