// quayfsd's wait for a client measured in time, in a program of its own that CTest runs alone:
// what it measures is the daemon's work, which other tests running beside it would slow.

#include "holdingprocess.h"
#include "quayfsdhostile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Quaylink;
using namespace vexhaul::test;

namespace {

// Another user's processes full of descriptors, holding every place over TCP and coming back for
// those they lose, cost a client of the served user no pass over them: the look-up of its process
// reads only its own user's processes. Every round is served well within the bound (without the
// crowd: some tens of milliseconds); a look-up that reads the other user's 5 million
// descriptors takes seconds.
TEST_F(QuayfsdHostile, AnotherUsersDescriptorsCostAClientOfThisUserNoWait)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running processes as another user needs root";
    const std::string where = "tcp:" + std::to_string(freeTcpPort());
    Daemon daemon(tree.path("inst"), where);
    ASSERT_TRUE(daemon.running());
    constexpr uid_t kNobody = 65534;
    constexpr int kDescriptorsEach = 19000; // within the usual hard limit of 20,000
    // The idle ones first: a pass over the user's processes in the order they came meets them
    // before those that hold the places.
    std::vector<std::unique_ptr<HoldingProcess>> holders, idle;
    for (int i = 0; i < 250; ++i)
        idle.push_back(std::make_unique<HoldingProcess>(where, 0, 0, kNobody, kDescriptorsEach));
    for (auto &process : idle)
        ASSERT_TRUE(process->holding(1, 0, 60000));
    for (int i = 0; i < 16; ++i)
        holders.push_back(std::make_unique<HoldingProcess>(where, 1, 3000, kNobody, kDescriptorsEach));
    for (auto &process : holders)
        ASSERT_TRUE(process->holding(1, 0, 30000));
    auto holderConnects = [&] {
        int all = 0;
        for (auto &process : holders)
            all += process->connects();
        return all;
    };
    std::vector<int> served;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The place a round took given back to the crowd: one of its processes that lost its
        // connection has come back (it tries ten times a second), or some time has passed.
        const int before = holderConnects();
        for (const auto until = Clock::now() + std::chrono::seconds(3); round > 0 && holderConnects() <= before &&
                                                                       Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int ms = msToBeServed(where);
        EXPECT_GE(ms, 0) << "not served";
        EXPECT_LE(ms, 3000);
        served.push_back(ms);
    }
    std::sort(served.begin(), served.end());
    EXPECT_LE(served[served.size() / 2], 1000)
        << "served in " << served.front() << " to " << served.back() << " ms";
    EXPECT_TRUE(daemon.running());
}

} // namespace
