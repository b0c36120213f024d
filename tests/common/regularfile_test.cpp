// What a path names when it names no file that can be read: said so a user learns what to mend,
// never "there is no such file" for a folder, a pipe or a file behind a closed folder.
#include "common/regularfile.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

using vexhaul::test::TempTree;

namespace {

/// WhyNoReadableFile of each path, asked as a user without special rights: a process of the
/// super-user passes every permission check, so it asks from a child that gave them up.
std::map<std::string, std::string> reasonsAsUser(const std::map<std::string, std::string> &paths)
{
    std::map<std::string, std::string> reasons;
    if (::geteuid() != 0) {
        for (const auto &[name, path] : paths)
            reasons[name] = common::WhyNoReadableFile(path);
        return reasons;
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return reasons;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        std::string out;
        for (const auto &[name, path] : paths)
            out += name + '\t' + common::WhyNoReadableFile(path) + '\n';
        const char *at = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t written = ::write(pipeEnds[1], at, left);
            if (written <= 0)
                ::_exit(3);
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t tab = text.find('\t', start);
        const std::size_t end = text.find('\n', tab);
        reasons[text.substr(start, tab - start)] = text.substr(tab + 1, end - tab - 1);
        start = end + 1;
    }
    return reasons;
}

} // namespace

TEST(RegularFile, WhyNoReadableFileSaysWhatThePathNames)
{
    // As root the paths are asked about as another user, who must reach the tree.
    TempTree tree("vexhaul-test", TempTree::Reach::OtherUsers);
    // Every user may look into the tree; the closed folder and the closed file are the
    // exceptions the test is about.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string readable = tree.write("open/m.vbf", "x");
    ASSERT_EQ(::chmod(tree.path("open").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    const std::string pipe = tree.path("open/pipe.vbf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string socketPath = tree.path("open/socket.vbf");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    const std::string closedFile = tree.write("open/closed.vbf", "x");
    ASSERT_EQ(::chmod(closedFile.c_str(), 0), 0);
    const std::string behindClosed = tree.write("closed/m.vbf", "x");
    ASSERT_EQ(::chmod(tree.path("closed").c_str(), 0), 0);

    const std::map<std::string, std::string> paths = {
        {"readable", readable},
        {"folder", tree.path("open")},
        {"fifo", pipe},
        {"socket", socketPath},
        {"device", "/dev/null"},
        {"missing", tree.path("open/missing.vbf")},
        {"under_a_file", readable + "/m.vbf"},
        {"closed_file", closedFile},
        {"behind_closed_folder", behindClosed},
        {"empty", ""},
    };
    const std::map<std::string, std::string> expected = {
        {"readable", ""},
        {"folder", "it is a folder, not a file"},
        {"fifo", "it is a named pipe (FIFO), not a file"},
        {"socket", "it is a socket, not a file"},
        {"device", "it is a device, not a file"},
        {"missing", "there is no such file"},
        {"under_a_file", "there is no such file (a part of its path is not a folder)"},
        {"closed_file", "it may not be read (permission denied)"},
        {"behind_closed_folder", "a folder on its path may not be entered (permission denied)"},
        {"empty", "no file was named"},
    };
    EXPECT_EQ(reasonsAsUser(paths), expected);

    ::close(sock);
    ::chmod(tree.path("closed").c_str(), 0755);
}
