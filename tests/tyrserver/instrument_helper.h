#pragma once

// A fixture instrument served by quayfsd over a Unix socket, for the TyrServer tests.
//
// Drives: B: "Internal Flash (B:)" (fixed) with B:\MEAS\INDEX.DDT (version E3) and two
// measurement folders; D: "CF Card (D:)" (fixed) with D:\MEAS\INDEX.DDT (version 0ddt);
// E: "Removable Disk (E:)" (removable, no FLOPPY: not available on an instrument link).

#include "support/temptree.h"

#include <QProcess>
#include <string>

namespace vexhaul::test {

class FixtureInstrument {
public:
    FixtureInstrument();
    /// The served folder (one subfolder per drive).
    std::string root() const { return m_tree.path("root"); }
    /// A scratch folder next to it, for catalogue copies and downloads.
    std::string scratch() const { return m_tree.path("pc"); }
    /// Socket path quayfsd listens on.
    std::string socketPath() const { return m_tree.path("quayfsd.sock"); }
    const TempTree &tree() const { return m_tree; }

private:
    TempTree m_tree;
};

/// quayfsd serving a FixtureInstrument; stopped with the object.
class Quayfsd {
public:
    /// Serves on the instrument's socket path, or on 127.0.0.1:@p tcpPort when that is above 0;
    /// @p extra are further options ("--idle-time", "500").
    explicit Quayfsd(const FixtureInstrument &instrument, int tcpPort = 0, const QStringList &extra = {});
    ~Quayfsd();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    /// Freezes the peer (SIGSTOP) so that requests go unanswered; resume() lets it go on.
    void pause();
    void resume();
    void kill();
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

/// A TCP port on 127.0.0.1 that was free a moment ago.
int freeTcpPort();

/// Path of a program built next to the tests (TYRSERVER_EXE, QUAYFSD_EXE compile definitions).
std::string quayfsdPath();

} // namespace vexhaul::test
