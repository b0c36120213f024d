// Serving a file service over one byte stream (quayfsd's side of a link).

#include "connection_p.h"
#include "packet_p.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace Quaylink {

namespace {

using Clock = std::chrono::steady_clock;

/// Replies shorter than this are gathered and sent together, up to about this many bytes.
constexpr size_t kTogetherLimit = 64 * 1024;

} // namespace

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void ServeStream(int fd, FileService &service, const std::atomic<bool> *stop, const StreamLimits &limits,
                 std::atomic<int64_t> *lastRequest)
{
    setNonBlocking(fd);
    FrameReader frames(limits.maxRequestPayload);
    std::vector<char> chunk(64 * 1024);
    Clock::time_point frameStart;
    // The last moment the link was busy: its start, a frame begun or a reply sent.
    Clock::time_point lastBusy = Clock::now();
    for (;;) {
        if (stop && *stop)
            return;
        int64_t waitMs = 200;
        if (frames.pendingFrameSize() == 0 && limits.idleMs > 0) {
            // An idle link holds one of the server's places: it gives it up after a while.
            auto left = lastBusy + std::chrono::milliseconds(limits.idleMs) - Clock::now();
            waitMs = std::min<int64_t>(waitMs,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
            if (waitMs <= 0)
                return;
        }
        if (size_t pending = frames.pendingFrameSize()) {
            // A frame that has begun must finish in its time, or the client goes: a stalled or
            // trickling sender never holds its buffer for long.
            auto left = frameStart + limits.frameTime(pending) - Clock::now();
            waitMs = std::min<int64_t>(waitMs,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
            if (waitMs <= 0)
                return;
        }
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(waitMs));
        if (n < 0 && errno != EINTR)
            return;
        if (n <= 0)
            continue;
        ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return;
        if (frames.pendingFrameSize() == 0)
            frameStart = lastBusy = Clock::now();
        frames.append(chunk.data(), static_cast<size_t>(got));
        Frame frame;
        DecodeResult r;
        // The small replies to the requests that came together go out together, in one write:
        // a client that asks many things ahead (the opens of a folder's files) is woken once
        // for them, not once for each.
        std::string together;
        auto sendTogether = [&] {
            if (together.empty())
                return true;
            const bool sent = writeAll(fd, together.data(), together.size(), limits.blockSize,
                                       Clock::now() + limits.frameTime(together.size()));
            together.clear();
            return sent;
        };
        while ((r = frames.next(frame)) == DecodeResult::Ok) {
            // A whole request has come: the client is in use (marked before the reply goes,
            // so that a client that has its answer is already counted as served).
            if (lastRequest)
                *lastRequest = SteadyMs();
            Packet reply =
                service.Handle(Packet::FromWire(frame.type, frame.sequence, std::move(frame.payload)));
            const std::string &payload = reply.Payload();
            if (payload.size() < kTogetherLimit) {
                together += encodeFrameHeader(reply.Type(), frame.sequence, static_cast<uint32_t>(payload.size()));
                together += payload;
                if (together.size() >= kTogetherLimit && !sendTogether())
                    return;
            } else if (!sendTogether() || !writePacket(fd, reply, frame.sequence, limits)) {
                return;
            }
            frameStart = lastBusy = Clock::now();
        }
        if (!sendTogether())
            return;
        if (r == DecodeResult::Corrupt)
            return; // no way to find the next frame: end this client's session
    }
}

} // namespace Quaylink
