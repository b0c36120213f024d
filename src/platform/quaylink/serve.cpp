// Serving a file service over one byte stream (quayfsd's side of a link).

#include "connection_p.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace Quaylink {

namespace {

using Clock = std::chrono::steady_clock;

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
        while ((r = frames.next(frame)) == DecodeResult::Ok) {
            // A whole request has come: the client is in use (marked before the reply goes,
            // so that a client that has its answer is already counted as served).
            if (lastRequest)
                *lastRequest = SteadyMs();
            Packet reply =
                service.Handle(Packet::FromWire(frame.type, frame.sequence, std::move(frame.payload)));
            if (!writePacket(fd, reply, frame.sequence, limits))
                return;
            frameStart = lastBusy = Clock::now();
        }
        if (r == DecodeResult::Corrupt)
            return; // no way to find the next frame: end this client's session
    }
}

} // namespace Quaylink
