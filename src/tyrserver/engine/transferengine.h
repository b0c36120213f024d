#pragma once

// The transfer engine of TyrServer, with no widgets: the link to the instrument's file server,
// the packet handler, the drive and storage-medium tables, the synchronous requests, the
// catalogue copies and queries, the script lists that copy files, the log text, the status
// line and the two progress values. It runs under a QCoreApplication; a window, when there is
// one, only observes it.
//
// @code
//   tyrserver::TransferEngine engine;
//   engine.SetConnection(tyrserver::CtNamedPipe, "/run/user/1000/quayfsd.sock");
//   std::string drives = engine.GetDriveList();
//   QObject::connect(&engine, &tyrserver::TransferEngine::statusChanged, ...);
// @endcode
//
// Packets arrive as events of type 1124 + packet type. A synchronous request posts its packet
// and takes only its own reply (matched by type and sequence number) within its time-out;
// every other packet stays queued and is handled after the request, in its order, while the
// calls of other clients are still answered.
//
// The engine asks its questions (a folder or file on both sides, a file error, a folder
// meeting a file) through a ChoicePrompter, and tells what it does by signals: log lines, the
// status line, the progress values, the end of a transfer and the end of a link. Error boxes go
// through the process-wide ui::prompter().
//
// Files: transferengine.cpp (log, status, waits, packet events), connection.cpp, requests.cpp,
// drives.cpp, transfers.cpp (catalogue copies, transfers), notifications.cpp (script
// progress), prompts.cpp (the questions).

#include "tyrserver/catalogue.h"
#include "tyrserver/choiceprompter.h"
#include "tyrserver/mediumtable.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Quaylink {
class FileServer;
class Packet;
class PacketHandler;
class Script;
class ScriptEngine;
} // namespace Quaylink

namespace tyrserver {

class TransferEngine : public QObject, private CatalogueLog {
    Q_OBJECT
public:
    /// Event type of packet type 0; a packet of type t arrives as event 1124 + t.
    static constexpr int kBaseMessage = 1124;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kRequestTimeoutMs = 40000;
    static constexpr int kUploadTimeoutMs = 20000;
    /// A folder listing ends with an error beyond this many entries or this time, however
    /// often the server says more follow.
    static constexpr size_t kMaxListEntries = 100000;
    static constexpr int kListTimeoutMs = 120000;
    /// Longest name of a file, folder or drive a peer may give, in bytes; longer ones are refused.
    static constexpr size_t kMaxNameBytes = 255;
    /// Failed files a transfer's result names one by one; beyond them it gives their number.
    static constexpr size_t kMaxFailuresListed = 1000;

    explicit TransferEngine(QObject *parent = nullptr);
    ~TransferEngine() override;

    // --- busy flag: one for the whole server, since all clients share this engine --------------
    /// Sets the flag; false when it was already set (the caller must answer busy).
    bool TryBeginRequest();
    void ClearBusy() { m_Busy = false; }
    bool IsBusy() const { return m_Busy; }

    // --- connection (connection.cpp) ----------------------------------------------------------
    /// Connects the file server: "{OK},{type,text}" or "{error},{...}"; replaces the log.
    std::string SetConnection(int type, const std::string &text);
    /// Closes the link; its end is reported by the connection-dropped packet.
    void Disconnect();
    /// The connection string as the link reports it.
    std::string ConnectionString() const;

    // --- synchronous requests (requests.cpp) --------------------------------------------------
    std::string ChangeDirectory(const std::string &path);
    /// "{name}" and one escaped record per entry, or an error record.
    std::string GetFileList(const std::string &path);
    /// @return the server's error code, -1 on time-out; @p attributes written only for 0.
    int GetFileInfo(int32_t &attributes, const std::string &path);
    /// Removes a folder or file; appends a row to the last result. @return code or -1.
    int DeleteFile(const std::string &path);
    int RemoveFile(const std::string &path);
    int RemoveDirectory(const std::string &path);
    int RenameFile(const std::string &from, const std::string &to);

