#pragma once

// Counts how often one file is opened, as the kernel reports it (inotify), so every way a
// program may open it counts: open, fopen, a library's own open. Duplicating a descriptor is no
// open and does not count.
//
// @code
//   OpenCounter counter(path);
//   ASSERT_TRUE(counter.IsWatching());
//   FileConverter().ConvertFile(path, false);
//   EXPECT_EQ(counter.Opens(), 1);
// @endcode

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace vexhaul::test {

class OpenCounter {
public:
    explicit OpenCounter(const std::string &path) : m_Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Reads count too: they keep two opens from folding into one event.
        if (m_Fd >= 0)
            m_Watch = inotify_add_watch(m_Fd, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenCounter()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;

    bool IsWatching() const { return m_Fd >= 0 && m_Watch >= 0; }

    /// The opens since the counter was made; the events are queued when the file is opened, so
    /// none is pending once the opening call has returned.
    int Opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_Fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++m_Opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_Opens;
    }

private:
    int m_Fd;
    int m_Watch = -1;
    int m_Opens = 0;
};

} // namespace vexhaul::test
