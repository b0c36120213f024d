/*
 * Carries requests to a file service and brings the replies back, either by calling a service in
 * this process or over a descriptor read by a thread of its own. transmit() numbers each request;
 * onReply() matches a reply by number and type, then keeps it for await() or hands a posted
 * request's reply to the sink. The first onDown() ends the link for good and wakes the waiters.
 * m_mutex guards the numbering and the reply tables, m_writeMutex keeps frames whole on the
 * descriptor. One of the start methods must run before requests are made.
 */
#include "connection_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quaylink {

// Returns true only when all bytes are written. After false, part of the data may already be out,
// so the stream cannot carry another frame and the callers end the link.
bool writeAll(int fd, const char *data, size_t size, size_t blockSize, std::chrono::steady_clock::time_point deadline)
{
    bool socket = true;
    size_t done = 0;
    while (done < size) {
        size_t chunk = size - done;
        // A block size of 0 means no splitting. With 1024, 2500 bytes are offered as 1024, 1024
        // and 452 when each write takes its whole block.
        if (blockSize > 0 && chunk > blockSize)
            chunk = blockSize;
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end
        // the process.
        ssize_t n = socket ? ::send(fd, data + done, chunk, MSG_NOSIGNAL) : ::write(fd, data + done, chunk);
        if (n < 0 && errno == ENOTSOCK && socket) {
            socket = false; // a tty or a pipe
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            // The result is not needed: the next write shows whether there is room, and the time
            // left is worked out again each round.
            poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
            continue;
        }
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writePacket(int fd, const Packet &packet, uint32_t sequence, const StreamLimits &limits)
{
    const std::string &payload = packet.Payload();
    auto deadline = std::chrono::steady_clock::now() + limits.frameTime(kFrameHeaderSize + payload.size());
    std::string header = encodeFrameHeader(packet.Type(), sequence, static_cast<uint32_t>(payload.size()));
    // Small frames go out in one write, so Nagle's algorithm never holds half a frame back.
    if (payload.size() < 64 * 1024) {
        header += payload;
        return writeAll(fd, header.data(), header.size(), limits.blockSize, deadline);
    }
    // A payload of 64 KiB or more is written from its own buffer, which saves copying it. Both
    // writes share one deadline, and a failed header stops the payload.
    return writeAll(fd, header.data(), header.size(), limits.blockSize, deadline) &&
           writeAll(fd, payload.data(), payload.size(), limits.blockSize, deadline);
}

void setNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

Connection::Connection(std::shared_ptr<PacketHandler::Sink> sink) : m_sink(std::move(sink)) {}

Connection::~Connection()
{
    // Set before close(), whose onDown() would otherwise deliver a message to the sink during
    // destruction.
    m_cancelled = true;
    close();
    if (m_reader.joinable())
        m_reader.join();
    if (m_wake[0] >= 0) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
}

void Connection::startLocal(std::unique_ptr<FileService> service, const LinkInfo &info)
{
    std::lock_guard lock(m_mutex);
    m_service = std::move(service);
    m_info = info;
    m_up = true;
    m_lastHeard = SteadyMs();
}

void Connection::startStream(int fd, size_t blockSize, const LinkInfo &info)
{
    // writeAll() can keep its deadline only if a full descriptor returns EAGAIN instead of
    // blocking.
    setNonBlocking(fd);
    {
        std::lock_guard lock(m_mutex);
        m_fd = fd;
        m_limits.blockSize = blockSize;
        // A serial byte usually takes ten bits with its start and stop bits, so 115200 baud gives
        // 11520 bytes per second. The lower bound keeps a rate under 10 from becoming 0.
        if (info.baudRate > 0)
            m_limits.bytesPerSecond = std::max<uint32_t>(info.baudRate / 10, 1);
        m_info = info;
        m_up = true;
    }
    m_lastHeard = SteadyMs();
    // Without the pipe the link still works; the reader then notices a close when its poll
    // returns, after 500 ms at most.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    // Started last, because the loop reads the descriptor, the limits and the pipe without taking
    // the lock.
    m_reader = std::thread([this] { readerLoop(); });
}

bool Connection::isUp() const
{
    std::lock_guard lock(m_mutex);
    return m_up;
}

int32_t Connection::downError() const
{
    std::lock_guard lock(m_mutex);
    return m_downError;
}

LinkInfo Connection::info() const
{
    std::lock_guard lock(m_mutex);
    return m_info;
}

// The reply to a posted request goes to the sink; the reply to a sent one waits for await() under
// the number returned. 0 means the request was not sent.
uint32_t Connection::post(Packet &request) { return transmit(request, true); }
uint32_t Connection::send(Packet &request) { return transmit(request, false); }

uint32_t Connection::transmit(Packet &request, bool posted)
{
    if (request.IsNull())
        return 0;
    uint32_t sequence = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_up)
            return 0;
        sequence = m_nextSequence++;
        // 0 stands for failure, so the counter skips it when it wraps.
        if (m_nextSequence == 0)
            m_nextSequence = 1;
        // Recorded before the frame is written, because the reader thread may see the reply before
        // the write returns. A new post replaces the earlier one, whose late reply onReply() then
        // ignores.
        if (posted) {
            m_latestPost = sequence;
            m_latestPostType = request.Type();
        } else {
            m_awaiting[sequence] = request.Type();
        }
    }
    if (posted) {
        // Replies to earlier posts that nobody took are stale now.
        const void *self = this;
        // The origin is set in onReply(), so other connections that share the sink keep their
        // replies.
        if (m_sink)
            m_sink->drop([self](const detail::PacketData &p) { return p.origin == self; });
    }
    if (m_service) {
        Packet reply;
        {
            std::lock_guard lock(m_serviceMutex);
            reply = m_service->Handle(request);
        }
        // The local reply gets the request's number and then passes the same checks as one from
        // the wire.
        PacketAccess::data(reply)->sequence = sequence;
        PacketAccess::data(reply)->received = true;
        onReply(reply);
        return sequence;
    }
    if (!writeFrame(request, sequence)) {
        onDown(ErrConnectionFailed);
        return 0;
    }
    return sequence;
}

