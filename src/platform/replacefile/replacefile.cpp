#include "platform/replacefile/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace replacefile {

ReplacingFile::ReplacingFile(std::string target, Options options)
    : m_target(std::move(target)), m_options(std::move(options))
{
    const size_t slash = m_target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : m_target.substr(0, slash);
    std::string pattern = (folder.empty() ? std::string() : folder) + "/" + m_options.prefix + "XXXXXX" +
                          m_options.suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkostemps(name.data(), static_cast<int>(m_options.suffix.size()), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno != 0 ? errno : EIO;
        return;
    }
    m_tempPath = name.data();
}

ReplacingFile::~ReplacingFile()
{
    Discard();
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

mode_t ReplacingFile::modeForTarget() const
{
    // The entry the rename replaces: a link is replaced itself, so its target's mode is not it.
    struct stat old {};
    if (m_options.keepMode && ::lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & m_options.keptBits;
    return m_options.newFileMode ? *m_options.newFileMode : (0666 & ~CurrentUmask());
}

bool ReplacingFile::Commit()
{
    if (m_fd < 0) {
        Fail(EBADF);
        return false;
    }
    if (IsOpen() && ::fchmod(m_fd, modeForTarget()) != 0)
        Fail(errno);
    if (IsOpen() && m_options.sync && ::fsync(m_fd) != 0)
        Fail(errno);
    // A failed close may be the first news of a failed write (a full disk over NFS).
    if (::close(m_fd) != 0)
        Fail(errno);
    m_fd = -1;
    if (m_error == 0 && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
        Fail(errno);
    if (m_error != 0) {
        Discard();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void ReplacingFile::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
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
