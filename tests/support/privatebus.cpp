/*
 * Writes a bus configuration into the caller's tree, runs dbus-daemon on it as a child process and
 * holds the constructor until the daemon prints its address or about ten seconds pass. The outcome
 * is kept in one flag, which the running check later combines with the process state and the
 * socket file. Nothing is thrown on failure, so callers have to ask whether the bus runs.
 */
#include "privatebus.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace vexhaul::test {

PrivateBus::PrivateBus(const TempTree &tree, const std::map<std::string, std::string> &environment)
    : m_socket(tree.path("bus.sock")), m_address("unix:path=" + QString::fromStdString(m_socket))
{
    const std::string config = tree.write(
        "bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig>\n"
                    "  <type>session</type>\n"
                    "  <listen>unix:path=" +
                        m_socket +
                        "</listen>\n"
                        "  <standard_session_servicedirs/>\n"
                        "  <policy context=\"default\">\n"
                        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                        "    <allow eavesdrop=\"true\"/>\n"
                        "    <allow own=\"*\"/>\n"
                        "  </policy>\n"
                        "</busconfig>\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces the inherited data folders, so service files found through them cannot be activated
    // on this bus.
    env.insert("XDG_DATA_DIRS", QString::fromStdString(tree.mkdir("no-system-data")));
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    // Inserted last, so a caller's entry wins over the defaults above.
    for (const auto &[name, value] : environment)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    m_daemon.setProcessEnvironment(env);
    // Standard output stays captured, because the wait below needs the address line from it.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The daemon prints its address once it listens; the socket file alone appears a moment
    // before (between bind and listen), when a client would still be refused.
    m_daemon.start("dbus-daemon",
                   {"--config-file=" + QString::fromStdString(config), "--nofork", "--print-address"});
    m_daemon.waitForStarted(10000);
    QElapsedTimer t;
    t.start();
    // Waits in slices of 100 ms so that an early exit or the time limit ends the loop. The line is
    // never read, so it is still there for the check that follows.
    while (m_daemon.state() == QProcess::Running && !m_daemon.canReadLine() && t.elapsed() < 10000)
        m_daemon.waitForReadyRead(100);
    m_listening = m_daemon.canReadLine();
}

PrivateBus::~PrivateBus()
{
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
}

bool PrivateBus::isRunning() const
{
    return m_listening && m_daemon.state() == QProcess::Running && QFileInfo::exists(QString::fromStdString(m_socket));
}

} // namespace vexhaul::test
