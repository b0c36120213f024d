// Serving a file service over one byte stream (quayfsd's side of a link).

#include "connection_p.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace Quaylink {

void ServeStream(int fd, FileService &service, const std::atomic<bool> *stop, size_t blockSize)
{
    FrameReader frames;
    std::vector<char> chunk(256 * 1024);
    for (;;) {
        if (stop && *stop)
            return;
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, 200);
        if (n < 0 && errno != EINTR)
            return;
        if (n <= 0)
            continue;
        ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return;
        frames.append(chunk.data(), static_cast<size_t>(got));
        Frame frame;
        DecodeResult r;
        while ((r = frames.next(frame)) == DecodeResult::Ok) {
            Packet reply = service.Handle(Packet::FromWire(frame.type, frame.sequence, std::move(frame.payload)));
            const std::string &payload = reply.Payload();
            std::string header = encodeFrameHeader(reply.Type(), frame.sequence, static_cast<uint32_t>(payload.size()));
            // Small replies go out in one write, so Nagle's algorithm never holds half a frame back.
            if (payload.size() < 64 * 1024) {
                header += payload;
                if (!writeAll(fd, header.data(), header.size(), blockSize))
                    return;
            } else if (!writeAll(fd, header.data(), header.size(), blockSize) ||
                       !writeAll(fd, payload.data(), payload.size(), blockSize)) {
                return;
            }
        }
        if (r == DecodeResult::Corrupt)
            return; // no way to find the next frame: end this client's session
    }
}

} // namespace Quaylink
