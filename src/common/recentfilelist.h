#pragma once

// CRecentPopupFileList: a most-recently-used list of file paths kept in the settings file, for
// the recent report templates and the recent connection templates ("Recent File List", which
// AddToRecentFileList extends when a template is opened or saved).
//
// @code
//   CRecentPopupFileList list(0, "Settings/Recent templates list", "Template%d", 4, 30);
//   list.ReadList(common::App().Settings());
//   list.RemoveMissing();                // drops entries whose files are gone
//   list.AddToTop("/home/u/Templates/a.xltx");
//   list.WriteList(common::App().Settings());
// @endcode

#include <string>
#include <vector>

namespace profile {
class Profile;
}

class CRecentPopupFileList {
public:
    /// @param firstCommand   command index of the first entry in a menu
    /// @param section        settings group of the entries
    /// @param entryFormat    entry name with "%d" for the numbers 1 .. @p size
    /// @param size           most entries kept
    /// @param displayLength  most characters of an entry shown in a menu
    CRecentPopupFileList(int firstCommand, std::string section, std::string entryFormat, int size,
                         int displayLength);

    /// Replaces the entries with the stored ones (each path once, in the stored order).
    void ReadList(const profile::Profile &profile);
    /// Removes, from the last entry to the first, every entry under which no file or folder
    /// exists; entries beginning with "<DB." (any case) name no file and stay.
    void RemoveMissing();
    /// Stores the entries under their numbers and removes the numbers above them.
    void WriteList(profile::Profile &profile) const;
    /// Puts @p path first (once); the oldest entry drops off a full list.
    void Add(const std::string &path);
    /// Puts @p path first, unchanged. The first of entries 0 .. size-2 that begins with
    /// @p path (any case) is dropped; without one, the last entry of a full list drops off.
    void AddToTop(const std::string &path);
    /// The menu text of each entry, most recent first: "&n " with n = (index + 1 + first
    /// number) modulo 10, then the entry shortened to the display length (at least its file
    /// name), every "&" doubled so it shows as itself.
    std::vector<std::string> MenuTexts() const;

    const std::vector<std::string> &Entries() const { return m_entries; }

private:
    std::string entryName(int number) const;

    int m_firstCommand;
    std::string m_section;
    std::string m_entryFormat;
    int m_size;
    int m_displayLength;
    std::vector<std::string> m_entries;
};

// Our own helpers beside the system's names above.
namespace common {

/// Adds @p path to the program's list of recently opened and saved connection templates
/// ("Recent File List", "File1".."File4" in the settings file) and writes the file at once.
void AddToRecentFileList(const std::string &path);

} // namespace common
