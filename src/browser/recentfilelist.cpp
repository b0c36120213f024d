/*
 * Keeps a bounded list of paths in numbered settings entries. Changes happen in memory only, so a
 * caller reads, adds and then writes; writing without reading first would replace the stored list
 * with whatever the object holds.
 */
#include "recentfilelist.h"

#include "common/appservices.h"
#include "platform/profile/profile.h"

#include <algorithm>

RecentFileList::RecentFileList(std::string section, std::string entryName, int size)
    : m_section(std::move(section)), m_entryName(std::move(entryName)), m_size(size)
{
}

void RecentFileList::Read(const profile::Profile &profile)
{
    m_entries.clear();
    // Empty or absent numbers are skipped, so a gap closes up: with only File1 and File3 stored,
    // File3's path becomes the second entry.
    for (int i = 1; i <= m_size; ++i) {
        std::string path = profile.getString(m_section, m_entryName + std::to_string(i), "");
        if (!path.empty())
            m_entries.push_back(path);
    }
}

void RecentFileList::Write(profile::Profile &profile) const
{
    for (int i = 1; i <= m_size; ++i) {
        const std::string key = m_entryName + std::to_string(i);
        if (i <= static_cast<int>(m_entries.size()))
            profile.setString(m_section, key, m_entries[i - 1]);
        else
            profile.remove(m_section, key);
    }
    profile.sync();
}

void RecentFileList::Add(const std::string &path)
{
    // Erasing before inserting keeps a path from being listed twice. With size 4, a fifth distinct
    // path drops the last one.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_size)
        m_entries.resize(m_size);
}

void AddToRecentFileList(const std::string &path)
{
    RecentFileList recent("Recent File List", "File", 4);
    profile::Profile &settings = App().Settings();
    recent.Read(settings);
    recent.Add(path);
    recent.Write(settings);
}
