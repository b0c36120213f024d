#pragma once

// A recent-file list kept in the settings file: the most recent entry first, at most a fixed
// number of full paths, stored as numbered entries of one section.
//
// @code
//   RecentFileList recent("Recent File List", "File", 4);
//   recent.Read(App().Settings());
//   recent.Add("/home/u/site.vxr");
//   recent.Write(App().Settings());
// @endcode

#include <string>
#include <vector>

namespace profile {
class Profile;
}

class RecentFileList {
public:
    /// @param section    settings section of the list
    /// @param entryName  entry names are this text followed by 1, 2, ...
    /// @param size       most entries kept
    RecentFileList(std::string section, std::string entryName, int size);

    /// Replaces the entries by those stored in @p profile.
    void Read(const profile::Profile &profile);
    /// Stores the entries in @p profile (unused numbers are removed).
    void Write(profile::Profile &profile) const;
    /// Puts @p path first (moving it up when it is already listed, compared exactly).
    void Add(const std::string &path);
    const std::vector<std::string> &Entries() const { return m_entries; }

private:
    std::string m_section;
    std::string m_entryName;
    int m_size;
    std::vector<std::string> m_entries;
};

/// Adds @p path to the program's list of recently opened and saved connection templates
/// ("Recent File List", "File1".."File4" in the settings file).
void AddToRecentFileList(const std::string &path);
