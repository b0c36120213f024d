#pragma once

// The transfer engine of TyrServer, with no widgets: the one object that CTyr and the window
// use. It runs under a QCoreApplication; a window, when there is one, only observes it.
//
// @code
//   tyrserver::TransferEngine engine;
//   engine.SetConnection(tyrserver::CtNamedPipe, "/run/user/1000/quayfsd.sock");
//   std::string drives = engine.GetDriveList();
//   QObject::connect(&engine, &tyrserver::TransferEngine::statusChanged, ...);
// @endcode
//
// The work is done by four parts, each holding its own state, and the engine forwards each
// member to its part:
//   - FileServerLink (fileserverlink.h): the link, its synchronous requests, the busy flag;
//   - MediaCatalogue (mediacatalogue.h): drives, storage media, catalogue copies and queries,
//     measurement copy and deletion;
//   - ScriptLists (scriptlists.h): the running script list, its notifications and progress,
//     failed files, the upload's wait, stop and cancel;
//   - ListQuestions (listquestions.h): the questions a running list asks, through a
//     ChoicePrompter.
// The engine is the EngineReport (enginereport.h) they all write: the log text, the status
// line, the progress values and the last result, with the signals its observers connect to
// (log lines, the status line, the progress values, the end of a transfer and of a link).
//
// Packets arrive as events of type 1124 + packet type; the engine routes each to its part.
// A synchronous request takes only its own reply; every other packet stays queued and is
// handled after the request, in its order, while the calls of other clients are still
// answered. Error boxes go through the process-wide ui::prompter().
//
// Files: transferengine.cpp (the parts, connecting, the end of a link, packet routing).

#include "enginereport.h"
#include "fileserverlink.h"
#include "listquestions.h"
#include "mediacatalogue.h"
#include "scriptlists.h"

#include "tyrserver/choiceprompter.h"
#include "tyrserver/mediumtable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Quaylink {
class Packet;
class Script;
} // namespace Quaylink

namespace tyrserver {

class TransferEngine : public EngineReport {
    Q_OBJECT
public:
    /// Event type of packet type 0; a packet of type t arrives as event 1124 + t.
    static constexpr int kBaseMessage = FileServerLink::kBaseMessage;

    explicit TransferEngine(QObject *parent = nullptr);
    ~TransferEngine() override;

    // --- busy flag: one for the whole server, since all clients share this engine --------------
    /// Sets the flag; false when it was already set (the caller must answer busy).
    bool TryBeginRequest() { return m_Link.TryBeginRequest(); }
    void ClearBusy() { m_Link.ClearBusy(); }
    bool IsBusy() const { return m_Link.IsBusy(); }

    // --- connection ---------------------------------------------------------------------------
    /// Connects the file server: "{OK},{type,text}" or "{error},{...}"; replaces the log.
    std::string SetConnection(int type, const std::string &text);
    /// Closes the link; its end is reported by the connection-dropped packet.
    void Disconnect() { m_Link.Disconnect(); }
    /// The connection string as the link reports it.
    std::string ConnectionString() const { return m_Link.ConnectionString(); }

    // --- synchronous requests (FileServerLink) ------------------------------------------------
    /// "{name}" and one escaped record per entry, or an error record.
    std::string GetFileList(const std::string &path) { return m_Link.GetFileList(path); }
    /// @return the server's error code, -1 on time-out; @p attributes written only for 0.
    int GetFileInfo(int32_t &attributes, const std::string &path) { return m_Link.GetFileInfo(attributes, path); }
    /// Removes a folder or file; appends a row to the last result. @return code or -1.
    int DeleteFile(const std::string &path) { return m_Link.DeleteFile(path); }
    int RenameFile(const std::string &from, const std::string &to) { return m_Link.RenameFile(from, to); }

