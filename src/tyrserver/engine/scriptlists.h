#pragma once

// The running script list of the transfer engine: it starts the lists that copy files (a
// download, an upload, and the scripts the catalogue part readies), follows their
// notifications into the log, the status line and the progress values, keeps the files that
// failed for the list's result, waits for an upload's end, and stops or cancels a list.
// Widget-free; part of `TransferEngine`, which routes the notification packets here.
//
// @code
//   tyrserver::ScriptLists lists(link, report);
//   lists.BeginTransfer();
//   std::string result = lists.GetFile("C:\\MEAS\\A.VXR", "/home/me/in", false);
//   // ... the notifications arrive as OnScriptStarted, OnBeginFileTransfer, ...;
//   // OnScriptListCompleted sets the last result and frees the server.
// @endcode
//
// Every list has a serial number of its own: a question or an upload's wait that outlives its
// list does not reach the next one. A cancelled list, or one that lost its link, keeps that
// status line to its end.
//
// Files: scriptlists.cpp (starting, stopping, the upload's wait, the list's end),
// notifications.cpp (script progress: log, status line, progress, counters).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Quaylink {
class Packet;
class Script;
class ScriptEngine;
} // namespace Quaylink

namespace tyrserver {

class EngineReport;
class FileServerLink;

class ScriptLists {
public:
    static constexpr int kUploadTimeoutMs = 20000;
    /// Failed files a transfer's result names one by one; beyond them it gives their number.
    static constexpr size_t kMaxFailuresListed = 1000;

    ScriptLists(FileServerLink &link, EngineReport &report);
    ~ScriptLists();
    ScriptLists(const ScriptLists &) = delete;
    ScriptLists &operator=(const ScriptLists &) = delete;

    // --- the list and its state ---------------------------------------------------------------
    /// True while a script list runs; no new transfer may start then.
    bool IsTransferRunning() const;
    /// True while the running list may open its lost link again: its script is still in its
    /// first requests, one of which it asks once more on a fresh link (its end comes either way).
    bool MayReopenLink() const;
    /// A loss of the link told while the list might open it again, to be told as the link's end
    /// should the list end without a link; taking it clears it.
    void HoldLinkLoss(uint32_t error) { m_HeldLinkLoss = error; }
    uint32_t TakeHeldLinkLoss() { return std::exchange(m_HeldLinkLoss, 0u); }
    /// Serial number of the list last started.
    uint64_t ListSerial() const { return m_ListSerial; }
    /// The script named by the last script-started or script-finished notification; null
    /// before the first transfer.
    Quaylink::Script *RunningScript() const { return ScriptOf(m_RunningScript); }
    /// The engine running the list; null when none was started or it was stopped.
    Quaylink::ScriptEngine *ScriptRunner() const { return m_ScriptEngine.get(); }
    const std::string &CurrentFilePath() const { return m_CurrentFile; }
    /// Whether the upload of @p list has waited out its time.
    bool UploadTimeUp(uint64_t list) const;

    // --- starting a list ----------------------------------------------------------------------
    /// Handles what the last list left queued, so that none of it counts for the new one, and
    /// readies the display. Only once no list runs (CTyr refuses a transfer before).
    void BeginTransfer();
    /// Script @p i of the next list, set to download @p file from @p srcDir into @p dstDir
    /// with the default answers to its questions.
    Quaylink::Script &PrepareDownload(int i, const std::string &srcDir, const std::string &dstDir,
                                      const std::string &file);
    /// Runs the first @p count scripts readied by PrepareDownload.
    void StartScripts(int count);
    /// The total progress follows @p totalBytes of files from now on; both values restart at 0.
    void ExpectBytes(uint64_t totalBytes);
    /// The scripts of the next list look for one name in several folders (a measurement in
    /// every MEAS folder of a medium): a folder that lacks it is no failure while another has it.
    void LookInEveryFolder() { m_LookInEveryFolder = true; }
    /// Starts copying one remote file into @p folder; "{name, srcdir, dstdir}" and its record.
    std::string GetFile(const std::string &path, const std::string &folder, bool overwrite);
    /// Uploads a PC file into @p remoteFolder and waits for its end: "NoRetry" when it went
    /// well, "Retry" when not, the empty text when the end was not reported in time.
    std::string TransferFile(const std::string &path, const std::string &remoteFolder, bool overwrite);
    /// Tests shorten the upload's wait; the program keeps the default above.
    void SetUploadTimeout(int ms) { m_UploadTimeoutMs = ms; }

