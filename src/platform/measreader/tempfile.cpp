/*
 * Collects output in a hidden temporary file next to the target and renames it into place on
 * commit. Failures are remembered rather than thrown: one failed write makes later writes and the
 * commit fail too, so a caller may check only the result of commit().
 */
#include "platform/measreader/tempfile_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace measreader {

TempFile::TempFile(const std::string &target) : m_target(target)
{
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Staying in the target's folder keeps the rename within one file system. "out/a.bin" gives
    // "out/.a.bin.XXXXXX".
    std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkstemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    m_fd = ::mkstemp(buf.data());
    if (m_fd >= 0) {
        // mkstemp creates the file for its owner only, so the mode is widened for other readers.
        m_tempPath = buf.data();
        ::fchmod(m_fd, 0644);
    }
}

TempFile::~TempFile()
{
    // After a successful commit both members are already reset, so nothing is closed or removed.
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
}

bool TempFile::write(const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (m_ok && size > 0) {
        // A write may take only part of the data, hence the loop.
        ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_ok = false;
            break;
        }
        p += n;
        size -= size_t(n);
    }
    return m_ok;
}

bool TempFile::commit()
{
    if (m_fd < 0)
        return false;
    const bool closed = ::close(m_fd) == 0;
    // Reset even if close failed, so the destructor does not close the descriptor again.
    m_fd = -1;
    if (!m_ok || !closed || ::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
        return false;
    m_tempPath.clear();
    return true;
}

} // namespace measreader
