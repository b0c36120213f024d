#pragma once

// The client of the instrument server for one instrument: a worker thread that alone owns the
// instrument's server instance and serves one text command at a time.
//
// @code
//   CVexCOM client;                                  // the worker starts at once
//   std::string reply = client.SendCommand("getver"); // blocks until answered
//   client.PostCommand("getfile {mem,a.vbf},/tmp/x");  // asynchronous: the caller must be
//   std::string r;                                    // the only sender until it has the reply
//   while (!client.WaitReply(10, r)) ...
// @endcode
//
// A failed call is retried up to three times, each time with a new server instance that is
// connected again with the stored connection text. After every command the worker fetches the
// server's pending errors ("GetErrors") and messages ("GetMsg").
//
// @note Lock order: a caller that holds the scheduler's lock may call SendCommand (which takes
//       the callers' lock); code holding the callers' lock never takes the scheduler's.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vexsrv {
class IVexServer;
}

class CVexCOM {
public:
    /// Starts the worker. @p owner is the window handed to the server's SetOwnerWindow (0: none).
    explicit CVexCOM(std::uintptr_t owner = 0);
    /// Stops the worker after the request it serves; blocks until then.
    virtual ~CVexCOM();
    CVexCOM(const CVexCOM &) = delete;
    CVexCOM &operator=(const CVexCOM &) = delete;

    /// Sends @p command and waits for its reply; callers of one client never overlap.
    std::string SendCommand(const std::string &command);
    /// Hands @p command to the worker without waiting (no lock). Always true.
    bool PostCommand(const std::string &command);
    /// Waits up to @p timeoutMs milliseconds (-1: without limit) for the reply to the last
    /// request and takes it (no lock).
    ///
    /// @param reply set to the reply when one came; an empty reply is a reply too
    /// @return true when a reply was taken, false when the time ran out
    bool WaitReply(int timeoutMs, std::string &reply);
    /// Keeps every SendCommand caller waiting while the holder posts and collects requests of
    /// its own with PostCommand and WaitReply (the request and reply slots are single). The
    /// holder must not call SendCommand itself.
    std::unique_lock<std::mutex> ExclusiveSender() { return std::unique_lock<std::mutex>(m_CallersLock); }

    /// The connection text used to connect again after a failed call.
    std::string GetConnection() const;
    /// Sets the connection text (the connect flow stores the "getconnection" reply).
    void SetConnection(const std::string &connection);
    /// The last "GetErrors" reply; empty when it was "OK" or none came.
    std::string GetErrors() const;
    /// The last "GetMsg" reply; empty when it was "OK" or none came.
    std::string GetMessages() const;

private:
    void ThreadProc();
    void Serve(const std::string &command);
    bool ConnectServer();
    bool CallServer(std::string &reply, const std::string &command);
    void SignalReply();

    mutable std::mutex m_StateLock; ///< guards the texts and both events; never held while calling out
    std::condition_variable m_Signal;
    std::string m_Command;
    std::string m_Reply;
    std::string m_Errors;
    std::string m_Messages;
    std::string m_Connection;
    bool m_RequestSignalled = false; ///< auto-reset request event
    bool m_ReplySignalled = false;   ///< auto-reset reply event
    bool m_Quit = false;

    const std::uintptr_t m_Owner;
    std::mutex m_CallersLock;
    std::unique_ptr<vexsrv::IVexServer> m_Server; ///< the worker's alone
    std::thread m_Worker;
};
