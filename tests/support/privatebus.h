#pragma once

// A session bus of a test's own: dbus-daemon with the standard session service folders, so a
// program registered into the test's XDG_DATA_HOME is started by activation.
//
// @code
//   PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}, {"HOME", home}});
//   QDBusConnection c = QDBusConnection::connectToBus(bus.address(), "client-a");
// @endcode
//
// The daemon (and every program it starts) gets this process's environment with
// XDG_DATA_DIRS pointed at an empty folder, QT_QPA_PLATFORM=offscreen, no leak checks, and
// @p environment on top.

#include "support/temptree.h"

#include <QProcess>
#include <QString>

#include <map>
#include <string>

namespace vexhaul::test {

class PrivateBus {
public:
    PrivateBus(const TempTree &tree, const std::map<std::string, std::string> &environment);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    /// The bus address ("unix:path=...").
    const QString &address() const { return m_address; }
    /// True while the daemon runs; from the constructor's end on, it listens.
    bool isRunning() const;

private:
    std::string m_socket;
    QString m_address;
    QProcess m_daemon;
    bool m_listening = false;
};

} // namespace vexhaul::test