    // --- drives and media (drives.cpp) --------------------------------------------------------
    /// "{name,description,type,iconindex}" and one record per available drive; fills the
    /// drive and storage-medium tables.
    std::string GetDriveList();
    /// 0, or -1 when @p text does not begin with a letter.
    int SetFirstMeasPartition(const std::string &text);
    const std::string &GetVolumes() const { return m_Volumes; }
    const MediumTable &Media() const { return m_MediumTable; }
    const DriveTable &Drives() const { return m_DriveTable; }
    const std::string &LocalDriveLetters() const { return m_LocalDriveLetters; }

    // --- catalogue (transfers.cpp) ------------------------------------------------------------
    /// Local copy of a medium's INDEX.DDT below the folder of the last GetIndexDDT; empty (and a
    /// message) for an unknown medium.
    std::string GetIndexDDTPath(int medium);
    std::string GetGroupList(int medium);
    std::string GetTitleList(int medium, const std::string &group);
    std::string GetIndexList(int medium, const std::string &group, const std::string &title);
    std::string GetCrypticalName(int medium, const std::string &group, const std::string &title,
                                 const std::string &index, const std::string &date);
    std::string GetMeasName(int medium, const std::string &crypticalName);
    int GetGroupTitleIndexDate(int medium, const std::string &crypticalName, std::string &group,
                               std::string &title, std::string &index, std::string &date);
    uint32_t GetMeasSize(int medium, const std::string &crypticalName);

    // --- transfers (transfers.cpp) ------------------------------------------------------------
    /// Starts copying every medium's INDEX.DDT below @p folder; the media list or an error.
    std::string GetIndexDDT(const std::string &folder);
    /// Starts copying one remote file into @p folder; "{name, srcdir, dstdir}" and its record.
    std::string GetFile(const std::string &path, const std::string &folder, bool overwrite);
    /// Starts copying a measurement from every MEAS folder of @p medium; sets the last result.
    std::string GetMeasurement(int medium, const std::string &crypticalName, const std::string &folder,
                               bool overwrite);
    /// Uploads a PC file into @p remoteFolder and waits up to 20 s for its end: "NoRetry" when
    /// it went well, "Retry" when not, the empty text when the end was not reported in time.
    std::string TransferFile(const std::string &path, const std::string &remoteFolder, bool overwrite);
    /// Deletes the measurement from every MEAS folder of @p medium. @return 0.
    int DeleteMeasurement(int medium, const std::string &crypticalName);
    /// True while a script list runs; no new transfer may start then.
    bool IsTransferRunning() const;
    /// The script named by the last script-started or script-finished notification; null
    /// before the first transfer.
    const Quaylink::Script *RunningScript() const { return ScriptOf(m_RunningScript); }

    // --- prompts (prompts.cpp) ----------------------------------------------------------------
    /// Who answers the engine's questions; a scripted prompter without answers until set.
    void SetChoicePrompter(std::unique_ptr<ChoicePrompter> prompter);

    // --- log, status, progress ----------------------------------------------------------------
    /// Appends @p text as a new line, or replaces the log with it.
    void SetText(const std::string &text, bool append);
    const std::string &LogText() const { return m_LogText; }
    const std::string &StatusText() const { return m_StatusText; }
    /// The current file's and the whole transfer's progress, 0 to 100.
    int FileProgress() const { return m_FileProgress; }
    int TotalProgress() const { return m_TotalProgress; }
    const std::string &CurrentFilePath() const { return m_CurrentFile; }

    std::string m_LastResult;
    std::string m_LocalMeasDir;