    // --- drives, media and catalogue (MediaCatalogue) -----------------------------------------
    /// "{name,description,type,iconindex}" and one record per available drive; fills the
    /// drive and storage-medium tables.
    std::string GetDriveList() { return m_Media.GetDriveList(); }
    /// 0, or -1 when @p text does not begin with a letter.
    int SetFirstMeasPartition(const std::string &text) { return m_Media.SetFirstMeasPartition(text); }
    const std::string &GetVolumes() const { return m_Media.GetVolumes(); }
    const MediumTable &Media() const { return m_Media.Media(); }
    const DriveTable &Drives() const { return m_Media.Drives(); }
    const std::string &LocalDriveLetters() const { return m_Media.LocalDriveLetters(); }
    std::string GetGroupList(int medium) { return m_Media.GetGroupList(medium); }
    std::string GetTitleList(int medium, const std::string &group) { return m_Media.GetTitleList(medium, group); }
    std::string GetIndexList(int medium, const std::string &group, const std::string &title)
    {
        return m_Media.GetIndexList(medium, group, title);
    }
    std::string GetCrypticalName(int medium, const std::string &group, const std::string &title,
                                 const std::string &index, const std::string &date)
    {
        return m_Media.GetCrypticalName(medium, group, title, index, date);
    }
    std::string GetMeasName(int medium, const std::string &crypticalName)
    {
        return m_Media.GetMeasName(medium, crypticalName);
    }
    int GetGroupTitleIndexDate(int medium, const std::string &crypticalName, std::string &group,
                               std::string &title, std::string &index, std::string &date)
    {
        return m_Media.GetGroupTitleIndexDate(medium, crypticalName, group, title, index, date);
    }

    // --- transfers (MediaCatalogue, ScriptLists) ----------------------------------------------
    /// Starts copying every medium's INDEX.DDT below @p folder; the media list or an error.
    std::string GetIndexDDT(const std::string &folder) { return m_Media.GetIndexDDT(folder); }
    /// Starts copying one remote file into @p folder; "{name, srcdir, dstdir}" and its record.
    std::string GetFile(const std::string &path, const std::string &folder, bool overwrite)
    {
        return m_Lists.GetFile(path, folder, overwrite);
    }
    /// Starts copying a measurement from every MEAS folder of @p medium; sets the last result.
    std::string GetMeasurement(int medium, const std::string &crypticalName, const std::string &folder,
                               bool overwrite)
    {
        return m_Media.GetMeasurement(medium, crypticalName, folder, overwrite);
    }
    /// Uploads a PC file into @p remoteFolder and waits up to 20 s for its end: "NoRetry" when
    /// it went well, "Retry" when not, the empty text when the end was not reported in time.
    std::string TransferFile(const std::string &path, const std::string &remoteFolder, bool overwrite)
    {
        return m_Lists.TransferFile(path, remoteFolder, overwrite);
    }
    /// Deletes the measurement from every MEAS folder of @p medium. @return 0.
    int DeleteMeasurement(int medium, const std::string &crypticalName)
    {
        return m_Media.DeleteMeasurement(medium, crypticalName);
    }
    /// True while a script list runs; no new transfer may start then.
    bool IsTransferRunning() const { return m_Lists.IsTransferRunning(); }
    /// The script named by the last script-started or script-finished notification; null
    /// before the first transfer.
    const Quaylink::Script *RunningScript() const { return m_Lists.RunningScript(); }
    /// The path of the file being copied, as its begin notification gave it.
    const std::string &CurrentFilePath() const { return m_Lists.CurrentFilePath(); }

    // --- prompts (ListQuestions) --------------------------------------------------------------
    /// Who answers the engine's questions; a scripted prompter without answers until set.
    void SetChoicePrompter(std::unique_ptr<ChoicePrompter> prompter)
    {
        m_Questions.SetChoicePrompter(std::move(prompter));
    }

    /// The folder the status line names for the measurements, as the client set it.
    std::string m_LocalMeasDir;

    /// Tests shorten the waits; the program keeps the defaults.
    void SetTimeouts(int connectMs, int requestMs) { m_Link.SetTimeouts(connectMs, requestMs); }
    /// Tests shorten the upload's wait; the program keeps the default.
    void SetUploadTimeout(int ms) { m_Lists.SetUploadTimeout(ms); }
    /// Tests lower the listing limits; the program keeps the defaults.
    void SetListLimits(size_t maxEntries, int timeoutMs) { m_Link.SetListLimits(maxEntries, timeoutMs); }

protected:
    bool event(QEvent *e) override;

private:
    void OnConnectionDropped(Quaylink::Packet &packet);

    // In this order: each part uses the ones before it, and goes before them.
    FileServerLink m_Link;
    ScriptLists m_Lists;
    ListQuestions m_Questions;
    MediaCatalogue m_Media;
};

} // namespace tyrserver
