#pragma once

// A slow line between a client and a peer: a Unix socket that passes each client's bytes to the
// peer at once, and the peer's bytes back a few at a time (@p chunk bytes every @p gapMs), as a
// slow serial line carries them. One client at a time.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vexhaul::test {

class PacedRelay {
public:
    PacedRelay(std::string path, std::string peerPath, size_t chunk, int gapMs)
        : m_path(std::move(path)), m_peerPath(std::move(peerPath)), m_chunk(chunk), m_gapMs(gapMs)
    {
        ::unlink(m_path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = address(m_path);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        ::listen(m_listener, 4);
        m_thread = std::thread([this] { run(); });
    }
    ~PacedRelay()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    PacedRelay(const PacedRelay &) = delete;
    PacedRelay &operator=(const PacedRelay &) = delete;

    const std::string &path() const { return m_path; }

private:
    static sockaddr_un address(const std::string &path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        return addr;
    }

    void run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr = address(m_peerPath);
            if (::connect(peer, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0)
                relay(client, peer);
            ::close(peer);
            ::close(client);
        }
    }

    /// Passes bytes both ways until either side hangs up; the peer's bytes wait in @c pending
    /// and leave @c m_chunk at a time.
    void relay(int client, int peer)
    {
        std::string pending;
        char buffer[64 * 1024];
        auto nextSend = std::chrono::steady_clock::now();
        while (!m_stop) {
            pollfd fds[2] = {{client, POLLIN, 0}, {peer, POLLIN, 0}};
            if (::poll(fds, 2, 5) < 0)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
                if (n <= 0)
                    return;
                if (i == 0 && !sendAll(peer, buffer, static_cast<size_t>(n)))
                    return;
                if (i == 1)
                    pending.append(buffer, static_cast<size_t>(n));
            }
            if (!pending.empty() && std::chrono::steady_clock::now() >= nextSend) {
                const size_t n = std::min(pending.size(), m_chunk);
                if (!sendAll(client, pending.data(), n))
                    return;
                pending.erase(0, n);
                nextSend = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_gapMs);
            }
        }
    }

    static bool sendAll(int fd, const char *data, size_t size)
    {
        for (size_t done = 0; done < size;) {
            ssize_t put = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            done += static_cast<size_t>(put);
        }
        return true;
    }

    std::string m_path;
    std::string m_peerPath;
    size_t m_chunk;
    int m_gapMs;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace vexhaul::test
