#include "platform/replacefile/replacefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

namespace replacefile {

namespace {

/// Whether @p fd and the entry @p name of @p folderFd are the same file.
bool sameFile(int folderFd, const char *name, int fd)
{
    struct stat byName {
    }, byFd{};
    return ::fstatat(folderFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

/// Six characters for a temporary name, different in every process.
std::string uniqueChars()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::string out;
    for (int i = 0; i < 6; ++i)
        out += kChars[generator() % (sizeof kChars - 1)];
    return out;
}

/// Gives the unnamed open file @p fd the name @p name in the folder @p folder. By its
/// descriptor when the kernel lets this process do so (it needs no look-up of the process's
/// descriptor folder); else through that folder, as every kernel allows. Either way the name is
/// made in the folder opened, never found again by a path. -1 with errno when neither works.
int linkUnnamed(int fd, int folder, const std::string &name)
{
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        // Kernels that keep linking by descriptor to privileged callers refuse it so.
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return -1;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return -1;
    byDescriptor.store(false, std::memory_order_relaxed);
    return 0;
}

/// The folder of @p target: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string &target)
{
    const size_t slash = target.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : target.substr(0, slash);
}

/// The name of @p target in its folder.
std::string nameOf(const std::string &target)
{
    const size_t slash = target.find_last_of('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

/// Locks the file @p fd that has no name and gives it the name prefix + six characters +
/// suffix in the folder @p folder, so that it is never seen unlocked. -1 with errno when no
/// name can be given to it (ENOTSUP: the caller falls back to a named file) or another step
/// fails.
int lockAndName(int fd, int folder, const Options &options, std::string &name)
{
    if (::flock(fd, LOCK_EX) != 0)
        return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = options.prefix + uniqueChars() + options.suffix;
        if (linkUnnamed(fd, folder, candidate) == 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    errno = errno == EEXIST ? EEXIST : ENOTSUP; // no way to name it here: fall back to a named file
    return -1;
}

/// Makes a temporary file with no name in the folder @p folder; with @p name also locks it and
/// names it (lockAndName). -1 with errno when the file system cannot make a file without a name
/// (ENOTSUP and the like: the caller falls back) or another step fails.
int makeUnnamed(int folder, const Options &options, bool name, std::string &tempName)
{
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 || !name || lockAndName(fd, folder, options, tempName) == 0)
        return fd;
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
}

} // namespace

ReplacingFile::ReplacingFile(std::string target, Options options)
    : m_target(std::move(target)), m_options(std::move(options))
{
    m_folderPath = folderOf(m_target);
    m_name = nameOf(m_target);
    m_folder = ::open(m_folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        m_error = errno != 0 ? errno : EIO;
        return;
    }
    create();
}

ReplacingFile::ReplacingFile(int folderFd, std::string name, Options options)
    : m_target(name), m_options(std::move(options)), m_name(std::move(name)), m_folder(folderFd)
{
    if (m_folder < 0) {
        m_error = EBADF;
        return;
    }
    create();
}

void ReplacingFile::setTempName(const std::string &name)
{
    m_tempName = name;
    if (name.empty())
        m_tempPath.clear();
    else if (m_folderPath.empty())
        m_tempPath = name;
    else
        m_tempPath = (m_folderPath == "/" ? std::string() : m_folderPath) + "/" + name;
}

void ReplacingFile::create()
{
    if (m_options.locked) {
        const bool later = m_options.nameLater;
        std::string tempName;
        m_fd = makeUnnamed(m_folder, m_options, !later, tempName);
        const int e = errno;
        if (m_fd < 0 && e != ENOTSUP && e != EOPNOTSUPP && e != EISDIR && e != EINVAL) {
            m_error = e != 0 ? e : EIO;
            return;
        }
        setTempName(tempName);
        if (m_fd >= 0 && later) {
            m_unnamed = true;
            return; // locked when it is named
        }
    }
    // A named file locked once made: a sweep may lock it first and remove it, so the name is
    // checked once the lock is held, and the file made again when it is gone.
    for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
        const std::string name = m_options.prefix + uniqueChars() + m_options.suffix;
        const int fd = ::openat(m_folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            m_error = errno != 0 ? errno : EIO;
            return;
        }
        if (!m_options.locked || (::flock(fd, LOCK_EX) == 0 && sameFile(m_folder, name.c_str(), fd))) {
            m_fd = fd;
            setTempName(name);
        } else {
            ::close(fd);
        }
    }
    if (m_fd < 0) {
        m_error = EAGAIN;
        return;
    }
    // The lock belongs to the open file, which this second descriptor keeps open while the
    // first is closed before the rename (its close may report a failed write).
    if (m_options.locked && (m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0)) < 0)
        m_error = errno;
}

ReplacingFile::~ReplacingFile()
{
    Discard();
    if (m_folder >= 0)
        ::close(m_folder);
}

bool ReplacingFile::Name()
{
    if (!m_unnamed)
        return IsOpen();
    if (!IsOpen())
        return false;
    // The lock belongs to the open file, which the second descriptor keeps open while the first
    // is closed before the rename.
    std::string tempName;
    const bool named = lockAndName(m_fd, m_folder, m_options, tempName) == 0;
    setTempName(tempName);
    if (!named || (m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0)) < 0) {
        Fail(errno);
        return false;
    }
    m_unnamed = false;
    return true;
}

bool ReplacingFile::Write(const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (IsOpen() && size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return IsOpen();
}

void ReplacingFile::Fail(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

mode_t ReplacingFile::newFileMode() const
{
    return m_options.newFileMode ? *m_options.newFileMode : (0666 & ~CurrentUmask());
}

mode_t ReplacingFile::modeForTarget() const
{
    // The entry the rename replaces: a link is replaced itself, so its target's mode is not it.
    struct stat old {};
    if (m_options.keepMode && ::fstatat(m_folder, m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode))
        return old.st_mode & m_options.keptBits;
    return newFileMode();
}

bool ReplacingFile::renameOverTarget(bool modeOfNewFile)
{
    if (modeOfNewFile) {
        // Nothing was there when the file was made: it takes the name if it is still free. A
        // target that appeared meanwhile is replaced as any other, with the mode it decides,
        // set (through the descriptor that holds the lock) before the new file takes its name.
        if (::renameat2(m_folder, m_tempName.c_str(), m_folder, m_name.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
            return false;
        const mode_t mode = modeForTarget();
        if (mode != newFileMode() && ::fchmod(m_lockFd, mode) != 0)
            return false;
    }
    return ::renameat(m_folder, m_tempName.c_str(), m_folder, m_name.c_str()) == 0;
}

bool ReplacingFile::commitUnnamed()
{
    if (::fchmod(m_fd, newFileMode()) != 0 || (m_options.sync && ::fsync(m_fd) != 0))
        return false;
    // A second descriptor keeps the file while the first is closed (a failed close may be the
    // first news of a failed write); the file gets its name through it.
    const int kept = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0)
        return false;
    const bool closed = ::close(m_fd) == 0;
    m_fd = kept;
    if (!closed)
        return false;
    // Nothing was there when the file was made: it takes the name if it is still free.
    if (linkUnnamed(m_fd, m_folder, m_name) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // A target that appeared meanwhile is replaced as any other, by a locked temporary file
    // renamed over it.
    std::string tempName;
    const bool named = lockAndName(m_fd, m_folder, m_options, tempName) == 0;
    setTempName(tempName);
    if (!named)
        return false;
    m_lockFd = m_fd;
    m_fd = -1;
    m_unnamed = false;
    const mode_t mode = modeForTarget();
    if (mode != newFileMode() && ::fchmod(m_lockFd, mode) != 0)
        return false;
    return ::renameat(m_folder, m_tempName.c_str(), m_folder, m_name.c_str()) == 0;
}

bool ReplacingFile::Commit()
{
    if (m_fd < 0) {
        Fail(EBADF);
        return false;
    }
    if (m_unnamed && !m_options.expectNew)
        Name(); // the target is looked at and replaced as a named file's
    if (m_unnamed) {
        if (IsOpen() && !commitUnnamed())
            Fail(errno);
        if (m_error != 0) {
            Discard();
            return false;
        }
        setTempName(std::string()); // renamed over the target, when it had one
        Discard();          // closes the descriptors
        return true;
    }
    // With a second descriptor (the lock's) the mode can still be set after the close: a
    // target expected to be missing is then only looked at when it is there after all.
    const bool modeOfNewFile = m_options.expectNew && m_lockFd >= 0;
    if (IsOpen() && ::fchmod(m_fd, modeOfNewFile ? newFileMode() : modeForTarget()) != 0)
        Fail(errno);
    if (IsOpen() && m_options.sync && ::fsync(m_fd) != 0)
        Fail(errno);
    // A failed close may be the first news of a failed write (a full disk over NFS).
    if (::close(m_fd) != 0)
        Fail(errno);
    m_fd = -1;
    if (m_error == 0 && !renameOverTarget(modeOfNewFile))
        Fail(errno);
    if (m_error != 0) {
        Discard();
        return false;
    }
    setTempName(std::string());
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    return true;
}

void ReplacingFile::Discard()
{
    // Removed while still held, so that no one else ever finds it unlocked.
    if (!m_tempName.empty())
        ::unlinkat(m_folder, m_tempName.c_str(), 0);
    setTempName(std::string());
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

bool IsUnheldTempFile(int folderFd, const char *name, int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
           sameFile(folderFd, name, fd);
}

int WriteReplacing(const std::string &target, std::string_view bytes, const Options &options)
{
    ReplacingFile file(target, options);
    file.Write(bytes);
    return file.Commit() ? 0 : file.Error();
}

mode_t CurrentUmask()
{
    // umask() can only be read by setting it, which would race with threads creating files;
    // the kernel shows it in the process's status instead.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

} // namespace replacefile
