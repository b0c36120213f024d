#include "setupfile_p.h"

#include "common/fileops.h"
#include "common/pathutil.h"
#include "common/regularfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace overview::detail {

namespace {

SetupFileResult failure(SetupFileStatus status, const char *what, const std::string &path, int error)
{
    return {status, std::string(what) + " \"" + path + "\": " + std::strerror(error)};
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

SetupFileResult ReadSetupFile(const std::string &path, std::string &bytes)
{
    bytes.clear();
    int fd = OpenRegularFile(path);
    if (fd < 0)
        return failure(SetupFileStatus::OpenFailed, "Cannot open the setup file", path, errno);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            bytes.clear();
            return failure(SetupFileStatus::ReadFailed, "Cannot read the setup file", path, error);
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return {};
}

SetupFileResult WriteSetupFile(const std::string &path, const std::string &bytes)
{
    std::string folder = path.find('/') == std::string::npos ? std::string(".") : GetParentFolder(path);
    std::string temp = CreateTempFile(folder.empty() ? std::string("/") : folder, "." + GetFileName(path) + ".");
    if (temp.empty())
        return failure(SetupFileStatus::OpenFailed, "Cannot create the setup file", path, errno ? errno : EIO);
    int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return failure(SetupFileStatus::OpenFailed, "Cannot create the setup file", path, error);
    }

    struct stat existing {};
    mode_t mode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                      ? (existing.st_mode & 07777)
                      : (0666 & ~CurrentUmask());
    bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temp.c_str());
        return failure(SetupFileStatus::WriteFailed, "Cannot write the setup file", path, error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        return failure(SetupFileStatus::WriteFailed, "Cannot replace the setup file", path, error);
    }
    return {};
}

} // namespace overview::detail
