#pragma once

// Reading a stretch of a file the stand-in holds open, whatever the file's offset is.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace excel {

/// Reads exactly @p size bytes at @p offset of @p fd into @p buffer; false at the end of the
/// file or on an error.
inline bool ReadAt(int fd, uint64_t offset, void *buffer, std::size_t size)
{
    auto *to = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace excel
