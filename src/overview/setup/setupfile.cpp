/*
 * Moves whole setup files between disk and a byte string, reporting each failure as a status plus
 * a message built from the system error. Reading gathers blocks until end of file; writing goes
 * through a ReplacingFile, where Commit is the step that puts the new content in place.
 */
#include "setupfile_p.h"

#include "common/regularfile.h"
#include "platform/replacefile/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace overview::detail {

namespace {

// Takes the error number as an argument, so the caller decides when errno is captured.
SetupFileResult failure(SetupFileStatus status, const char *what, const std::string &path, int error)
{
    return {status, std::string(what) + " \"" + path + "\": " + std::strerror(error)};
}

} // namespace

SetupFileResult ReadSetupFile(const std::string &path, std::string &bytes)
{
    bytes.clear();
    int fd = common::OpenRegularFile(path);
    if (fd < 0)
        return failure(SetupFileStatus::OpenFailed, "Cannot open the setup file", path, errno);
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (errno == EINTR)
                continue;
            // Saved before close, which may overwrite errno.
            int error = errno;
            ::close(fd);
            // Drops the blocks already read, so a failed read never hands out a partial file.
            bytes.clear();
            return failure(SetupFileStatus::ReadFailed, "Cannot read the setup file", path, error);
        }
        // Appending by count keeps zero bytes in the data.
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return {};
}

SetupFileResult WriteSetupFile(const std::string &path, const std::string &bytes)
{
    replacefile::Options options;
    options.sync = true;
    replacefile::ReplacingFile file(path, options);
    if (!file.IsOpen())
        return failure(SetupFileStatus::OpenFailed, "Cannot create the setup file", path, file.Error());
    if (!file.Write(bytes))
        return failure(SetupFileStatus::WriteFailed, "Cannot write the setup file", path, file.Error());
    if (!file.Commit())
        return failure(SetupFileStatus::WriteFailed, "Cannot replace the setup file", path, file.Error());
    return {};
}

} // namespace overview::detail
