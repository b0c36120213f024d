#pragma once

// Instruments of a test's own world for the instrument tests.

#include "instrument/vexcom.h"
#include "platform/vexsrv/vexsrvworld.h"

#include <chrono>
#include <string>

namespace instrumenttest {

/// Writes instrument @p id (one memory "Internal", identity @p identity) with the further
/// [Instrument] lines @p extra ("Status=Running\nLevel=62.4\n") into the world of @p world;
/// returns its connection text.
std::string WriteTestInstrument(vexsrvtest::WorldScope &world, const std::string &id, const std::string &model,
                                const std::string &identity, const std::string &extra = "");

/// Bytes that differ from position to position, so a shifted or cut copy shows.
std::string PatternBytes(size_t size, unsigned seed);

/// The instrument command bound for one test.
class ScopedCommandTimeout {
public:
    explicit ScopedCommandTimeout(std::chrono::milliseconds timeout)
        : m_previous(instrument::CVexCOM::CommandTimeout())
    {
        instrument::CVexCOM::SetCommandTimeout(timeout);
    }
    ~ScopedCommandTimeout() { Restore(); }
    /// Gives back the bound from before, early: what follows the timed step (a reconnection,
    /// say) is not what the test times, and a busy machine must not fail it.
    void Restore() { instrument::CVexCOM::SetCommandTimeout(m_previous); }
    ScopedCommandTimeout(const ScopedCommandTimeout &) = delete;
    ScopedCommandTimeout &operator=(const ScopedCommandTimeout &) = delete;

private:
    std::chrono::milliseconds m_previous;
};

} // namespace instrumenttest
