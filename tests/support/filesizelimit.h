#pragma once

// Limits the size of every file the process writes, for the object's lifetime: a write beyond
// the limit fails with EFBIG (SIGXFSZ is ignored meanwhile), as under `ulimit -f`. The previous
// limit and signal disposition come back when it goes.
//
// @code
//   {
//       ScopedFileSizeLimit limit(16 * 1024);
//       book->SaveAs(path, kAccessExclusive);   // its temporary files cannot grow past 16 KB
//   }
// @endcode

#include <csignal>
#include <sys/resource.h>

namespace vexhaul::test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_isSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        if (m_isSet)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

    /// False when the limit could not be set (the test cannot show anything then).
    bool isSet() const { return m_isSet; }

private:
    struct rlimit m_previous {};
    void (*m_previousSignal)(int) = SIG_DFL;
    bool m_isSet = false;
};

} // namespace vexhaul::test
