// quayfsd's look-up of the process behind a TCP connection from this machine, weighed by what
// it reads: only the processes of the connection's own user, and no more than its allowance,
// however many processes and descriptors another user holds.

#include "quayfsd/peers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <set>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kCrowdUser = 65534;
constexpr uid_t kNewcomerUser = 65533;

/// A child process running as @p uid that holds @p descriptors more descriptors (or, with a
/// port, one TCP connection to 127.0.0.1:port) until the object goes.
class OtherUsersProcess {
public:
    OtherUsersProcess(uid_t uid, int descriptors, int port = 0)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            rlimit files{static_cast<rlim_t>(descriptors + 64), static_cast<rlim_t>(descriptors + 64)};
            if ((descriptors > 0 && ::setrlimit(RLIMIT_NOFILE, &files) != 0) ||
                ::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(1);
            for (int i = 0; i < descriptors; ++i)
                if (::fcntl(ready[1], F_DUPFD_CLOEXEC, 0) < 0)
                    ::_exit(1);
            if (port != 0) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
                    ::_exit(1);
            }
            (void)!::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        m_ready = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherUsersProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OtherUsersProcess(const OtherUsersProcess &) = delete;
    OtherUsersProcess &operator=(const OtherUsersProcess &) = delete;

    bool ready() const { return m_ready; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// Another user with many processes full of descriptors, even remembered as likely owners, costs
// the look-up of a newcomer of this user nothing: the newcomer's process is found, and not one of
// the other user's descriptors is read. A look-up that would go beyond its allowance stops there.
TEST(QuayfsdLookup, ALookUpReadsOnlyTheNewcomersUsersProcessesWithinItsAllowance)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "processes of two other users can only be made by root";
    constexpr int kCrowd = 20, kDescriptorsEach = 2000;
    std::vector<std::unique_ptr<OtherUsersProcess>> crowd;
    std::set<pid_t> crowdPids;
    for (int i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<OtherUsersProcess>(kCrowdUser, kDescriptorsEach));
        ASSERT_TRUE(crowd.back()->ready());
        crowdPids.insert(crowd.back()->pid());
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length), 0);
    OtherUsersProcess newcomer(kNewcomerUser, 0, ntohs(addr.sin_port));
    ASSERT_TRUE(newcomer.ready());
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    const quayfsd::Peer peer = quayfsd::PeerOf(accepted);
    EXPECT_EQ(peer.uid, kNewcomerUser);
    ASSERT_NE(peer.socketInode, 0u);

    // The crowd's processes as the likely ones (were they remembered for this user).
    quayfsd::OwnerSearch search;
    search.likely = crowdPids;
    quayfsd::LookupCost cost;
    const auto owners = quayfsd::OwnersOfSockets({peer.socketInode}, peer.uid, search, {}, &cost);
    ASSERT_EQ(owners.count(peer.socketInode), 1u);
    EXPECT_EQ(owners.at(peer.socketInode), newcomer.pid());
    for (const pid_t pid : cost.processes)
        EXPECT_EQ(crowdPids.count(pid), 0u) << "a process of the other user was read";
    EXPECT_LT(cost.descriptors, 1000u) << "the other user holds " << kCrowd * kDescriptorsEach;
    EXPECT_TRUE(search.likely.empty()) << "processes of another user are no longer likely";

    // Looking among the crowd's own processes for a socket none holds: no more than the
    // allowance is read, and the next look-up goes on where this one stopped.
    quayfsd::OwnerSearch crowdSearch;
    quayfsd::LookupLimits limits;
    limits.descriptors = 3 * kDescriptorsEach;
    quayfsd::LookupCost first, second;
    EXPECT_TRUE(quayfsd::OwnersOfSockets({1}, kCrowdUser, crowdSearch, limits, &first).empty());
    EXPECT_LE(first.descriptors, limits.descriptors);
    EXPECT_NE(crowdSearch.resumeAfter, 0);
    EXPECT_TRUE(quayfsd::OwnersOfSockets({1}, kCrowdUser, crowdSearch, limits, &second).empty());
    EXPECT_LE(second.descriptors, limits.descriptors);
    for (const pid_t pid : second.processes)
        EXPECT_TRUE(first.processes.count(pid) == 0 || pid == *first.processes.rbegin()) << pid;
    ::close(accepted);
    ::close(listener);
}

} // namespace
