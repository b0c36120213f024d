#pragma once

// Whether a server listens on a Unix socket yet, without connecting to it (a probe client would
// take one of the server's places). Header-only: the benchmarks use it too.
//
// @code
//   while (!UnixSocketListening(socket) && running())
//       usleep(10000);
// @endcode

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vexhaul::test {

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

} // namespace vexhaul::test
