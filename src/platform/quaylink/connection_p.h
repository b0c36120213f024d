#pragma once

// One open link of a FileServer: sends requests with sequence numbers and routes each reply to
// the caller waiting for it (Await) or, for the latest posted request, to the packet handler.

#include "packethandler_p.h"

#include <chrono>
#include <map>
#include <thread>

namespace Quaylink {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(std::shared_ptr<PacketHandler::Sink> sink);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /// Limits of the stream to be started (its block size and a serial rate are the link's).
    void setLimits(const StreamLimits &limits) { m_limits = limits; }
    /// The local link: requests are answered in-process by @p service.
    void startLocal(std::unique_ptr<FileService> service, const LinkInfo &info);
    /// A byte-stream link over @p fd (owned from now on); @p blockSize cuts writes (0: whole).
    /// A frame that cannot be written in its time (the peer stopped reading) ends the link.
    void startStream(int fd, size_t blockSize, const LinkInfo &info);

    uint32_t post(Packet &request);
    uint32_t send(Packet &request);
    /// Sends @p requests together (one write on a stream); their sequence numbers, all 0 when
    /// the link is down or the write fails.
    std::vector<uint32_t> sendAll(std::vector<Packet> &requests);
    Packet await(uint32_t sequence, int timeoutMs);
    void forget(uint32_t sequence);
    /// Closes the link on request; the handler hears a normal end (error 0).
    void close();
    /// An opener gave up or the FileServer moved on: nothing more is reported.
    void cancel();
    /// Ends the link as lost with @p error (a peer that stopped answering): the handler hears
    /// the loss, and the peer sees the link gone.
    void giveUp(int32_t error);
    /// SteadyMs() when bytes last came from the peer (or the link started): a long reply that
    /// keeps arriving is no silence (one that stops arriving loses the link by its frame time).
    int64_t lastHeard() const { return m_lastHeard; }
    /// Counts a reply the peer left out while answering others; returns the count so far.
    int countMissedReply() { return ++m_missedReplies; }
    bool cancelled() const { return m_cancelled; }

    bool isUp() const;
    /// The error the link went down with; ErrOk while up or when closed on request.
    int32_t downError() const;
    LinkInfo info() const;
    const std::shared_ptr<PacketHandler::Sink> &sink() const { return m_sink; }

private:
    uint32_t transmit(Packet &request, bool posted);
    bool writeFrame(const Packet &request, uint32_t sequence);
    /// Hands a reply on; false when it ended the link (a reply of another type than asked for).
    bool onReply(const Packet &reply);
    void hangUp();
    void onDown(int32_t error);
    void readerLoop();

    std::shared_ptr<PacketHandler::Sink> m_sink;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_up = false;
    int32_t m_downError = ErrOk;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<int64_t> m_lastHeard{0};
    std::atomic<int> m_missedReplies{0};
    uint32_t m_nextSequence = 1;
    uint32_t m_latestPost = 0;
    uint16_t m_latestPostType = 0;
    /// Requests sent and waited for: sequence number -> the request's type, which its reply has.
    std::map<uint32_t, uint16_t> m_awaiting;
    std::map<uint32_t, Packet> m_replies;
    LinkInfo m_info;

    std::unique_ptr<FileService> m_service;
    std::mutex m_serviceMutex;

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    StreamLimits m_limits;
    std::mutex m_writeMutex;
    std::thread m_reader;
};

/// Opens the byte stream of a link type (named pipe, socket, serial).
/// @return 0 and the fd, or an error code
int32_t openLink(int type, const std::string &connection, int &fd, size_t &blockSize, LinkInfo &info);

/// Writes all of @p size bytes (in pieces of @p blockSize when not 0) to a non-blocking @p fd
/// before @p deadline. Sockets are written without SIGPIPE: a peer that has gone is a failed
/// write, never the end of the process.
bool writeAll(int fd, const char *data, size_t size, size_t blockSize,
              std::chrono::steady_clock::time_point deadline);

/// Writes @p packet as one frame numbered @p sequence to a non-blocking @p fd, within the time
/// @p limits give a frame of its size.
bool writePacket(int fd, const Packet &packet, uint32_t sequence, const StreamLimits &limits);

/// Switches @p fd to non-blocking mode (left as it is when its flags cannot be read).
void setNonBlocking(int fd);

} // namespace Quaylink