    /// Tests shorten the waits; the program keeps the defaults above.
    void SetTimeouts(int connectMs, int requestMs)
    {
        m_ConnectTimeoutMs = connectMs;
        m_RequestTimeoutMs = requestMs;
    }
    /// Tests shorten the upload's wait; the program keeps the default above.
    void SetUploadTimeout(int ms) { m_UploadTimeoutMs = ms; }
    /// Tests lower the listing limits; the program keeps the defaults above.
    void SetListLimits(size_t maxEntries, int timeoutMs)
    {
        m_MaxListEntries = maxEntries;
        m_ListTimeoutMs = timeoutMs;
    }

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

protected:
    bool event(QEvent *e) override;

private:
    // CatalogueLog
    void append(const std::string &line) override { SetText(line, true); }
    void replace(const std::string &text) override { SetText(text, false); }

    /// Posts @p request and waits for its reply of the same type. A null packet on time-out
    /// (also logged), or when not connected.
    Quaylink::Packet Request(Quaylink::Packet &request, int timeoutMs);
    /// Waits for the reply with @p sequence of @p type. Other clients' calls are answered
    /// meanwhile (members with a busy rule answer busy); every other packet stays queued. A
    /// request's wait (sequence not 0) ends as soon as its link is gone.
    Quaylink::Packet WaitForReply(uint16_t type, uint32_t sequence, int timeoutMs);
    /// For a request that got no reply: @p timeoutRecord when it timed out, else (the link was
    /// down) the record's heading followed by the record holding "Not connected".
    std::string NoReplyRecord(const std::string &timeoutRecord) const;
    std::string ReadFileList(Quaylink::Packet &reply, const std::string &path);
    /// The error record of a listing that failed (also the log).
    std::string ListFailure(const std::string &message, const std::string &path);
    /// Sends a remove request for a file or folder (@p kind) and adds its row to the last result.
    int RemoveEntry(Quaylink::Packet &request, const std::string &path, const std::string &kind);
    void ReadDriveList(Quaylink::Packet &reply);
    int OnConnectResult(Quaylink::Packet &packet);
    void OnConnectionDropped(Quaylink::Packet &packet);
    void OnScriptListCompleted(Quaylink::Packet &packet);
    // Script notifications (notifications.cpp).
    void OnScriptStarted(Quaylink::Packet &packet);
    void OnScriptFinished(Quaylink::Packet &packet);
    void OnBeginFileTransfer(Quaylink::Packet &packet);
    void OnFileProgress(Quaylink::Packet &packet);
    void OnEndFileTransfer(Quaylink::Packet &packet);
    void OnDirDeleted(Quaylink::Packet &packet);
    void OnFileDeleted(Quaylink::Packet &packet);
    void OnNamed(Quaylink::Packet &packet, const char *what);
    // Prompts (prompts.cpp).
    void OnDirPrompt(Quaylink::Packet &packet);
    void OnFilePrompt(Quaylink::Packet &packet);
    void OnFileErrorPrompt(Quaylink::Packet &packet);
    /// The same question whatever the names: the packet's fields are not read.
    void OnDirFileMismatchPrompt();
    /// Asks for one of @p options while the running list waits for an answer. @return the
    /// choice; -1 when none is to be given: the list no longer waits, or Cancel (which shows
    /// "CANCELLED" and stops the list).
    int SelectForRunningList(const std::vector<std::string> &options);
    /// Asks for one of @p options and answers a directory or file prompt of @p type by the choice.
    void AnswerChoice(uint16_t packetType, int type, const std::vector<std::string> &options);
    /// Whether the list that sent a prompt still runs and waits for it.
    bool IsAsking(uint64_t list) const;
    /// Whether a question of @p list is still to be answered: its list waits for it, and, for an
    /// upload, its call's time has not run out.
    bool QuestionStillOpen(uint64_t list) const;
    /// The completed display with "CANCELLED", and the running list stopped.
    void ShowTransferCancelled();
    /// Keeps a file the running list skipped after an error, for the list's result.
    void NoteFileFailure(const std::string &name, int32_t error);
    /// The script of the running list with this identity (its index); null when unknown.
    Quaylink::Script *ScriptOf(uint32_t identity) const;
    void SetStatus(const std::string &text);
    /// Sets the progress values (each 0 to 100) and tells the observers.
    void SetProgress(int file, int total);
    void ShowTransferCompleted();
    void SetupDownloadScript(Quaylink::Script &script, const std::string &srcDir, const std::string &dstDir,
                             const std::string &file);
    Quaylink::Script &ScriptAt(int i);
    /// Handles what the last list left queued, so that none of it counts for the new one, and
    /// readies the display. Only once no list runs (CTyr refuses a transfer before).
    void BeginTransfer();
    void StartScripts(int count);
    /// Runs @p scripts; every list has a serial number of its own.
    void ExecuteList(std::vector<Quaylink::Script *> scripts);
    /// Ends the running list now (its end notifications still come) and drops the engine.
    void StopEngine();
    /// Waits for the upload's script-finished packet, handling its other notifications and
    /// prompts meanwhile. A null packet when it did not come within @p timeoutMs.
    Quaylink::Packet WaitForUploadEnd(int timeoutMs);

