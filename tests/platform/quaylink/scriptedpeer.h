#pragma once

// A peer that speaks the link's frames on a Unix socket and answers each request through a
// function of the test, on a thread of its own: a file server that is broken or hostile in
// exactly the way a test needs. One client at a time; a new one may connect after the last.
// The keep-alive a client sends on a new link is answered here, not by the script.

#include "platform/quaylink/packet_p.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vexhaul::test {

class ScriptedPeer {
public:
    /// What the peer does with one request: send @p replies in order (none: stay silent), then
    /// @p raw bytes (one every @p trickleMs when above 0), then hang up when @p hangUp is set.
    struct Answer {
        Answer() = default;
        Answer(std::vector<Quaylink::Packet> r, bool h = false, std::string bytes = {}, int trickle = 0)
            : replies(std::move(r)), hangUp(h), raw(std::move(bytes)), trickleMs(trickle)
        {
        }
        std::vector<Quaylink::Packet> replies;
        bool hangUp = false;
        std::string raw;
        int trickleMs = 0;
    };
    using Script = std::function<Answer(Quaylink::Packet &request)>;

    ScriptedPeer(std::string socketPath, Script script)
        : m_path(std::move(socketPath)), m_script(std::move(script))
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        m_path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        ::unlink(m_path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        ::listen(m_listener, 4);
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    const std::string &path() const { return m_path; }
    /// From now on each client is closed as soon as it connects, as a server with no place
    /// left does.
    void hangUpAtOnce() { m_hangUpAtOnce = true; }
    /// Requests seen so far.
    int requests() const { return m_requests; }
    /// How many times the peer was woken by requests of @p type alone: reads of the socket whose
    /// whole requests (one at least) were all of that type.
    int wakeUpsFor(uint16_t type) const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const std::vector<uint16_t> &types : m_reads)
            count += !types.empty() && std::all_of(types.begin(), types.end(), [&](uint16_t t) { return t == type; });
        return count;
    }

    /// A reply to @p request: same type; the sequence is set when it is sent.
    static Quaylink::Packet replyTo(const Quaylink::Packet &request)
    {
        return Quaylink::Packet(request.Type());
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && m_hangUpAtOnce)
                ::close(fd);
            else if (fd >= 0)
                serve(fd);
        }
    }

    void serve(int fd)
    {
        Quaylink::FrameReader frames;
        char chunk[64 * 1024];
        while (!m_stop) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 50) <= 0)
                continue;
            ssize_t n = ::read(fd, chunk, sizeof(chunk));
            if (n <= 0)
                break;
            frames.append(chunk, static_cast<size_t>(n));
            Quaylink::Frame frame;
            bool open = true;
            std::vector<uint16_t> types; // of the whole requests this read brought
            while (open && frames.next(frame) == Quaylink::DecodeResult::Ok) {
                types.push_back(frame.type);
                Quaylink::Packet request =
                    Quaylink::Packet::FromWire(frame.type, frame.sequence, frame.payload);
                Answer answer;
                if (frame.type == Quaylink::PtKeepAlive) {
                    // The client making sure it is served, as it does on every new link.
                    Quaylink::Packet alive(Quaylink::PtKeepAlive);
                    alive << uint32_t(0);
                    answer.replies.push_back(alive);
                } else {
                    ++m_requests;
                    answer = m_script(request);
                }
                for (const Quaylink::Packet &reply : answer.replies)
                    open = open && sendAll(fd, Quaylink::encodePacket(reply, frame.sequence));
                for (size_t i = 0; open && i < answer.raw.size() && !m_stop;) {
                    const size_t n = answer.trickleMs > 0 ? 1 : answer.raw.size();
                    open = sendAll(fd, answer.raw.substr(i, n));
                    i += n;
                    if (answer.trickleMs > 0)
                        ::usleep(static_cast<useconds_t>(answer.trickleMs) * 1000);
                }
                open = open && !answer.hangUp;
            }
            {
                std::lock_guard lock(m_mutex);
                m_reads.push_back(std::move(types));
            }
            if (!open)
                break;
        }
        ::close(fd);
    }

    static bool sendAll(int fd, const std::string &out)
    {
        for (size_t done = 0; done < out.size();) {
            ssize_t put = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            done += static_cast<size_t>(put);
        }
        return true;
    }

    std::string m_path;
    Script m_script;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hangUpAtOnce{false};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint16_t>> m_reads; // the request types of each read
    std::thread m_thread;
};

} // namespace vexhaul::test
