#pragma once

// What the transfer engine tells, kept in one place that every part of the engine writes: the
// log text, the status line, the two progress values and the result record of the last member.
// Each change is a signal, so a window (or a test) observes the engine without polling it.
//
// @code
//   tyrserver::EngineReport report;
//   QObject::connect(&report, &tyrserver::EngineReport::statusChanged, ...);
//   report.SetText("Scriptlist completed", true);   // logAppended("Scriptlist completed")
//   report.SetProgress(100, 40);                    // progressChanged(100, 40)
// @endcode
//
// `TransferEngine` is an EngineReport: its observers connect to these signals on the engine.

#include <QObject>

#include <string>

namespace tyrserver {

class EngineReport : public QObject {
    Q_OBJECT
public:
    explicit EngineReport(QObject *parent = nullptr) : QObject(parent) {}

    /// Appends @p text as a new line (after "\r\n"), or replaces the log with it.
    void SetText(const std::string &text, bool append);
    const std::string &LogText() const { return m_LogText; }
    void SetStatus(const std::string &text);
    const std::string &StatusText() const { return m_StatusText; }
    /// Sets the progress values (each 0 to 100) and tells the observers.
    void SetProgress(int file, int total);
    /// The current file's and the whole transfer's progress, 0 to 100.
    int FileProgress() const { return m_FileProgress; }
    int TotalProgress() const { return m_TotalProgress; }
    /// Tells the observers that the running transfer has ended, then logs "Transfer completed".
    void ShowTransferCompleted();

    /// The result record of the last member, as the LastResult property reads it.
    const std::string &LastResult() const { return m_LastResult; }
    /// Starts the result record of a member with @p record (its header row, or all of it).
    void SetLastResult(const std::string &record) { m_LastResult = record; }
    /// Adds the row ",{name,reason}" to the result record, @p name escaped (braces and
    /// backslashes doubled); @p reason is one of the engine's own texts and goes as it is.
    void AddResultRow(const std::string &name, const std::string &reason);

signals:
    /// @p line was added to the log text (after "\r\n").
    void logAppended(const std::string &line);
    /// The log text is now @p text.
    void logReplaced(const std::string &text);
    void statusChanged(const std::string &text);
    /// New progress values, 0 to 100: the current file's and the whole transfer's.
    void progressChanged(int file, int total);
    /// The running transfer has ended (its "Transfer completed" line is logged).
    void transferCompleted();
    /// The link has ended, by a loss or by a normal end.
    void linkEnded();

private:
    std::string m_LogText;
    std::string m_StatusText;
    int m_FileProgress = 0;
    int m_TotalProgress = 0;
    std::string m_LastResult;
};

} // namespace tyrserver