    bool m_Busy = false;
    std::string m_CurrentFile;
    std::string m_LocalDestFolder;
    std::unique_ptr<Quaylink::PacketHandler> m_PacketHandler;
    std::unique_ptr<Quaylink::FileServer> m_FileServer;
    std::unique_ptr<Quaylink::ScriptEngine> m_ScriptEngine;
    std::unique_ptr<ChoicePrompter> m_ChoicePrompter;
    /// Serial number of the list last started: a prompt answered after its list has ended is
    /// not sent to a later one.
    uint64_t m_ListSerial = 0;
    /// The running transfer was cancelled or lost its link: its end keeps that status line.
    bool m_TransferInterrupted = false;
    /// Files the running list skipped after an error: "{name,error text}" records, and how many
    /// there were (the records stop at kMaxFailuresListed).
    std::string m_FileFailures;
    size_t m_FileFailureCount = 0;
    size_t m_FailuresBeforeScript = 0;
    /// While an upload waits for its end: the serial number of its list, whose script-finished
    /// packet is kept here. 0 otherwise.
    uint64_t m_UploadList = 0;
    std::chrono::steady_clock::time_point m_UploadDeadline;
    /// The script-finished packet taken for an upload, and the serial number of its list.
    std::unique_ptr<Quaylink::Packet> m_UploadEnd;
    uint64_t m_UploadEndList = 0;
    int m_UploadTimeoutMs = kUploadTimeoutMs;
    std::vector<std::unique_ptr<Quaylink::Script>> m_Scripts;
    std::unique_ptr<Quaylink::Script> m_SpareScript;
    /// The scripts of the list last handed to the engine, in its order.
    std::vector<Quaylink::Script *> m_RunningList;
    uint32_t m_RunningScript = 0;
    MediumTable m_MediumTable;
    DriveTable m_DriveTable;
    int m_ConnectionType = 0;
    std::string m_ConnectionString;
    std::string m_LocalDriveLetters;
    std::string m_CatalogueDriveLetters;
    std::string m_LogText;
    std::string m_StatusText;
    int m_FileProgress = 0;
    int m_TotalProgress = 0;
    std::string m_Volumes;
    DeletedList m_DeletedList;
    int m_ScriptsStarted = 0;
    int m_ScriptsFinished = 0;
    uint64_t m_BytesDone = 0;
    uint64_t m_TotalBytes = 0;
    uint64_t m_CurrentFileSize = 0;
    /// Log lines of the entries a listing refused (names too long), shown below its result.
    std::string m_ListRefusals;
    /// The last request got no reply because its link was down, not because time ran out.
    bool m_NoReplyLinkDown = false;
    int m_ConnectTimeoutMs = kConnectTimeoutMs;
    int m_RequestTimeoutMs = kRequestTimeoutMs;
    size_t m_MaxListEntries = kMaxListEntries;
    int m_ListTimeoutMs = kListTimeoutMs;
};

} // namespace tyrserver
