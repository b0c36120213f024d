#pragma once

// Another process on this machine that holds connections to a file server (its Unix socket, or
// "tcp:PORT" on 127.0.0.1), as a local process trying to lock the server would: it opens them,
// keeps them in use with a keep-alive now and then (or leaves them idle), and opens a closed one
// again; or one that connects and closes again in a loop (ConnectFlood). Each runs in a child
// made by fork() that does nothing but system calls, and ends with the object.
//
// @code
//   HoldingProcess hog(socketPath, 16, 1000);   // 16 connections, a keep-alive each second
//   ASSERT_TRUE(hog.holding(16, 16, 10000));    // all connected and answered once
// @endcode

#include "platform/quaylink/packet_p.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace vexhaul::test {

/// The address of a file server's Unix socket, or of "tcp:PORT" on 127.0.0.1; its length.
inline socklen_t addressOf(const std::string &socketPath, sockaddr_storage &addr)
{
    if (socketPath.rfind("tcp:", 0) == 0) {
        auto &in = reinterpret_cast<sockaddr_in &>(addr);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(static_cast<uint16_t>(std::stoi(socketPath.substr(4))));
        return sizeof in;
    }
    auto &un = reinterpret_cast<sockaddr_un &>(addr);
    un.sun_family = AF_UNIX;
    socketPath.copy(un.sun_path, sizeof(un.sun_path) - 1);
    return sizeof un;
}

/// A user id meaning: the test's own user.
constexpr uid_t kSameUser = static_cast<uid_t>(-1);

class HoldingProcess {
public:
    /// Holds @p count connections to @p socketPath, each sending a keep-alive when it connects
    /// and then every @p keepAliveMs; with 0 the connections send nothing at all. With
    /// @p asUser (a test running as root) the process runs as that user and group. With
    /// @p descriptors it also holds that many more descriptors (of a pipe), as a process with
    /// many files open does; one that holds no connections counts as connected once once
    /// they are held.
    HoldingProcess(const std::string &socketPath, int count, int keepAliveMs, uid_t asUser = kSameUser,
                   int descriptors = 0)
    {
        sockaddr_storage addr{};
        const socklen_t addrLength = addressOf(socketPath, addr);
        // Everything the child needs is made here: after fork() it only makes system calls.
        const std::string frame = Quaylink::encodePacket(Quaylink::Packet(Quaylink::PtKeepAlive), 1);
        std::vector<int> fds(static_cast<size_t>(count), -1);
        std::vector<pollfd> polls(static_cast<size_t>(count));
        std::vector<char> chunk(4096);
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid != 0) {
            ::close(report[1]);
            m_report = report[0];
            return;
        }
        ::close(report[0]);
        if (asUser != kSameUser &&
            (::setgroups(0, nullptr) != 0 || ::setgid(asUser) != 0 || ::setuid(asUser) != 0))
            ::_exit(1);
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        for (int i = 0; i < descriptors; ++i)
            if (::fcntl(report[1], F_DUPFD_CLOEXEC, 0) < 0)
                ::_exit(1);
        if (count == 0) {
            const char connected = 'c';
            (void)!::write(report[1], &connected, 1);
        }
        auto open = [&](int &fd) {
            fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), addrLength) != 0 ||
                            (keepAliveMs > 0 && ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0))) {
                ::close(fd);
                fd = -1;
            }
            const char connected = 'c';
            if (fd >= 0)
                (void)!::write(report[1], &connected, 1);
        };
        for (int &fd : fds)
            open(fd);
        auto msSince = [](const timespec &then) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            return (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
        };
        timespec last{}, reopened{};
        clock_gettime(CLOCK_MONOTONIC, &last);
        reopened = last;
        for (;;) {
            for (size_t i = 0; i < fds.size(); ++i)
                polls[i] = {fds[i], POLLIN, 0};
            ::poll(polls.data(), polls.size(), 50);
            // Closed by the server: the place is taken again, ten times a second at most.
            if (msSince(reopened) >= 100) {
                clock_gettime(CLOCK_MONOTONIC, &reopened);
                for (int &fd : fds)
                    if (fd < 0)
                        open(fd);
            }
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i] < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(fds[i], chunk.data(), chunk.size());
                if (n > 0) {
                    const char answered = 'a';
                    (void)!::write(report[1], &answered, 1);
                } else {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
            }
            if (keepAliveMs > 0 && msSince(last) >= keepAliveMs) {
                clock_gettime(CLOCK_MONOTONIC, &last);
                for (int fd : fds)
                    if (fd >= 0)
                        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
            }
        }
    }
    ~HoldingProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }
    HoldingProcess(const HoldingProcess &) = delete;
    HoldingProcess &operator=(const HoldingProcess &) = delete;

    /// Waits up to @p ms until @p connects connections have been made and the server has
    /// answered on the connections @p answers times, in all.
    bool holding(int connects, int answers, int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while ((m_connects < connects || m_answers < answers) &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_report, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char got[256];
            const ssize_t n = ::read(m_report, got, sizeof got);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                ++(got[i] == 'c' ? m_connects : m_answers);
        }
        return m_connects >= connects && m_answers >= answers;
    }

    /// The connections made so far, in all.
    int connects()
    {
        char got[256];
        for (pollfd p{m_report, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
            const ssize_t n = ::read(m_report, got, sizeof got);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                ++(got[i] == 'c' ? m_connects : m_answers);
        }
        return m_connects;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    int m_connects = 0;
    int m_answers = 0;
};

/// Another process on this machine that connects to a file server and closes the connection
/// again, as fast as it can, until the object ends.
///
/// @code
///   ConnectFlood flood("tcp:" + std::to_string(port));
///   ASSERT_TRUE(flood.flooding(2000, 20000));   // 2,000 connections made
/// @endcode
class ConnectFlood {
public:
    explicit ConnectFlood(const std::string &socketPath)
    {
        sockaddr_storage addr{};
        const socklen_t addrLength = addressOf(socketPath, addr);
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid != 0) {
            ::close(report[1]);
            m_report = report[0];
            return;
        }
        ::close(report[0]);
        // The parent reads now and then: a full pipe must not stop the flood.
        ::fcntl(report[1], F_SETFL, O_NONBLOCK);
        for (unsigned made = 0;;) {
            const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), addrLength) == 0 &&
                ++made % 100 == 0) {
                const char hundred = 'h';
                (void)!::write(report[1], &hundred, 1);
            }
            if (fd >= 0)
                ::close(fd);
        }
    }
    ~ConnectFlood()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }
    ConnectFlood(const ConnectFlood &) = delete;
    ConnectFlood &operator=(const ConnectFlood &) = delete;

    /// Waits up to @p ms until the flood has made @p connections connections in all.
    bool flooding(int connections, int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_made < connections && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_report, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char got[256];
            const ssize_t n = ::read(m_report, got, sizeof got);
            if (n <= 0)
                break;
            m_made += 100 * static_cast<int>(n);
        }
        return m_made >= connections;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    int m_made = 0;
};

} // namespace vexhaul::test