// Sends the batch as one write. Null requests keep 0: with 7 as the next number and the second of
// three requests null, the result is 7, 0, 8.
std::vector<uint32_t> Connection::sendAll(std::vector<Packet> &requests)
{
    std::vector<uint32_t> sequences(requests.size(), 0);
    if (m_service) {
        for (size_t i = 0; i < requests.size(); ++i)
            sequences[i] = transmit(requests[i], false);
        return sequences;
    }
    std::string frames;
    {
        // Held for the whole loop, so the batch gets consecutive numbers, and released before the
        // write, so the reader can file replies meanwhile.
        std::lock_guard lock(m_mutex);
        if (!m_up)
            return sequences;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].IsNull())
                continue;
            sequences[i] = m_nextSequence++;
            if (m_nextSequence == 0)
                m_nextSequence = 1;
            m_awaiting[sequences[i]] = requests[i].Type();
            frames += encodePacket(requests[i], sequences[i]);
        }
    }
    bool written = false;
    {
        std::lock_guard lock(m_writeMutex);
        written = m_fd >= 0 && writeAll(m_fd, frames.data(), frames.size(), m_limits.blockSize,
                                        std::chrono::steady_clock::now() + m_limits.frameTime(frames.size()));
    }
    if (!written) {
        onDown(ErrConnectionFailed);
        {
            // A failed batch is reported as unsent as a whole, though some frames may have reached
            // the peer. Erasing the 0 of a null request does nothing, since 0 is never a key.
            std::lock_guard lock(m_mutex);
            for (uint32_t sequence : sequences)
                m_awaiting.erase(sequence);
        }
        std::fill(sequences.begin(), sequences.end(), 0);
    }
    return sequences;
}

bool Connection::writeFrame(const Packet &request, uint32_t sequence)
{
    std::lock_guard lock(m_writeMutex);
    if (m_fd < 0)
        return false;
    return writePacket(m_fd, request, sequence, m_limits);
}

// Runs on the reader thread, or within transmit() for a local service. False tells the reader to
// hang up; a reply nobody expects is ignored and gives true.
bool Connection::onReply(const Packet &reply)
{
    m_lastHeard = SteadyMs();
    uint32_t sequence = reply.Sequence();
    bool toHandler = false;
    bool wrongType = false;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_awaiting.find(sequence); it != m_awaiting.end()) {
            wrongType = it->second != reply.Type();
            if (!wrongType) {
                m_replies[sequence] = reply;
                m_changed.notify_all();
                return true;
            }
        } else if (sequence != 0 && sequence == m_latestPost) {
            // Only the latest posted request may be answered, and only once; anything else is a
            // late reply or a peer answering more than was asked.
            wrongType = m_latestPostType != reply.Type();
            toHandler = !wrongType;
            // Zero matches no reply, since the test above refuses sequence 0.
            m_latestPost = 0;
        }
    }
    if (wrongType) {
        // A reply of another type than its request's would be read as something else (as one
        // of this side's own notifications, even): the peer cannot be trusted, the link ends.
        onDown(ErrUnexpectedPacket);
        return false;
    }
    if (toHandler && !m_cancelled) {
        // Marks the reply as this connection's, so that a later post can drop it from the sink.
        // Delivery happens with m_mutex released, so code it runs may take that lock.
        PacketAccess::data(reply)->origin = this;
        deliverTo(m_sink, reply);
    }
    return true;
}

// A reply already stored is returned even if the link has gone down since. A null packet means
// timeout, a lost link or a number not awaited. After a timeout the request stays awaited, so a
// later call can still take its reply; forget() ends that.
Packet Connection::await(uint32_t sequence, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto it = m_replies.find(sequence);
        if (it != m_replies.end()) {
            Packet p = it->second;
            m_replies.erase(it);
            m_awaiting.erase(sequence);
            return p;
        }
        if (!m_up || !m_awaiting.count(sequence))
            return Packet();
        // The reply may arrive just as the time runs out, so the table is looked at once more
        // before giving up.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && !m_replies.count(sequence))
            return Packet();
    }
}

