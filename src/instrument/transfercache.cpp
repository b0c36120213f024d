#include "instrument/transfercache.h"

#include "common/fileops.h"
#include "common/pathutil.h"
#include "common/privatefolder.h"
#include "instrument/arrivalfolder.h"
#include "instrument/targetclaims.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace instrument {

namespace {

/// A downloaded item and what tells it from a later one under its name: a replaced file has
/// another inode or, when the file system hands the inode out again, a later change time.
struct Downloaded {
    std::string path;
    dev_t device;
    ino_t inode;
    struct timespec changed;
};

bool SameItem(const struct stat &st, const Downloaded &item)
{
    return st.st_dev == item.device && st.st_ino == item.inode && st.st_ctim.tv_sec == item.changed.tv_sec &&
           st.st_ctim.tv_nsec == item.changed.tv_nsec;
}

std::vector<Downloaded> &Remembered()
{
    static std::vector<Downloaded> items;
    return items;
}

/// Guards Remembered(): the late answer of an abandoned request is noted from its worker.
std::mutex &RememberedLock()
{
    static std::mutex lock;
    return lock;
}

/// @p path with its links resolved, when it exists; else as given.
std::string RealPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    const std::string result = real != nullptr ? real : path;
    std::free(real);
    return result;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

void RememberDownload(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    const std::lock_guard<std::mutex> guard(RememberedLock());
    std::vector<Downloaded> &items = Remembered();
    const std::string clean = WithoutTrailingSlashes(path);
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Downloaded &item) { return item.path == clean; }),
                items.end());
    items.push_back({clean, st.st_dev, st.st_ino, st.st_ctim});
}

void RemoveRememberedDownloads(const std::string &cache)
{
    // Downloads are named below the cache's real path.
    const std::string base = WithoutTrailingSlashes(RealPath(cache));
    std::vector<Downloaded> items;
    {
        const std::lock_guard<std::mutex> guard(RememberedLock());
        items = std::move(Remembered());
        Remembered().clear();
    }
    // Deepest first, so a folder's own items are handled before the folder.
    std::sort(items.begin(), items.end(),
              [](const Downloaded &a, const Downloaded &b) { return a.path > b.path; });
    // No other process claims or gives up a place meanwhile; what another running process
    // downloads into, or was handed, stays.
    PlaceRecords records(base);
    std::vector<std::string> parents;
    for (const Downloaded &item : items) {
        if (item.path == base || common::LinkFreeBelow(base, item.path) != 0 ||
            records.UsedElsewhere(item.path))
            continue;
        struct stat st {};
        if (::lstat(item.path.c_str(), &st) != 0 || !SameItem(st, item))
            continue;
        if (DeletePath(item.path, true) == 0)
            parents.push_back(GetParentFolder(item.path));
    }
    // Folders the items leave empty go too; rmdir removes only empty folders and no link.
    std::sort(parents.begin(), parents.end(), std::greater<>());
    for (std::string folder : parents)
        for (; folder.size() > base.size() && common::LinkFreeBelow(base, folder) == 0;
             folder = GetParentFolder(folder))
            if (::rmdir(folder.c_str()) != 0)
                break;
    records.ReleaseOwnClaims();
    RemoveAbandonedArrivalFolders();
    RemoveEndedArrivalFolders(base);
    ::rmdir(base.c_str());
}

void ForgetRememberedDownloads()
{
    const std::lock_guard<std::mutex> guard(RememberedLock());
    Remembered().clear();
}

} // namespace instrument
