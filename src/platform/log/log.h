#pragma once

// The program's log file: plain text lines under $XDG_STATE_HOME/VexHaul/.
//
// @code
//   vexlog::LogFile log;
//   if (log.Open("VexHaul"))
//       log.WriteLine("Regserver start");
// @endcode
//
// Each line is written with its local time in front and flushed at once, so a crash loses no
// line. Failures are reported through the return values only; a program goes on without its
// log.

#include <cstdio>
#include <string>

namespace vexlog {

/// $XDG_STATE_HOME/VexHaul, or $HOME/.local/state/VexHaul when XDG_STATE_HOME is unset or not
/// absolute.
std::string LogFolder();

class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    /// Opens LogFolder()/<product>.log for appending, creating the folder when missing.
    ///
    /// @param product  the product name; "/" and leading dots are not allowed in it
    /// @return false when the name is not a plain file name or the file cannot be opened
    bool Open(const std::string &product);
    /// Appends "<yyyy-mm-dd hh:mm:ss> " + @p text + "\n"; false when no file is open or the
    /// write fails.
    bool WriteLine(const std::string &text);

    bool IsOpen() const { return m_file != nullptr; }
    /// The open file's path; empty before Open.
    const std::string &Path() const { return m_path; }

private:
    std::FILE *m_file = nullptr;
    std::string m_path;
};

} // namespace vexlog
