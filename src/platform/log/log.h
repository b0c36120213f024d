#pragma once

// The program's log file: plain text lines under $XDG_STATE_HOME/VexHaul/.
//
// @code
//   vexlog::OpenProcessLog("VexHaul");                // at start-up; open until exit
//   vexlog::Write("convert", "m.vbf: 2 workbooks");   // "<time> convert: m.vbf: 2 workbooks"
//   try {
//       ...
//   } catch (...) {
//       vexlog::WriteCaught("convert", "m.vbf");      // "convert: m.vbf: caught <what>"
//   }
//   vexlog::CloseProcessLog();                         // at exit
// @endcode
//
// Each line is written with its local time in front and flushed at once, so a crash loses no
// line. Failures are reported through the return values only; a program goes on without its
// log. Shipped code writes through the process log, each line with its folder's prefix.

#include <cstdio>
#include <string>
#include <string_view>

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

/// Opens (or opens anew) the process's log, LogFolder()/<product>.log, which stays open until
/// CloseProcessLog.
///
/// @return false when it cannot be opened (then lines go nowhere)
bool OpenProcessLog(const std::string &product);
/// Closes the process's log; later lines go nowhere.
void CloseProcessLog();
/// The process log's path; empty while none is open.
std::string ProcessLogPath();

/// Appends @p text as it stands to the process's log; false when none is open. Safe from any
/// thread.
bool WriteLine(const std::string &text);
/// Appends "<prefix>: <text>"; @p prefix names the folder that writes (e.g. "convert").
bool Write(std::string_view prefix, const std::string &text);

/// What the exception being handled is: its what() for a standard exception, "error code N"
/// for an int, else "an exception of unknown type". Call it only inside a catch block.
std::string CurrentExceptionText();
/// Appends "<prefix>: <where>: caught <CurrentExceptionText()>". Call it only inside a catch
/// block; it never throws.
void WriteCaught(std::string_view prefix, const std::string &where);

} // namespace vexlog
