#pragma once

// Copies into a local folder that never pass through a symbolic link: the target folder is
// opened level by level from "/" without following one, and every folder and file below it is
// made and written relative to its open parent. A link on the way, there before the copy or
// planted while it runs, fails the copy instead of taking the files elsewhere.
//
// @code
//   LocalFolder target = LocalFolder::Open("/home/u/.cache/vxr.tmp/VEX412/MEAS", error);
//   if (!target) return Fail(error);
//   CopyRun run;
//   if (!CopyFile(source, target, "L0001.vbf", run, error)) return Fail(error);
// @endcode

#include "platform/pathwalk/pathwalk.h"

#include <string>
#include <system_error>
#include <vector>

namespace vexsrv {

/// How a "getfile" request copies: its options and what is left of a fault's byte budget.
struct CopyRun {
    bool overwrite = false;
    bool skipWave = false;
    long long budget = -1; ///< bytes left before the copy breaks; -1: no limit
    std::errc breakError = std::errc::io_error;
};

/// An open local folder and its path (for messages and replies).
class LocalFolder {
public:
    LocalFolder() = default;

    /// Opens the absolute folder @p path, making missing levels; no level may be a link.
    static LocalFolder Open(const std::string &path, std::string &error);
    /// Opens the folder @p name inside this one, making it when missing; it may not be a link.
    LocalFolder Child(const std::string &name, std::string &error) const;

    explicit operator bool() const { return static_cast<bool>(m_fd); }
    int Descriptor() const { return m_fd.get(); }
    const std::string &Path() const { return m_path; }

private:
    LocalFolder(pathwalk::UniqueFd fd, std::string path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

    pathwalk::UniqueFd m_fd;
    std::string m_path;
};

/// Copies the file @p source to @p name in @p folder through a temporary file renamed over it;
/// an existing file stays when the run does not overwrite (an earlier download is reused).
bool CopyFileInto(const std::string &source, const LocalFolder &folder, const std::string &name, CopyRun &run,
                  std::string &error);

} // namespace vexsrv
