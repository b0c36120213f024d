#pragma once

// quayfsd for the link benchmarks: started on a Unix socket, ready once it listens, stopped by
// SIGTERM.
//
// @code
//   pid_t server = StartQuayfsd(QUAYFSD_PATH, root, socket);   // exits the benchmark on failure
//   ...
//   StopQuayfsd(server);
// @endcode

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

/// Whether a Unix socket bound to @p path is listening (the kernel's socket table marks a
/// listening socket with flag 0x10000). The socket file appears at bind, before that.
inline bool UnixSocketListening(const std::string &path)
{
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, name;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> name;
        if (name == path && (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000) != 0)
            return true;
    }
    return false;
}

/// Starts @p program serving @p root on the Unix socket @p socket and waits (up to 5 s) until it
/// listens; ends the process with a message when it cannot be started.
inline pid_t StartQuayfsd(const char *program, const std::string &root, const std::string &socket)
{
    const char *argv[] = {program, "--root", root.c_str(), "--unix", socket.c_str(), nullptr};
    pid_t server = 0;
    if (posix_spawn(&server, program, nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program);
        std::exit(1);
    }
    for (int i = 0; i < 500 && !UnixSocketListening(socket); ++i)
        usleep(10000);
    return server;
}

/// Ends a server StartQuayfsd started (nothing for 0).
inline void StopQuayfsd(pid_t server)
{
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}
