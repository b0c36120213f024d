#pragma once

// Peers for the link tests: quayfsd's serving code on a Unix socket, a TCP port or a pty made
// here with openpty, run on threads of the test.

#include "platform/quaylink/quaylink.h"
#include "support/temptree.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vexhaul::test {

enum class PeerKind { Unix, Tcp, Serial };

class TestPeer {
public:
    TestPeer(PeerKind kind, std::string root);
    ~TestPeer();
    TestPeer(const TestPeer &) = delete;
    TestPeer &operator=(const TestPeer &) = delete;

    int connectionType() const;
    /// The text a client gives to FileServer::Connect.
    const std::string &connectionText() const { return m_text; }

private:
    void acceptLoop();
    PeerKind m_kind;
    std::string m_root;
    std::string m_text;
    std::string m_socketPath;
    int m_listener = -1;
    int m_master = -1;
    int m_slave = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_clients;
};

/// Connects @p server and waits for its connect result; returns the error code.
int connectAndWait(Quaylink::FileServer &server, Quaylink::PacketHandler &handler, int type,
                   const std::string &text);

/// Writes a file of @p size pseudo-random bytes (seeded by @p seed).
std::string randomBytes(size_t size, unsigned seed);

/// Every file below @p folder as "relative path" -> contents.
std::vector<std::pair<std::string, std::string>> snapshot(const std::string &folder);

} // namespace vexhaul::test
