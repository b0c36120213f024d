#include "pcdeletion.h"

#include "browser/models/pclisting.h"
#include "common/appservices.h"
#include "common/displaytext.h"
#include "common/fileops.h"
#include "common/messages.h"
#include "common/pathutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

using common::App;
using common::DisplayText;
using common::JoinPath;

namespace browser {

namespace {

/// True when @p name is a companion of the file whose name without extension is @p base: a file
/// beside it named base + "." or base + "_" + more, which is no measurement file itself.
bool isCompanion(const std::string &name, const std::string &base)
{
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0)
        return false;
    if (name[base.size()] != '.' && name[base.size()] != '_')
        return false;
    return !IsMeasurementFileClass(GetFileClass(GetExtension(name)));
}

/// The companions of the files @p files, found before anything goes, so that the question can
/// name them; in path order. Each folder is read once.
std::vector<PcDeletion::Companion> findCompanions(const std::vector<std::string> &files)
{
    std::map<std::string, std::map<std::string, std::string>> ownersByFolder; // folder -> base -> file
    for (const std::string &path : files) {
        const std::string name = GetFileName(path);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot != 0)
            ownersByFolder[GetParentFolder(path)].emplace(name.substr(0, dot), path);
    }
    std::vector<PcDeletion::Companion> found;
    for (const auto &[folder, owners] : ownersByFolder) {
        std::vector<std::pair<std::string, std::string>> candidates; // name, owner
        // Measurements that stay beside the deleted ones keep their own companions (M1_2.wav
        // stays with M1_2.vbf when M1.vbf goes).
        std::set<std::string> standing;
        if (DIR *dir = ::opendir(folder.c_str())) {
            const int fd = ::dirfd(dir);
            while (const dirent *entry = ::readdir(dir)) {
                struct stat st {};
                if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                    continue;
                const std::string name = entry->d_name;
                const size_t dot = name.rfind('.');
                const bool goes = std::find(files.begin(), files.end(), JoinPath(folder, name)) != files.end();
                if (!goes && dot != std::string::npos && dot != 0 &&
                    IsMeasurementFileClass(GetFileClass(GetExtension(name))))
                    standing.insert(name.substr(0, dot));
                const auto owner = std::find_if(owners.begin(), owners.end(), [&name](const auto &baseAndFile) {
                    return isCompanion(name, baseAndFile.first);
                });
                if (owner != owners.end())
                    candidates.emplace_back(name, owner->second);
            }
            ::closedir(dir);
        }
        for (const auto &[name, owner] : candidates) {
            // An init-capture: clang 14 refuses a lambda that captures a structured binding.
            if (std::none_of(standing.begin(), standing.end(), [&candidate = name](const std::string &base) {
                    return isCompanion(candidate, base);
                }))
                found.push_back({owner, JoinPath(folder, name)});
        }
        if (App().OptionDeleteWav()) {
            for (const auto &[base, owner] : owners) {
                const std::string recordings = JoinPath(folder, "Recordings_" + base);
                if (::IsDirectory(recordings))
                    found.push_back({owner, recordings, true});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const PcDeletion::Companion &a, const PcDeletion::Companion &b) { return a.path < b.path; });
    return found;
}

/// The question before PC entries go: each entry that goes, the companions with the file they
/// belong to, and where they go (the trash).
std::string deleteQuestion(const std::vector<std::string> &selected, const std::vector<std::string> &folders,
                           const std::vector<PcDeletion::Companion> &companions)
{
    // A box must fit on the screen; beyond this many lines the rest is counted.
    constexpr std::size_t kMaxLines = 40;
    std::vector<std::string> lines;
    for (const std::string &path : selected) {
        const bool isFolder = std::find(folders.begin(), folders.end(), path) != folders.end();
        lines.push_back(DisplayText(GetFileName(path)) + (isFolder ? "/" : ""));
    }
    for (const PcDeletion::Companion &companion : companions)
        lines.push_back(DisplayText(GetFileName(companion.path)) + (companion.isFolder ? "/" : "") + "   (with " +
                        DisplayText(GetFileName(companion.owner)) + ")");
    const std::size_t count = lines.size();
    std::string text = count == 1 ? "Move this item to the trash?\n"
                                   : "Move these " + std::to_string(count) + " items to the trash?\n";
    text += "Folder: " + DisplayText(GetParentFolder(selected.front())) + "\n";
    for (std::size_t i = 0; i < count && i < kMaxLines; ++i)
        text += "\n" + lines[i];
    if (count > kMaxLines)
        text += "\n... and " + std::to_string(count - kMaxLines) + " more";
    return text;
}

} // namespace

PcDeletion::PcDeletion(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths) {
        struct stat st {};
        const bool isFolder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        m_selected.push_back(path);
        (isFolder ? m_folders : m_files).push_back(path);
    }
    m_companions = findCompanions(m_files);
    // A companion the user selected too goes as one of the entries.
    m_companions.erase(std::remove_if(m_companions.begin(), m_companions.end(),
                                      [this](const Companion &c) {
                                          return std::find(m_selected.begin(), m_selected.end(), c.path) !=
                                                 m_selected.end();
                                      }),
                       m_companions.end());
}

std::string PcDeletion::Question() const
{
    return m_selected.empty() ? std::string() : deleteQuestion(m_selected, m_folders, m_companions);
}

bool PcDeletion::Ask() const
{
    return !m_selected.empty() && ShowMessage(Question(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void PcDeletion::Run() const
{
    std::set<std::string> deletedFiles;
    for (const std::string &path : m_selected) {
        if (DeletePath(path, false) == 0 && std::find(m_files.begin(), m_files.end(), path) != m_files.end())
            deletedFiles.insert(path);
    }
    // Companions go, silently, only once their files have gone.
    for (const Companion &companion : m_companions) {
        if (deletedFiles.count(companion.owner) != 0)
            DeletePath(companion.path, true);
    }
}

} // namespace browser