    // --- ending a list ------------------------------------------------------------------------
    /// Ends the running list now (its end notifications still come) and drops the engine.
    void StopEngine();
    /// The list's link was lost: a list still running ends now, and its end keeps the status line.
    void EndOnLostLink();
    /// The completed display with "CANCELLED", and the running list stopped.
    void Cancel();
    /// The list's end: sets the last result (naming the files that failed), shows the end and
    /// frees the server.
    void OnScriptListCompleted(Quaylink::Packet &packet);
    /// Keeps a file the running list skipped after an error, for the list's result.
    /// @p sourceMissing: the source was not found (in a list that looks in every folder, that
    /// counts only when no folder had it).
    void NoteFileFailure(const std::string &name, int32_t error, bool sourceMissing = false);

    // --- notifications (notifications.cpp) ----------------------------------------------------
    void OnScriptStarted(Quaylink::Packet &packet);
    /// A waiting upload takes its own list's end; any other is counted.
    void OnScriptFinished(Quaylink::Packet &packet);
    void OnBeginFileTransfer(Quaylink::Packet &packet);
    void OnFileProgress(Quaylink::Packet &packet);
    void OnEndFileTransfer(Quaylink::Packet &packet);
    void OnDirDeleted(Quaylink::Packet &packet);
    void OnFileDeleted(Quaylink::Packet &packet);
    void OnNamed(Quaylink::Packet &packet, const char *what);

private:
    /// Counts a finished script into the log and the progress values.
    void CountScriptFinished(Quaylink::Packet &packet);
    /// The script of the running list with this identity (its index); null when unknown.
    Quaylink::Script *ScriptOf(uint32_t identity) const;
    Quaylink::Script &ScriptAt(int i);
    /// Runs @p scripts; every list has a serial number of its own.
    void ExecuteList(std::vector<Quaylink::Script *> scripts);
    /// Waits for the upload's script-finished packet, handling its other notifications and
    /// prompts meanwhile. A null packet when it did not come within @p timeoutMs.
    Quaylink::Packet WaitForUploadEnd(int timeoutMs);

    FileServerLink &m_Link;
    EngineReport &m_Report;
    std::unique_ptr<Quaylink::ScriptEngine> m_ScriptEngine;
    std::vector<std::unique_ptr<Quaylink::Script>> m_Scripts;
    std::unique_ptr<Quaylink::Script> m_SpareScript;
    /// The scripts of the list last handed to the engine, in its order.
    std::vector<Quaylink::Script *> m_RunningList;
    uint32_t m_RunningScript = 0;
    /// Serial number of the list last started: a prompt answered after its list has ended is
    /// not sent to a later one.
    uint64_t m_ListSerial = 0;
    /// The running transfer was cancelled or lost its link: its end keeps that status line.
    bool m_TransferInterrupted = false;
    uint32_t m_HeldLinkLoss = 0;
    /// Files the running list skipped after an error: "{name,error text}" records, and how many
    /// there were (the records stop at kMaxFailuresListed).
    std::string m_FileFailures;
    size_t m_FileFailureCount = 0;
    size_t m_FailuresBeforeScript = 0;
    /// A list that looks for one name in every folder: the scripts whose folder lacked it, the
    /// running script's doing so, and the first such failure (a failure only if all lacked it).
    bool m_LookInEveryFolder = false;
    int m_ScriptsMissingSource = 0;
    bool m_ScriptMissedSource = false;
    std::string m_MissingName;
    int32_t m_MissingError = 0;
    /// While an upload waits for its end: the serial number of its list, whose script-finished
    /// packet is kept here. 0 otherwise.
    uint64_t m_UploadList = 0;
    std::chrono::steady_clock::time_point m_UploadDeadline;
    /// The script-finished packet taken for an upload, and the serial number of its list.
    std::unique_ptr<Quaylink::Packet> m_UploadEnd;
    uint64_t m_UploadEndList = 0;
    int m_UploadTimeoutMs = kUploadTimeoutMs;
    int m_ScriptsStarted = 0;
    int m_ScriptsFinished = 0;
    uint64_t m_BytesDone = 0;
    uint64_t m_TotalBytes = 0;
    uint64_t m_CurrentFileSize = 0;
    std::string m_CurrentFile;
};

} // namespace tyrserver
