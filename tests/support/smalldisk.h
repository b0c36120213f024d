#pragma once

// Runs a piece of a test where a folder is a disk of a few kilobytes, so that writes into it
// fail as on a full disk (ENOSPC): in a child process with a mount namespace of its own, in which
// a tmpfs of that size is mounted over the folder. Nothing outside the child sees the mount.
//
// @code
//   const int result = vexhaul::test::OnASmallDisk(folder, "64k", [&] { return writeALot(folder) ? 1 : 0; });
//   if (result == vexhaul::test::kNoSmallDisk) GTEST_SKIP() << "no mount namespace can be made here";
//   EXPECT_EQ(result, 0);
// @endcode

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace vexhaul::test {

/// The result of OnASmallDisk when no mount namespace can be made here.
constexpr int kNoSmallDisk = 77;

/// Runs @p body in a child process in which a tmpfs of @p size ("64k") is mounted at @p folder.
///
/// @return the body's result as the child's exit code (0: passed; keep it below 77), kNoSmallDisk
///         when no such namespace can be made here, 99 when the child did not end normally
inline int OnASmallDisk(const std::string &folder, const std::string &size, const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWNS) != 0) {
            // Without the right to it: as the root of a user namespace of one's own.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(kNoSmallDisk);
            auto put = [](const char *path, const std::string &text) {
                const int fd = open(path, O_WRONLY | O_CLOEXEC);
                (void)!write(fd, text.data(), text.size());
                close(fd);
            };
            put("/proc/self/setgroups", "deny");
            put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            _exit(kNoSmallDisk);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace vexhaul::test
