#pragma once

// The link to the instrument's file server and its synchronous requests: connect and
// disconnect, change folder, list, file information, remove and rename, and the one busy flag
// of the server. Widget-free; part of `TransferEngine`, which routes the packets.
//
// @code
//   tyrserver::FileServerLink link(engine, report);   // packets are posted to engine
//   link.Connect(tyrserver::CtNamedPipe, "/run/user/1000/quayfsd.sock", measDir);
//   std::string listing = link.GetFileList("C:\\MEAS");   // "{name},{A.VXR},..." or an error record
// @endcode
//
// Packets arrive as events of type kBaseMessage + packet type at the receiver given. A request
// posts its packet and takes only its own reply (matched by type and sequence number) within
// its time-out; every other packet stays queued and is handled after the request, in its
// order, while the calls of other clients are still answered. What a request does goes to the
// report's log; a remove adds its row to the report's last result.
//
// Files: fileserverlink.cpp (busy flag, connect, waits), requests.cpp (the requests).

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Quaylink {
class FileServer;
class Packet;
class PacketHandler;
class Script;
} // namespace Quaylink

namespace tyrserver {

class EngineReport;

class FileServerLink {
public:
    /// Event type of packet type 0; a packet of type t arrives as event 1124 + t.
    static constexpr int kBaseMessage = 1124;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kRequestTimeoutMs = 40000;
    /// A folder listing ends with an error beyond this many entries or this time, however
    /// often the server says more follow.
    static constexpr size_t kMaxListEntries = 100000;
    static constexpr int kListTimeoutMs = 120000;
    /// Longest name of a file, folder or drive a peer may give, in bytes; longer ones are refused.
    static constexpr size_t kMaxNameBytes = 255;

    /// Packets of the link are posted to @p receiver; what the link does is told to @p report.
    FileServerLink(QObject &receiver, EngineReport &report);
    ~FileServerLink();
    FileServerLink(const FileServerLink &) = delete;
    FileServerLink &operator=(const FileServerLink &) = delete;

    /// Asks every wait of the program to end at once (the program is about to end: SIGTERM).
    /// Safe in a signal handler.
    static void RequestStop() { s_StopRequested = true; }
    static bool StopRequested() { return s_StopRequested; }

    // --- busy flag: one for the whole server, since all clients share this link ---------------
    /// Sets the flag; false when it was already set (the caller must answer busy).
    bool TryBeginRequest();
    void ClearBusy() { m_Busy = false; }
    bool IsBusy() const { return m_Busy; }
    void SetBusy(bool busy) { m_Busy = busy; }

    // --- connection ---------------------------------------------------------------------------
    /// Connects the file server and replaces the log with the result: "{OK},{type,text}" or
    /// "{error},{...}". @p measDir is named in the status line of a connection made.
    std::string Connect(int type, const std::string &text, const std::string &measDir);
    /// Closes the link; its end is reported by the connection-dropped packet.
    void Disconnect();
    bool IsConnected() const;
    /// The connection string as the link reports it.
    std::string ConnectionString() const;
    /// The connection type last asked for (a CtLocal link lists the PC's drives).
    int ConnectionType() const { return m_ConnectionType; }
    /// A link the server closed (it was idle too long, say) is opened again from the stored
    /// connection, once, when something is to be sent on it. Only after a connection was made
    /// and not closed on request. @return whether the link is up.
    bool EnsureConnected();
    /// A download's source: the link when it is up, else a connection of the type last asked for.
    void SetScriptSource(Quaylink::Script &script);
    /// An upload's destination: the link.
    void SetScriptDestination(Quaylink::Script &script);

