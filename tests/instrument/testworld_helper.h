#pragma once

// Instruments of a test's own world for the instrument tests.

#include "instrument/instrumenthost.h"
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

/// The instrument command bound for one test: short only while a step that must time out runs.
class ScopedCommandTimeout {
public:
    explicit ScopedCommandTimeout(std::chrono::milliseconds timeout)
        : m_previous(instrument::CVexCOM::CommandTimeout()), m_short(timeout)
    {
        Lower();
    }
    ~ScopedCommandTimeout() { Restore(); }
    /// Gives back the bound from before, early: what follows the timed step (a reconnection,
    /// an instrument answering again) is not what the test times, and a busy machine must not
    /// fail it.
    void Restore() { instrument::CVexCOM::SetCommandTimeout(m_previous); }
    /// Sets the short bound again, for the next step that must time out.
    void Lower() { instrument::CVexCOM::SetCommandTimeout(m_short); }
    ScopedCommandTimeout(const ScopedCommandTimeout &) = delete;
    ScopedCommandTimeout &operator=(const ScopedCommandTimeout &) = delete;

private:
    std::chrono::milliseconds m_previous;
    std::chrono::milliseconds m_short;
};

/// A download's progress that lowers @p bound as a file's request is about to be asked, so that
/// only the request waits for the short bound: the commands before it (the connection and the
/// identity) are answered under the long one.
class LowerBoundAtRequest : public instrument::InstrumentProgress {
public:
    explicit LowerBoundAtRequest(ScopedCommandTimeout &bound) : m_bound(bound) {}
    void Show(const std::string &text, float, float, bool) override
    {
        if (text.rfind("Downloading file ", 0) == 0)
            m_bound.Lower();
    }
    void SetSubText(const std::string &) override {}
    void SetAutoSpeed(int) override {}
    void StepIt() override {}

private:
    ScopedCommandTimeout &m_bound;
};

} // namespace instrumenttest
