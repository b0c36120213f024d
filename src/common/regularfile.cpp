#include "common/regularfile.h"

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

} // namespace common
