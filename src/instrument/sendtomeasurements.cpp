#include "instrument/sendtomeasurements.h"

#include "common/fileops.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "instrument/download.h"
#include "instrument/instrumenttext.h"
#include "platform/measreader/measreader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <list>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace instrument {

namespace fs = std::filesystem;

namespace {

/// The destination folder of an entry: home/identity[/holding folder]; none when a name from
/// the instrument is no plain folder name.
std::optional<std::string> Destination(const std::string &home, const FILE_ID &entry)
{
    const std::string identity = entry.m_Text2 == kFileIdentity ? kStagingIdentity : entry.m_Text2;
    if (!IsSafeInstrumentName(identity))
        return std::nullopt;
    std::string folder = home + "/" + identity;
    if (!entry.m_Text3.empty()) {
        const std::string holding = UnescapeListText(entry.m_Text3);
        if (!IsSafeInstrumentName(holding))
            return std::nullopt;
        folder += "/" + holding;
    }
    return folder;
}

/// Creates @p folder with its missing parents; why it could not, empty when it stands.
std::string MakeFolder(const std::string &folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return error.message();
    return fs::is_directory(folder, error) ? std::string() : std::string("it is no folder");
}

/// The files and links below @p folder (links not followed), as lexically normal paths.
std::set<std::string> FilesBelow(const std::string &folder)
{
    std::set<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error))
        if (!it->is_directory(error) || it->is_symlink(error))
            files.insert(it->path().lexically_normal().string());
    return files;
}

/// Moves @p path to the trash, except the items of @p keep below it: a folder that holds one of
/// them stays with them, and its other entries go one by one.
void TrashExcept(const fs::path &path, const std::set<std::string> &keep)
{
    const std::string own = path.lexically_normal().string();
    const bool kept = keep.count(own) != 0;
    const auto below = keep.lower_bound(own + "/");
    if (!kept && (below == keep.end() || below->rfind(own + "/", 0) != 0)) {
        DeletePath(own, true);
        return;
    }
    std::error_code error;
    if (kept || fs::is_symlink(path, error) || !fs::is_directory(path, error))
        return;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    for (const fs::path &entry : entries)
        TrashExcept(entry, keep);
}

/// Renames the files below the staging folder of a Vex575 file instrument.
class Vex575Renamer {
public:
    /// @p earlier: what stood in the staging folder before this Send (kept by an earlier one).
    Vex575Renamer(std::string home, std::string staging, std::set<std::string> earlier)
        : m_home(std::move(home)), m_staging(std::move(staging)), m_earlier(std::move(earlier))
    {
    }

    /// @return the files renamed and those that went to the trash
    StoredResult Run();

private:
    /// @p path with the name markers below the measurement folder replaced by @p idText; the
    /// markers of the instrument's own name stay when @p idText is that name.
    std::string NewPath(const std::string &path, const std::string &idText) const;
    /// Copies @p path to its new name and deletes it; false (and noted) when that failed.
    bool Move(const std::string &path, const std::string &idText);
    /// The files of @p extensions below the staging folder that this Send staged (what an
    /// earlier Send kept there is the user's to move).
    std::vector<std::string> Found(const CMultiArray &extensions) const;
    void Report() const;

    std::string m_home;
    std::string m_staging;
    std::set<std::string> m_earlier;
    std::vector<std::string> m_unreadable;
    std::vector<std::string> m_notMoved;
};

std::string Vex575Renamer::NewPath(const std::string &path, const std::string &idText) const
{
    const bool keepOwnName = idText == kFileIdentity;
    const std::string lower = Lower(idText);
    std::string below = path.substr(m_home.size());
    below = ReplaceAll(below, kStagingIdentity, idText);
    below = ReplaceAll(below, "vex_575xfile", lower);
    if (!keepOwnName) {
        below = ReplaceAll(below, kFileIdentity, idText);
        below = ReplaceAll(below, "vex_575file", lower);
    }
    return m_home + below;
}

bool Vex575Renamer::Move(const std::string &path, const std::string &idText)
{
    // The staged file goes only once its copy stands complete: a replacement the user declined
    // (two measurements that take one name) keeps it in the staging folder.
    const std::string newPath = NewPath(path, idText);
    std::error_code error;
    if (CopyPath(path, newPath, false) == 0 && common::IsCompleteCopy(path, newPath) &&
        fs::remove(path, error))
        return true;
    m_notMoved.push_back(path);
    return false;
}

std::vector<std::string> Vex575Renamer::Found(const CMultiArray &extensions) const
{
    const CMultiArray found = FindFilesByExtensions(m_staging, extensions);
    std::vector<std::string> paths;
    for (int i = 0; i < found.GetSize(); ++i) {
        std::string path = UnescapeListText(found.GetAt(i).GetValue());
        if (m_earlier.count(fs::path(path).lexically_normal().string()) == 0)
            paths.push_back(std::move(path));
    }
    return paths;
}

