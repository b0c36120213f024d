#include "common/regularfile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

int OpenRegularFile(const std::string &path)
{
    // O_NONBLOCK: opening a pipe does not wait for a writer; for a regular file it changes
    // nothing. O_NOCTTY: a terminal named here never becomes the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : kNotRegularFile;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE *OpenRegularStream(const std::string &path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

std::string WhyNoReadableFile(const std::string &path)
{
    if (path.empty())
        return "no file was named";
    // Looked at first: a pipe is never opened, so no writer waiting on it is woken.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
            return "there is no such file";
        case ENOTDIR:
            return "there is no such file (a part of its path is not a folder)";
        case EACCES:
            return "a folder on its path may not be entered (permission denied)";
        default:
            return std::string("it cannot be looked at: ") + std::strerror(error);
        }
    }
    if (S_ISDIR(st.st_mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(st.st_mode))
        return "it is a named pipe (FIFO), not a file";
    if (S_ISSOCK(st.st_mode))
        return "it is a socket, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "it is a device, not a file";
    if (!S_ISREG(st.st_mode))
        return "it is not a file";
    const int fd = OpenRegularFile(path);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int error = errno;
    if (error == EACCES || error == EPERM)
        return "it may not be read (permission denied)";
    return std::string("it cannot be opened: ") + std::strerror(error);
}

} // namespace common
