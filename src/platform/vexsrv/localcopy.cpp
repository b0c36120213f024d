#include "platform/vexsrv/localcopy_p.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexsrv {

namespace {

constexpr int kTempAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

/// Why @p name in the folder @p dir (shown as @p shown) could not be opened as a folder.
std::string OpenError(int dir, const std::string &name, const std::string &shown, int error)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return "Cannot write to " + shown + ": it is a symbolic link";
    return "Cannot write to " + shown + ": " + std::strerror(error);
}

/// How a level of a target is opened: as a place to look names up and make entries in, which
/// needs only search permission (a parent the user may pass through but not list, mode 0711,
/// is fine), never through a link; a missing one is made.
const pathwalk::Levels kLevels{O_PATH, 0777};

/// Why the level @p name of @p dir (shown as @p shown) could not be opened or made.
std::string LevelError(int dir, const std::string &name, const std::string &shown, bool making, int error)
{
    if (making)
        return "Cannot create " + shown + ": " + std::strerror(error);
    return OpenError(dir, name, shown, error);
}

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/// Copies the bytes of @p source into @p out until the budget of @p run is spent; the errno
/// value of the failure, 0 when the copy is whole.
int CopyBytes(const std::string &source, int out, CopyRun &run)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    std::vector<char> block(1 << 16);
    int error = 0;
    for (;;) {
        ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        const bool breaks = run.budget >= 0 && got > run.budget;
        if (breaks)
            got = static_cast<ssize_t>(run.budget);
        if (!WriteAll(out, block.data(), static_cast<size_t>(got))) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (run.budget >= 0)
            run.budget -= got;
        if (breaks) {
            error = static_cast<int>(run.breakError);
            break;
        }
    }
    ::close(in);
    return error;
}

} // namespace

LocalFolder LocalFolder::Open(const std::string &path, std::string &error)
{
    if (path.empty() || path[0] != '/') {
        error = "The target \"" + path + "\" is no absolute folder";
        return {};
    }
    pathwalk::UniqueFd root(::open("/", kLevels.flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) {
        error = std::string("Cannot open /: ") + std::strerror(errno);
        return {};
    }
    // The levels up to a "." or "..", which no target may hold, are opened (and made) first.
    const std::vector<std::string> names = pathwalk::PathLevels(path);
    const auto dots = std::find_if(names.begin(), names.end(), [](const std::string &name) {
        return name == "." || name == "..";
    });
    const std::vector<std::string> levels(names.begin(), dots);
    pathwalk::Walk walk = pathwalk::WalkFolders(std::move(root), levels, kLevels);
    if (!walk) {
        std::string shown;
        for (size_t i = 0; i <= walk.failedLevel; ++i)
            shown += "/" + levels[i];
        error = LevelError(walk.parent.get(), levels[walk.failedLevel], shown, walk.making, walk.error);
        return {};
    }
    if (dots != names.end()) {
        error = "The target \"" + path + "\" is no plain folder";
        return {};
    }
    std::string shown;
    for (const std::string &name : levels)
        shown += "/" + name;
    return LocalFolder(std::move(walk.folder), shown.empty() ? std::string("/") : shown);
}

LocalFolder LocalFolder::Child(const std::string &name, std::string &error) const
{
    const std::string shown = m_path + "/" + name;
    bool making = false;
    pathwalk::UniqueFd fd(pathwalk::OpenLevel(m_fd.get(), name, kLevels, &making));
    if (!fd)
        error = LevelError(m_fd.get(), name, shown, making, errno);
    return fd ? LocalFolder(std::move(fd), shown) : LocalFolder();
}

bool CopyFileInto(const std::string &source, const LocalFolder &folder, const std::string &name, CopyRun &run,
                  std::string &error)
{
    const int dir = folder.Descriptor();
    const std::string shown = folder.Path() + "/" + name;
    struct stat st {};
    if (!run.overwrite && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        return true;
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < kTempAttempts && out < 0; ++attempt) {
        temp = ".vexsrv." + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++);
        out = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        error = "Cannot write to " + folder.Path() + ": " + std::strerror(errno);
        return false;
    }
    int failure = CopyBytes(source, out, run);
    if (::close(out) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlinkat(dir, temp.c_str(), 0);
        error = "Cannot copy to " + shown + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace vexsrv
