#pragma once

// A file descriptor owned by one object: closed when the object goes, never copied.
//
// @code
//   common::UniqueFd folder(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
//   if (!folder)
//       return errno;
//   ::fstatat(folder.get(), "name", &st, AT_SYMLINK_NOFOLLOW);
// @endcode

#include <unistd.h>

namespace common {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    /// Gives the descriptor up to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace common
