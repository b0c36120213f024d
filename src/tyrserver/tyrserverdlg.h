#pragma once

// The transfer window: the one window of TyrServer. It shows what the transfer engine does (the
// status line, the log, the current file's and the whole transfer's progress, OK and Cancel
// once a transfer has ended) and does no work of its own.
//
// @code
//   tyrserver::TransferEngine engine;
//   tyrserver::CTyrServerDlg window(engine);
//   engine.SetConnection(tyrserver::CtNamedPipe, "/run/user/1000/quayfsd.sock");   // shown by the window
// @endcode
//
// The window is hidden unless a client shows it; closing it only hides it while a client is
// attached. The engine must outlive the window.

#include <QDialog>
#include <QStringList>

#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tyrserver {

class TransferEngine;

class CTyrServerDlg : public QDialog {
    Q_OBJECT
public:
    /// Lines the log widget keeps; older ones leave the widget, not the engine's log text.
    static constexpr int kLogLinesShown = 2000;
    /// Appended lines reach the widget at most this long after they were logged.
    static constexpr int kLogFlushMs = 100;

    explicit CTyrServerDlg(TransferEngine &engine, QWidget *parent = nullptr);

    /// Whether a client is attached: closing the window then hides it instead of ending.
    void SetObjectAttached(bool attached) { m_ObjectAttached = attached; }

    /// The status line as shown.
    std::string StatusText() const;

protected:
    void closeEvent(QCloseEvent *e) override;
    void accept() override;
    void reject() override;

private:
    void AppendLogLine(const std::string &line);
    void ReplaceLog(const std::string &text);
    /// Hands the lines appended since the last time to the widget.
    void FlushLog();
    void ShowProgress(int file, int total);
    void ShowTransferCompleted();

    QLabel *m_Status;
    QPlainTextEdit *m_Log;
    QProgressBar *m_FileBar;
    QProgressBar *m_TotalBar;
    QPushButton *m_Ok;
    QPushButton *m_Cancel;
    QTimer *m_LogFlush;
    QStringList m_PendingLines;
    bool m_ObjectAttached = false;
};

} // namespace tyrserver
