#pragma once

// quayfsd for the link benchmarks: started on a Unix socket, ready once it listens, stopped by
// SIGTERM.
//
// @code
//   pid_t server = StartQuayfsd(QUAYFSD_PATH, root, socket);   // exits the benchmark on failure
//   ...
//   StopQuayfsd(server);
// @endcode

#include "support/unixsocket.h"

#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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
    for (int i = 0; i < 500 && !vexhaul::test::UnixSocketListening(socket); ++i)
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
