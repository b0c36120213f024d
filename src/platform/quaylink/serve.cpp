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

void ServeStream(int fd, FileService &service, const std::atomic<bool> *stop, const StreamLimits &limits)
{
    setNonBlocking(fd);
    FrameReader frames(limits.maxRequestPayload);
    std::vector<char> chunk(64 * 1024);
    Clock::time_point frameStart;
    for (;;) {
        if (stop && *stop)
            return;
        int64_t waitMs = 200;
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
            frameStart = Clock::now();
        frames.append(chunk.data(), static_cast<size_t>(got));
        Frame frame;
        DecodeResult r;
        while ((r = frames.next(frame)) == DecodeResult::Ok) {
            Packet reply =
                service.Handle(Packet::FromWire(frame.type, frame.sequence, std::move(frame.payload)));
            if (!writePacket(fd, reply, frame.sequence, limits))
                return;
            frameStart = Clock::now();
        }
        if (r == DecodeResult::Corrupt)
            return; // no way to find the next frame: end this client's session
    }
}

} // namespace Quaylink
