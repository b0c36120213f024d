// Descriptors and the two link-free walks.

#include "platform/pathwalk/pathwalk.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pathwalk {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

// --- every level a real folder ---------------------------------------------------------------

int OpenLevel(int dir, const std::string &name, const Levels &how, bool *making)
{
    const int flags = how.flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (making)
        *making = false;
    int fd = ::openat(dir, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && how.makeMode >= 0) {
        // Made by its name in the folder held; a folder made meanwhile by someone else is
        // opened all the same (never through a link: the open refuses one).
        if (::mkdirat(dir, name.c_str(), static_cast<mode_t>(how.makeMode)) == 0 || errno == EEXIST) {
            fd = ::openat(dir, name.c_str(), flags);
        } else if (making) {
            *making = true;
        }
    }
    return fd;
}

Walk WalkFolders(UniqueFd base, const std::vector<std::string> &levels, const Levels &how)
{
    Walk walk;
    if (!base) {
        walk.error = EBADF;
        errno = walk.error;
        return walk;
    }
    UniqueFd current = std::move(base);
    for (size_t i = 0; i < levels.size(); ++i) {
        bool making = false;
        UniqueFd next(OpenLevel(current.get(), levels[i], how, &making));
        if (!next) {
            walk.error = errno;
            walk.parent = std::move(current);
            walk.failedLevel = i;
            walk.making = making;
            errno = walk.error;
            return walk;
        }
        current = std::move(next);
    }
    walk.folder = std::move(current);
    return walk;
}

std::vector<std::string> PathLevels(std::string_view path)
{
    std::vector<std::string> levels;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            levels.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return levels;
}

// --- beneath a folder, links inside it followed ----------------------------------------------

namespace {

/// Links followed on one path at most, as the kernel allows.
constexpr int kMaxLinks = 40;

/// Whether openat2 can be used: unknown (0) until a call tells, then yes (1) or no (-1).
std::atomic<int> g_openat2{0};

int callOpenat2(int base, const char *relative, int flags)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, base, relative, &how, sizeof how));
}

/// Whether this kernel (and its sandbox) lets this process call openat2.
bool openat2Works(int base)
{
    int known = g_openat2.load(std::memory_order_relaxed);
    if (known == 0) {
        const int fd = callOpenat2(base, ".", O_PATH);
        known = fd >= 0 ? 1 : -1;
        if (fd >= 0)
            ::close(fd);
        g_openat2.store(known, std::memory_order_relaxed);
    }
    return known > 0;
}

} // namespace

int OpenBeneath(int base, const std::string &relative, int flags)
{
    const char *path = relative.empty() ? "." : relative.c_str();
    if (g_openat2.load(std::memory_order_relaxed) >= 0) {
        int fd = -1;
        // EAGAIN: a rename elsewhere on the file system during a ".." step; asked again.
        for (int attempt = 0; attempt < 8 && (fd = callOpenat2(base, path, flags)) < 0 && errno == EAGAIN; ++attempt) {
        }
        if (fd >= 0)
            return fd;
        // Missing from this kernel, or refused by a sandbox: the walk does the same. Any other
        // failure stands; a path refused for where it leads stays refused.
        const int e = errno;
        if ((e != ENOSYS && e != EPERM && e != EINVAL) || openat2Works(base)) {
            errno = e;
            return -1;
        }
    }
    return OpenWalkingBeneath(base, relative, flags);
}

int OpenWalkingBeneath(int base, const std::string &relative, int flags)
{
    // The parts still to walk, the next one last; a link's target takes its place.
    std::vector<std::string> todo;
    auto push = [&todo](const std::string &path) {
        const std::vector<std::string> parts = PathLevels(path);
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(relative);
    // The folders entered below base, the current one last: ".." goes back one.
    std::vector<UniqueFd> levels;
    auto current = [&] { return levels.empty() ? base : levels.back().get(); };
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            if (levels.empty()) {
                errno = EXDEV; // above the folder: out of it
                return -1;
            }
            levels.pop_back();
            continue;
        }
        UniqueFd entry(::openat(current(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!entry || ::fstat(entry.get(), &st) != 0)
            return -1;
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return -1;
            }
            // Read through the descriptor of the link found, not by its name again.
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(entry.get(), "", target, sizeof target - 1);
            if (n <= 0)
                return -1;
            if (target[0] == '/') {
                errno = EXDEV; // an absolute link leads out, wherever it points
                return -1;
            }
            push(std::string(target, static_cast<size_t>(n)));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            levels.push_back(std::move(entry));
            continue;
        }
        if (!todo.empty()) {
            // Only "." may follow a file; anything else is not there.
            errno = ENOTDIR;
            return -1;
        }
        if (flags & O_DIRECTORY) {
            errno = ENOTDIR;
            return -1;
        }
        if (flags & O_PATH)
            return entry.release();
        // Opened by its name in the folder reached, not following a link swapped in meanwhile.
        return ::openat(current(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    }
    // The path ends in a folder: opened from the level reached.
    return ::openat(current(), ".", flags | O_CLOEXEC);
}

} // namespace pathwalk
