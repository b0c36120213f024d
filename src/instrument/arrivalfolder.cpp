#include "instrument/arrivalfolder.h"
#include "common/privatefolder.h"
#include "instrument/holderlock.h"
#include "platform/pathwalk/pathwalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace instrument {

namespace fs = std::filesystem;

namespace {

using Fd = pathwalk::UniqueFd;

/// How a folder on the way is opened: for looking names up and making entries, never through
/// a link.
constexpr int kLevelFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
/// The deepest folder nesting moved.
constexpr int kMaxDepth = 256;

/// The prefix of every arrival folder's name.
const char *const kArrivalPrefix = ".vexhaul-arriving-";

// The three below are never destroyed: a download's worker that was given up may still end
// (and let go of its arrival folder) while the process exits and runs its destructors. The
// kernel closes the held folders at the exit.
std::mutex &AbandonedLock()
{
    static auto *lock = new std::mutex;
    return *lock;
}

/// This process's arrival folders, each open and locked (holderlock.h) until it is removed, so
/// that a clean-up of any process leaves it alone while this process runs. Guarded by
/// AbandonedLock().
std::map<std::string, std::unique_ptr<Fd>> &Held()
{
    static auto *folders = new std::map<std::string, std::unique_ptr<Fd>>;
    return *folders;
}

std::vector<std::string> &Abandoned()
{
    static auto *folders = new std::vector<std::string>;
    return *folders;
}

/// Why the folder @p name in @p dir (shown as @p shown) could not be opened.
std::string CannotWrite(int dir, const std::string &name, const std::string &shown, int error)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return "Cannot write to " + shown + ": it is a symbolic link";
    return "Cannot write to " + shown + ": " + std::strerror(error);
}

/// How the folders a download arrives in are opened: made when missing.
const pathwalk::Levels kMakeLevels{O_PATH, 0777};

/// Opens the folder @p name in @p dir, making it when missing; -1 with @p problem set.
int OpenLevel(int dir, const std::string &name, const std::string &shown, std::string &problem)
{
    const int fd = pathwalk::OpenLevel(dir, name, kMakeLevels);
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

/// Links the files below folder @p from into folder @p to, making the folders on the way; what
/// cannot be linked is left out.
void LinkEntries(int from, int to, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const std::string &name : common::EntryNames(from)) {
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const Fd source(::openat(from, name.c_str(), kLevelFlags));
            if (!source || (::mkdirat(to, name.c_str(), 0700) != 0 && errno != EEXIST))
                continue;
            const Fd into(::openat(to, name.c_str(), kLevelFlags));
            if (into)
                LinkEntries(source.get(), into.get(), depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            // No flag: a link is never followed (only regular files come here anyway).
            ::linkat(from, name.c_str(), to, name.c_str(), 0);
        }
    }
}

} // namespace

void SeedArrivalFolder(const std::string &transfer, const std::string &target, const std::string &arrival)
{
    if (target.size() <= transfer.size() + 1 || target.compare(0, transfer.size() + 1, transfer + "/") != 0)
        return;
    const pathwalk::Walk level =
        pathwalk::WalkFolders(Fd(::open(transfer.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                              pathwalk::PathLevels(std::string_view(target).substr(transfer.size() + 1)));
    const Fd into(::open(arrival.c_str(), kLevelFlags));
    if (level && into)
        LinkEntries(level.folder.get(), into.get(), 0);
}

std::string MakeArrivalFolder(const std::string &transfer, std::string &problem)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string folder = transfer + "/" + kArrivalPrefix + "XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            problem = "Cannot make a folder in " + transfer + ": " + std::strerror(errno);
            return std::string();
        }
        // Held from now on; a clean-up that found it unheld before takes it away: then another
        // one is made.
        auto held =
            std::make_unique<Fd>(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        struct stat there {};
        if (!*held || !HoldEntry(held->get()) || ::fstat(held->get(), &opened) != 0 ||
            ::lstat(folder.c_str(), &there) != 0 || opened.st_dev != there.st_dev ||
            opened.st_ino != there.st_ino)
            continue;
        const std::lock_guard<std::mutex> guard(AbandonedLock());
        Held()[folder] = std::move(held);
        return folder;
    }
    problem = "Cannot make a folder in " + transfer + ": it keeps being removed";
    return std::string();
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
        Fd to(::open(transfer.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!to)
            problem = "Cannot write to " + transfer + ": " + std::strerror(errno);
        const std::vector<std::string> levels =
            below ? pathwalk::PathLevels(std::string_view(target).substr(transfer.size() + 1))
                  : std::vector<std::string>();
        pathwalk::Walk walk = pathwalk::WalkFolders(std::move(to), levels, kMakeLevels);
        if (!walk && walk.parent) {
            std::string shown = transfer;
            for (size_t i = 0; i <= walk.failedLevel; ++i)
                shown += "/" + levels[i];
            problem = CannotWrite(walk.parent.get(), levels[walk.failedLevel], shown, walk.error);
        }
        const Fd into(std::move(walk.folder));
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
    // Let go only once it is gone.
    std::unique_ptr<Fd> held;
    const std::lock_guard<std::mutex> guard(AbandonedLock());
    if (auto found = Held().find(arrival); found != Held().end()) {
        held = std::move(found->second);
        Held().erase(found);
    }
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

void RemoveEndedArrivalFolders(const std::string &transfer)
{
    const Fd base(::open(transfer.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base)
        return;
    const size_t prefix = std::char_traits<char>::length(kArrivalPrefix);
    for (const std::string &name : common::EntryNames(base.get())) {
        if (name.compare(0, prefix, kArrivalPrefix) != 0)
            continue;
        const Fd folder(::openat(base.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        // This user's folders only, and never one a running process holds (this one's own
        // included); the lock taken here keeps a new holder off while it goes.
        if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid() ||
            EntryHolder(folder.get()) != Holder::Ended)
            continue;
        std::error_code ignored;
        fs::remove_all(fs::path(transfer) / name, ignored);
    }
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
