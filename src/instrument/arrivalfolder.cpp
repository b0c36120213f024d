#include "instrument/arrivalfolder.h"
#include "common/privatefolder.h"
#include "common/uniquefd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace instrument {

namespace fs = std::filesystem;

namespace {

using Fd = common::UniqueFd;

/// How a folder on the way is opened: for looking names up and making entries, never through
/// a link.
constexpr int kLevelFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
/// The deepest folder nesting moved.
constexpr int kMaxDepth = 256;

std::mutex &AbandonedLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string> &Abandoned()
{
    static std::vector<std::string> folders;
    return folders;
}

/// Why the folder @p name in @p dir (shown as @p shown) could not be opened.
std::string CannotWrite(int dir, const std::string &name, const std::string &shown, int error)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return "Cannot write to " + shown + ": it is a symbolic link";
    return "Cannot write to " + shown + ": " + std::strerror(error);
}

/// Opens the folder @p name in @p dir, making it when missing; -1 with @p problem set.
int OpenLevel(int dir, const std::string &name, const std::string &shown, std::string &problem)
{
    int fd = ::openat(dir, name.c_str(), kLevelFlags);
    if (fd < 0 && errno == ENOENT && (::mkdirat(dir, name.c_str(), 0777) == 0 || errno == EEXIST))
        fd = ::openat(dir, name.c_str(), kLevelFlags);
    if (fd < 0)
        problem = CannotWrite(dir, name, shown, errno);
    return fd;
}

/// Moves the entries of folder @p from into folder @p to (shown as @p shown).
bool MoveEntries(int from, int to, const std::string &shown, bool overwrite, int depth, std::string &problem)
{
    if (depth > kMaxDepth) {
        problem = "Cannot write to " + shown + ": " + std::strerror(ELOOP);
        return false;
    }
    for (const std::string &name : common::EntryNames(from)) {
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string path = shown + "/" + name;
        if (S_ISDIR(st.st_mode)) {
            const Fd source(::openat(from, name.c_str(), kLevelFlags));
            const Fd into(OpenLevel(to, name, path, problem));
            if (!into || !source ||
                !MoveEntries(source.get(), into.get(), path, overwrite, depth + 1, problem)) {
                if (problem.empty())
                    problem = "Cannot copy to " + path + ": " + std::strerror(errno);
                return false;
            }
            continue;
        }
        // The instrument writes files and folders only.
        if (!S_ISREG(st.st_mode))
            continue;
        struct stat there {};
        if (!overwrite && ::fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(there.st_mode))
            continue; // the earlier download is kept
        if (::renameat(from, name.c_str(), to, name.c_str()) != 0) {
            problem = "Cannot copy to " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace

std::string MakeArrivalFolder(const std::string &transfer, std::string &problem)
{
    std::string folder = transfer + "/.vexhaul-arriving-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        problem = "Cannot make a folder in " + transfer + ": " + std::strerror(errno);
        return std::string();
    }
    return folder;
}

std::string SettleArrivals(const std::string &transfer, const std::string &arrival, const std::string &target,
                           bool overwrite)
{
    std::string problem;
    const Fd from(::open(arrival.c_str(), kLevelFlags));
    if (from && !common::EntryNames(from.get()).empty()) {
        const bool below = target.size() > transfer.size() &&
                           target.compare(0, transfer.size(), transfer) == 0 &&
                           target[transfer.size()] == '/';
        int to = ::open(transfer.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (to < 0)
            problem = "Cannot write to " + transfer + ": " + std::strerror(errno);
        std::string shown = transfer;
        for (size_t start = transfer.size() + 1; to >= 0 && below && start < target.size();) {
            size_t end = target.find('/', start);
            if (end == std::string::npos)
                end = target.size();
            const std::string name = target.substr(start, end - start);
            start = end + 1;
            if (name.empty())
                continue;
            shown += "/" + name;
            const int next = OpenLevel(to, name, shown, problem);
            ::close(to);
            to = next;
        }
        const Fd into(to);
        if (into && (below || target == transfer))
            MoveEntries(from.get(), into.get(), target, overwrite, 0, problem);
        else if (problem.empty())
            problem = "Cannot write to " + target + ": it is outside " + transfer;
    }
    RemoveArrivalFolder(arrival);
    return problem;
}

void RemoveArrivalFolder(const std::string &arrival)
{
    std::error_code ignored;
    fs::remove_all(arrival, ignored);
}

void AbandonArrivalFolder(const std::string &arrival)
{
    const std::lock_guard<std::mutex> guard(AbandonedLock());
    Abandoned().push_back(arrival);
}

void ArrivalFolderDone(const std::string &arrival)
{
    RemoveArrivalFolder(arrival);
    const std::lock_guard<std::mutex> guard(AbandonedLock());
    std::vector<std::string> &folders = Abandoned();
    folders.erase(std::remove(folders.begin(), folders.end(), arrival), folders.end());
}

void RemoveAbandonedArrivalFolders()
{
    std::vector<std::string> folders;
    {
        const std::lock_guard<std::mutex> guard(AbandonedLock());
        folders.swap(Abandoned());
    }
    for (const std::string &folder : folders)
        RemoveArrivalFolder(folder);
}

} // namespace instrument