    // --- packets and requests -----------------------------------------------------------------
    /// Where the link's packets and the script engine's notifications arrive.
    Quaylink::PacketHandler &Packets() { return *m_PacketHandler; }
    /// Handles every packet event queued for the receiver now.
    void DeliverQueuedPackets();
    /// Posts @p request and waits for its reply of the same type within the request time-out.
    /// A null packet on time-out (also logged), or when not connected.
    Quaylink::Packet Request(Quaylink::Packet &request);
    /// Waits for the reply with @p sequence of @p type. Other clients' calls are answered
    /// meanwhile (members with a busy rule answer busy); every other packet stays queued. A
    /// request's wait (sequence not 0) ends as soon as its link is gone.
    Quaylink::Packet WaitForReply(uint16_t type, uint32_t sequence, int timeoutMs);
    /// For a request that got no reply: @p timeoutRecord when it timed out, else (the link was
    /// down) the record's heading followed by the record holding "Not connected".
    std::string NoReplyRecord(const std::string &timeoutRecord) const;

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

    /// Tests shorten the waits; the program keeps the defaults above.
    void SetTimeouts(int connectMs, int requestMs)
    {
        m_ConnectTimeoutMs = connectMs;
        m_RequestTimeoutMs = requestMs;
    }
    int RequestTimeoutMs() const { return m_RequestTimeoutMs; }
    /// Tests lower the listing limits; the program keeps the defaults above.
    void SetListLimits(size_t maxEntries, int timeoutMs)
    {
        m_MaxListEntries = maxEntries;
        m_ListTimeoutMs = timeoutMs;
    }

private:
    /// Request() with a time-out of its own. A request that changes nothing (ChangesNothing) whose
    /// link goes down before its answer is asked once more on the link opened again.
    Quaylink::Packet RequestWithin(Quaylink::Packet &request, int timeoutMs);
    /// One try of a request. A peer that sent nothing at all for a whole request time-out has
    /// stopped: its link is given up (ErrTimeout), and the next request opens it again; so is
    /// the link of a peer that leaves out a second answer on it.
    Quaylink::Packet RequestOnce(Quaylink::Packet &request, int timeoutMs);
    /// Requests that may be asked again: they read, or change only the link's own folder.
    static bool ChangesNothing(uint16_t type);
    /// For a remove or rename whose link went down before its answer: opens the link again and
    /// tells whether @p path is still there (1), gone (0) or cannot be told (-1).
    int StillThere(const std::string &path);
    /// Reads the connect result into the log and the status line: 0, the server's error code,
    /// or -1 for a result that does not read whole.
    int OnConnectResult(Quaylink::Packet &packet, const std::string &measDir);
    std::string ReadFileList(Quaylink::Packet &reply, const std::string &path);
    /// The error record of a listing that failed (also the log).
    std::string ListFailure(const std::string &message, const std::string &path);
    /// Sends a remove request for a file or folder (@p kind) and adds its row to the last result.
    int RemoveEntry(Quaylink::Packet &request, const std::string &path, const std::string &kind);

    static inline std::atomic<bool> s_StopRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free);

    QObject &m_Receiver;
    EngineReport &m_Report;
    std::unique_ptr<Quaylink::PacketHandler> m_PacketHandler;
    std::unique_ptr<Quaylink::FileServer> m_FileServer;
    bool m_Busy = false;
    int m_ConnectionType = 0;
    std::string m_ConnectionString;
    /// A connection was made and not closed on request: a link lost since is opened again.
    bool m_KeepConnected = false;
    std::string m_MeasDir;
    /// The last request got no reply because its link was down, not because time ran out.
    bool m_NoReplyLinkDown = false;
    /// The last request was sent, and its link went down before the answer came.
    bool m_LostWhileWaiting = false;
    /// Log lines of the entries a listing refused (names too long), shown below its result.
    std::string m_ListRefusals;
    int m_ConnectTimeoutMs = kConnectTimeoutMs;
    int m_RequestTimeoutMs = kRequestTimeoutMs;
    size_t m_MaxListEntries = kMaxListEntries;
    int m_ListTimeoutMs = kListTimeoutMs;
};

} // namespace tyrserver