StoredResult Vex575Renamer::Run()
{
    StoredResult result;
    std::string idText;
    bool anyRead = false;
    for (const std::string &path : Found(CMultiArray("vbf"))) {
        uint32_t number = 0, second = 0;
        try {
            FileInterface_T reader(path, nullptr, false);
            reader.GetUniqueInstrumentId(number, second);
        } catch (int) {
            // Kept under the instrument's own name rather than lost with the staging folder; the
            // user is told where it is now.
            const bool moved = Move(path, kFileIdentity);
            result.renamed += moved ? 1 : 0;
            m_unreadable.push_back(moved ? NewPath(path, kFileIdentity) : path);
            continue;
        }
        char text[32];
        std::snprintf(text, sizeof text, "VEX575_%" PRIu32, number);
        idText = number > 0 ? text : kFileIdentity;
        anyRead = true;
        result.renamed += Move(path, idText) ? 1 : 0;
    }
    if (anyRead)
        for (const std::string &path : Found(CMultiArray("wav,dat")))
            result.renamed += Move(path, idText) ? 1 : 0;

    // What this Send staged goes; what it left behind, and what an earlier Send kept there,
    // stays until the user moves it.
    std::set<std::string> keep = m_earlier;
    for (const std::string &path : m_notMoved)
        keep.insert(fs::path(path).lexically_normal().string());
    const std::string whole = m_home + "/" + kStagingIdentity;
    std::error_code error;
    if (fs::exists(fs::symlink_status(whole, error))) {
        for (const std::string &file : FilesBelow(whole))
            result.trashed += keep.count(file) == 0 ? 1 : 0;
        TrashExcept(whole, keep);
    }
    Report();
    return result;
}

void Vex575Renamer::Report() const
{
    std::string text;
    if (!m_unreadable.empty()) {
        text = "These measurement files could not be read; they keep the instrument's file names:";
        for (const std::string &path : m_unreadable)
            text += "\n" + path;
    }
    if (!m_notMoved.empty()) {
        text += std::string(text.empty() ? "" : "\n\n") +
                "These files could not be renamed and were left in " + m_staging + ":";
        for (const std::string &path : m_notMoved)
            text += "\n" + path;
    }
    if (!text.empty())
        ShowMessage(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

StoredResult StoreInMeasurementFolder(const FileIdList &copyList, const std::string &home, bool dropCache)
{
    StoredResult result;
    std::string previous;
    std::optional<std::string> destination;
    std::string destinationProblem;
    std::list<std::string> sources;
    bool newList = true;
    for (const FILE_ID &entry : copyList) {
        destination = Destination(home, entry);
        if (!destination)
            continue;
        destinationProblem = MakeFolder(*destination);
        if (!entry.m_Path.empty() && entry.m_Path != previous)
            AddToCopyList(sources, UnescapeListText(entry.m_Path), &newList);
        previous = entry.m_Path;
    }
    // Everything goes into the last entry's folder, as the download gathered it. A download
    // leaves the transfer folder only once its copy stands complete in the measurement folder.
    std::vector<std::string> stored;
    if (!copyList.empty() && !copyList.back().m_Text2.empty() && destination && !newList &&
        !destinationProblem.empty()) {
        ShowMessage("The folder " + *destination + " could not be made: " + destinationProblem,
                    MB_OK | MB_ICONEXCLAMATION);
    } else if (!copyList.empty() && !copyList.back().m_Text2.empty() && destination && !newList) {
        const bool staged = destination->find(kStagingIdentity, home.size()) != std::string::npos;
        const std::set<std::string> earlier =
            staged ? FilesBelow(home + "/" + kStagingIdentity) : std::set<std::string>();
        const bool pasted = PasteCopyList(sources, *destination, false) == 0;
        for (const std::string &source : sources)
            if (common::IsCompleteCopy(source, common::JoinPath(*destination, GetFileName(source))))
                stored.push_back(source);
        // A failed copy was reported by the copy itself; what it left is not renamed or trashed.
        if (pasted && staged)
            result = Vex575Renamer(home, *destination, earlier).Run();
    }
    if (!dropCache)
        return result;
    std::vector<std::string> kept;
    for (const FILE_ID &entry : copyList) {
        if (entry.m_Path.empty())
            continue;
        const std::string path = UnescapeListText(entry.m_Path);
        if (std::find(stored.begin(), stored.end(), path) != stored.end())
            DeletePath(path, true);
        else if (std::find(kept.begin(), kept.end(), path) == kept.end())
            kept.push_back(path);
    }
    if (kept.empty())
        return result;
    std::string text = "These downloads were not stored in " + (destination ? *destination : home) +
                       " and stay in the transfer folder:";
    for (const std::string &path : kept)
        text += "\n" + path;
    ShowMessage(text, MB_OK | MB_ICONEXCLAMATION);
    return result;
}

} // namespace instrument
