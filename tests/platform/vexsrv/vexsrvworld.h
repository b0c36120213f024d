#pragma once

// A private instrument world for one test: $VEXHAUL_INSTRUMENTS points into a temporary folder
// (seeded with the demo instruments on first use) while the object lives; fault plans are
// cleared on both ends.

#include "platform/vexsrv/vexsrv.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vexsrvtest {

/// The reply of @p server to @p command; a failed call is a test failure.
inline std::string Ask(vexsrv::IVexServer &server, const std::string &command)
{
    std::string reply = "<no reply>";
    EXPECT_TRUE(server.Command(reply, command)) << command;
    return reply;
}

/// How many times the command line @p command reached instrument @p id (vexsrv::CommandLog).
inline int CountSent(const std::string &id, const std::string &command)
{
    const std::vector<std::string> log = vexsrv::CommandLog(id);
    return static_cast<int>(std::count(log.begin(), log.end(), command));
}

/// Whether the command line @p command reached instrument @p id.
inline bool Sent(const std::string &id, const std::string &command)
{
    return CountSent(id, command) > 0;
}

/// The command lines that reached instrument @p id starting with @p prefix, in order.
inline std::vector<std::string> SentLines(const std::string &id, const std::string &prefix)
{
    std::vector<std::string> lines;
    for (const std::string &line : vexsrv::CommandLog(id))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

class WorldScope {
public:
    /// With @p reach OtherUsers the world's tree lies where another user may reach it (a test
    /// whose child process gives up root).
    explicit WorldScope(vexhaul::test::TempTree::Reach reach = vexhaul::test::TempTree::Reach::Private)
        : m_tree("vexhaul-test", reach), m_world(m_tree.path("world"))
    {
        const char *old = std::getenv("VEXHAUL_INSTRUMENTS");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("VEXHAUL_INSTRUMENTS", m_world.c_str(), 1);
        vexsrv::ClearFaults();
    }
    ~WorldScope()
    {
        vexsrv::ClearFaults();
        if (m_hadOld)
            setenv("VEXHAUL_INSTRUMENTS", m_old.c_str(), 1);
        else
            unsetenv("VEXHAUL_INSTRUMENTS");
    }
    WorldScope(const WorldScope &) = delete;
    WorldScope &operator=(const WorldScope &) = delete;

    const std::string &world() const { return m_world; }
    vexhaul::test::TempTree &tree() { return m_tree; }
    /// A server connected to instrument @p id of the world.
    std::unique_ptr<vexsrv::IVexServer> connect(const std::string &id) const
    {
        auto server = vexsrv::CreateVexServer();
        std::string reply;
        if (!server || !server->Command(reply, "SetConnection " + connection(id)) || reply != "OK")
            return nullptr;
        return server;
    }
    /// The connection text of instrument @p id.
    static std::string connection(const std::string &id) { return "x.y,{instrument=" + id + "}"; }

private:
    vexhaul::test::TempTree m_tree;
    std::string m_world;
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace vexsrvtest
