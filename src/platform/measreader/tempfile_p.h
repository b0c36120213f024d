#pragma once

// A file written beside its target and renamed over it at the end, so the target is either the
// old file or the complete new one, never half of it.

#include <cstddef>
#include <string>

namespace measreader {

class TempFile {
public:
    /// Creates a temporary file exclusively in the folder of @p target.
    explicit TempFile(const std::string &target);
    /// Removes the temporary file unless commit() succeeded.
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(const void *data, size_t size);
    /// Flushes, closes and renames over the target; false (and the temp file removed) on failure.
    bool commit();

private:
    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    bool m_ok = true;
};

} // namespace measreader