void Connection::forget(uint32_t sequence)
{
    std::lock_guard lock(m_mutex);
    m_awaiting.erase(sequence);
    m_replies.erase(sequence);
}

void Connection::onDown(int32_t error)
{
    {
        std::lock_guard lock(m_mutex);
        // The first reason stands: after ErrUnexpectedPacket, the ErrOk of a later close() changes
        // nothing and sends no second message.
        if (!m_up)
            return;
        m_up = false;
        m_downError = error;
        m_changed.notify_all();
    }
    if (!m_cancelled) {
        Packet dropped(PtConnectionDropped);
        dropped << static_cast<uint32_t>(error);
        deliverTo(m_sink, dropped);
    }
}

void Connection::close()
{
    // Set before the byte is written, so a reader woken by it finds the flag. The byte is never
    // read, which keeps the pipe readable.
    m_closing = true;
    if (m_wake[1] >= 0) {
        char c = 0;
        (void)!::write(m_wake[1], &c, 1);
    }
    // A handler may call this on the reader thread, which cannot join itself.
    if (m_reader.joinable() && m_reader.get_id() != std::this_thread::get_id())
        m_reader.join();
    {
        // No writer can be using the descriptor while it is closed, and later ones find -1 instead
        // of a number the system may have reused.
        std::lock_guard lock(m_writeMutex);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    onDown(ErrOk);
}

void Connection::cancel()
{
    m_cancelled = true;
    close();
}

void Connection::giveUp(int32_t error)
{
    // The error is recorded before the shutdown, or the reader could see the stream end first and
    // report ErrConnectionFailed.
    onDown(error);
    hangUp();
}

void Connection::hangUp()
{
    // The reader's end of a link it gave up: the peer sees it gone.
    std::lock_guard lock(m_writeMutex);
    // Shut down and not closed: the reader may still be polling this descriptor, and close()
    // releases it later.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

// Works in two modes: small frames are gathered in chunk and decoded by FrameReader, while the
// rest of a large one is read directly into its payload, which avoids another copy.
void Connection::readerLoop()
{
    using Clock = std::chrono::steady_clock;
    FrameReader frames;
    std::vector<char> chunk(256 * 1024);
    Frame large; // a big frame read straight into its payload
    size_t have = 0;
    bool direct = false;
    Clock::time_point frameStart;
    for (;;) {
        int waitMs = 500;
        // A reply that has begun must finish in its time, as a request must on the serving
        // side: a peer that stalls or trickles loses the link instead of holding its client.
        const size_t pending = direct ? kFrameHeaderSize + large.payload.size() : frames.pendingFrameSize();
        if (pending > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            frameStart + m_limits.frameTime(pending) - Clock::now())
                            .count();
            if (left <= 0) {
                onDown(ErrTimeout);
                return;
            }
            // With 120 ms left for the frame, poll waits 120 ms instead of 500, so the timeout is
            // noticed promptly.
            waitMs = static_cast<int>(std::min<int64_t>(waitMs, left));
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int n = poll(fds, m_wake[0] >= 0 ? 2 : 1, waitMs);
        if (m_closing)
            return;
        if (n <= 0)
            continue;
        // The clock starts with a frame's first bytes, so an idle link never times out here.
        if (!direct && frames.pendingFrameSize() == 0)
            frameStart = Clock::now();
        char *into = direct ? large.payload.data() + have : chunk.data();
        // Room ends with the payload, so the next frame's bytes stay unread. With 200000 of
        // 1000000 bytes present, at most 800000 are read.
        size_t room = direct ? large.payload.size() - have : chunk.size();
        ssize_t got = ::read(m_fd, into, room);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A read of 0 bytes means the peer has closed its end.
        if (got <= 0) {
            onDown(m_closing ? ErrOk : ErrConnectionFailed);
            return;
        }
        m_lastHeard = SteadyMs();
        if (direct) {
            have += static_cast<size_t>(got);
            if (have == large.payload.size()) {
                direct = false;
                if (!onReply(Packet::FromWire(large.type, large.sequence, std::move(large.payload))))
                    return hangUp();
                large = Frame();
            }
            continue;
        }
        frames.append(chunk.data(), static_cast<size_t>(got));
        Frame frame;
        DecodeResult r;
        // One read may bring several frames, and each is handled before the next poll.
        while ((r = frames.next(frame)) == DecodeResult::Ok) {
            if (!onReply(Packet::FromWire(frame.type, frame.sequence, std::move(frame.payload))))
                return hangUp();
            frameStart = Clock::now(); // the next frame's bytes are already here
        }
        if (r == DecodeResult::Corrupt) {
            // The stream cannot be resynchronised; end the link.
            onDown(ErrUnexpectedPacket);
            return;
        }
        direct = frames.takeLargePartial(large, have);
    }
}

} // namespace Quaylink
