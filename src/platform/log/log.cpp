/*
 * Appends time-stamped lines to a per-product text file and keeps one such file as the process's
 * log. The free functions reach that log only under one mutex, and hand the line to the LogFile
 * object, which has no lock of its own. Opening replaces the log, closing drops it, and a write
 * with no log open just returns false. Text for a caught exception is made by rethrowing it, so
 * that part works only inside a catch block.
 */
#include "log.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace vexlog {

std::string LogFolder()
{
    std::string base;
    // A relative XDG_STATE_HOME is passed over, and an empty HOME counts as unset.
    if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/state";
    else
        base = "/tmp";
    return base + "/VexHaul";
}

LogFile::~LogFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool LogFile::Open(const std::string &product)
{
    // The name becomes a file name inside the log folder and nothing else.
    if (product.empty() || product[0] == '.' || product.find('/') != std::string::npos)
        return false;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    const std::string folder = LogFolder();
    std::error_code ec;
    // The error code overload does not throw on a file system error. Its result needs no check,
    // because fopen fails when the folder is missing.
    std::filesystem::create_directories(folder, ec);
    m_path = folder + "/" + product + ".log";
    // "e": the descriptor is not inherited by programs this one starts.
    m_file = std::fopen(m_path.c_str(), "abe");
    return m_file != nullptr;
}

bool LogFile::WriteLine(const std::string &text)
{
    if (!m_file)
        return false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + " " + text + "\n";
    // The flush stands first in the return expression, so it runs even after a short write.
    bool written = std::fwrite(line.data(), 1, line.size(), m_file) == line.size();
    return std::fflush(m_file) == 0 && written;
}

namespace {

/// The process's log; workers and the user-interface thread write to it alike.
std::mutex g_processLogMutex;
std::unique_ptr<LogFile> g_processLog;

} // namespace

bool OpenProcessLog(const std::string &product)
{
    auto log = std::make_unique<LogFile>();
    const bool opened = log->Open(product);
    // The file was opened before the lock was taken, so writers wait only for the swap. A failed
    // opening also drops the previous log.
    std::lock_guard<std::mutex> lock(g_processLogMutex);
    g_processLog = opened ? std::move(log) : nullptr;
    return opened;
}

void CloseProcessLog()
{
    std::lock_guard<std::mutex> lock(g_processLogMutex);
    g_processLog.reset();
}

std::string ProcessLogPath()
{
    std::lock_guard<std::mutex> lock(g_processLogMutex);
    return g_processLog ? g_processLog->Path() : std::string();
}

bool WriteLine(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_processLogMutex);
    return g_processLog && g_processLog->WriteLine(text);
}

bool Write(std::string_view prefix, const std::string &text)
{
    return WriteLine(std::string(prefix) + ": " + text);
}

std::string CurrentExceptionText()
{
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight, this would end
        // the program through std::terminate.
        throw;
    } catch (const std::exception &e) {
        return e.what();
    } catch (int code) {
        return "error code " + std::to_string(code);
    } catch (...) {
        return "an exception of unknown type";
    }
}

void WriteCaught(std::string_view prefix, const std::string &where)
{
    try {
        Write(prefix, where + ": caught " + CurrentExceptionText());
    } catch (...) {
        // The log is the last resort: a failure to write to it has nowhere else to go.
    }
}

} // namespace vexlog
