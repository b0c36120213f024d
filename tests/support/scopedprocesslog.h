#pragma once

// The process log opened under a private state folder for the object's lifetime, and read back
// line by line without the time stamps.
//
// @code
//   ScopedProcessLog log;
//   FileConverter().ConvertFile(path, false);
//   EXPECT_EQ(log.lines().back(), "convert: ...");
// @endcode

#include "platform/log/log.h"
#include "support/scopedenv.h"
#include "support/temptree.h"

#include <string>
#include <vector>

namespace vexhaul::test {

class ScopedProcessLog {
public:
    ScopedProcessLog() { vexlog::OpenProcessLog("VexHaul"); }
    ~ScopedProcessLog() { vexlog::CloseProcessLog(); }
    ScopedProcessLog(const ScopedProcessLog &) = delete;
    ScopedProcessLog &operator=(const ScopedProcessLog &) = delete;

    /// Where the log is written.
    std::string path() const { return m_tree.path("state/VexHaul/VexHaul.log"); }

    /// The lines written so far, each without its "yyyy-mm-dd hh:mm:ss " stamp.
    std::vector<std::string> lines() const { return LogLines(path()); }

    /// The lines of the log file @p path without their stamps.
    static std::vector<std::string> LogLines(const std::string &path)
    {
        constexpr std::size_t kStamp = 20;
        const std::string text = TempTree::read(path);
        std::vector<std::string> found;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            found.push_back(end - start > kStamp ? text.substr(start + kStamp, end - start - kStamp) : "");
            start = end + 1;
        }
        return found;
    }

private:
    TempTree m_tree;
    ScopedEnv m_state{"XDG_STATE_HOME", m_tree.mkdir("state")};
};

} // namespace vexhaul::test
