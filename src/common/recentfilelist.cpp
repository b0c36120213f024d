#include "common/recentfilelist.h"

#include "common/appservices.h"
#include "platform/profile/profile.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

using common::App;

namespace {

bool startsWithIgnoringCase(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](unsigned char a, unsigned char b) {
               return std::tolower(a) == std::tolower(b);
           });
}

bool pathExists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

/// @p path within @p length characters: whole, or "/..." and as many of its last components
/// as fit, but never less than the file name.
std::string abbreviate(const std::string &path, int length)
{
    const size_t limit = static_cast<size_t>(std::max(length, 0));
    const size_t slash = path.rfind('/');
    if (path.size() <= limit || slash == std::string::npos)
        return path;
    const std::string ellipsis = "/...";
    if (ellipsis.size() + path.size() - slash > limit)
        return path.substr(slash + 1);
    size_t start = slash;
    while (start > 0) {
        const size_t previous = path.rfind('/', start - 1);
        if (previous == std::string::npos || previous == 0 ||
            ellipsis.size() + path.size() - previous > limit)
            break;
        start = previous;
    }
    return ellipsis + path.substr(start);
}

} // namespace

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
        std::string path = profile.getString(m_section, entryName(i), "");
        if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

void CRecentPopupFileList::WriteList(profile::Profile &profile) const
{
    for (int i = 1; i <= m_size; ++i) {
        if (i <= static_cast<int>(m_entries.size()))
            profile.setString(m_section, entryName(i), m_entries[i - 1]);
        else
            profile.remove(m_section, entryName(i));
    }
}

void CRecentPopupFileList::Add(const std::string &path)
{
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_size)
        m_entries.resize(m_size);
}

void CRecentPopupFileList::RemoveMissing()
{
    for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i) {
        const std::string &entry = m_entries[i];
        if (!startsWithIgnoringCase(entry, "<DB.") && !pathExists(entry))
            m_entries.erase(m_entries.begin() + i);
    }
}

void CRecentPopupFileList::AddToTop(const std::string &path)
{
    const int searched = std::min(static_cast<int>(m_entries.size()), m_size - 1);
    int found = -1;
    for (int i = 0; i < searched && found < 0; ++i) {
        if (startsWithIgnoringCase(m_entries[i], path))
            found = i;
    }
    if (found >= 0)
        m_entries.erase(m_entries.begin() + found);
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_size)
        m_entries.resize(m_size);
}

std::vector<std::string> CRecentPopupFileList::MenuTexts() const
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < m_entries.size() && !m_entries[i].empty(); ++i) {
        std::string text = "&" + std::to_string((static_cast<int>(i) + 1 + m_firstCommand) % 10) + " ";
        for (char c : abbreviate(m_entries[i], m_displayLength)) {
            text += c;
            if (c == '&')
                text += '&';
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

void common::AddToRecentFileList(const std::string &path)
{
    CRecentPopupFileList recent(0, "Recent File List", "File%d", 4, 30);
    profile::Profile &settings = App().Settings();
    recent.ReadList(settings);
    recent.Add(path);
    recent.WriteList(settings);
    settings.sync();
}
