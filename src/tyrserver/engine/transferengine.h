#pragma once

// The transfer engine of TyrServer, with no widgets: the one object that CTyr and the window
// use. It runs under a QCoreApplication; a window, when there is one, only observes it.
//
// @code
//   tyrserver::TransferEngine engine;
//   engine.SetConnection(tyrserver::CtNamedPipe, "/run/user/1000/quayfsd.sock");
//   std::string drives = engine.Catalogue().GetDriveList();
//   QObject::connect(&engine, &tyrserver::TransferEngine::statusChanged, ...);
// @endcode
//
// The work is done by four parts, each holding its own state. The engine makes them, connects
// them and routes packets to them; callers (CTyr, the program's start-up, tests) hold the parts
// they use and call them directly:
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
} // namespace Quaylink

namespace tyrserver {

class TransferEngine : public EngineReport {
    Q_OBJECT
public:
    /// Event type of packet type 0; a packet of type t arrives as event 1124 + t.
    static constexpr int kBaseMessage = FileServerLink::kBaseMessage;

    explicit TransferEngine(QObject *parent = nullptr);
    ~TransferEngine() override;

    // --- the parts: callers hold the ones they use -------------------------------------------
    /// The link, its synchronous requests and the server's one busy flag.
    FileServerLink &Link() { return m_Link; }
    const FileServerLink &Link() const { return m_Link; }
    /// The running script list: uploads, single downloads, its state and progress.
    ScriptLists &Lists() { return m_Lists; }
    const ScriptLists &Lists() const { return m_Lists; }
    /// Who answers the running list's questions (SetChoicePrompter).
    ListQuestions &Questions() { return m_Questions; }
    /// Drives, storage media, the catalogue copies and their queries, measurements.
    MediaCatalogue &Catalogue() { return m_Media; }
    const MediaCatalogue &Catalogue() const { return m_Media; }

    // --- connection: the one member that needs three parts at once ----------------------------
    /// Connects the file server: "{OK},{type,text}" or "{error},{...}"; replaces the log. A list
    /// still running on the link being replaced is stopped; a CtLocal link names the PC's drives.
    std::string SetConnection(int type, const std::string &text);

    /// The folder the status line names for the measurements, as the client set it.
    std::string m_LocalMeasDir;

protected:
    bool event(QEvent *e) override;

private:
    void OnConnectionDropped(Quaylink::Packet &packet);
    /// The end of the link: the completed display and "CONNECTION DROPPED" for a loss, the
    /// running list ended and the server freed (@p withLogLine: with the log line).
    void EndOfLink(uint32_t error, bool withLogLine);

    // In this order: each part uses the ones before it, and goes before them.
    FileServerLink m_Link;
    ScriptLists m_Lists;
    ListQuestions m_Questions;
    MediaCatalogue m_Media;
};

} // namespace tyrserver
