#include "privatebus.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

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
    env.insert("XDG_DATA_DIRS", QString::fromStdString(tree.mkdir("no-system-data")));
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    for (const auto &[name, value] : environment)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config), "--nofork"});
    m_daemon.waitForStarted(10000);
    QElapsedTimer t;
    t.start();
    while (!isRunning() && t.elapsed() < 10000)
        QThread::msleep(10);
}

PrivateBus::~PrivateBus()
{
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
}

bool PrivateBus::isRunning() const
{
    return m_daemon.state() == QProcess::Running && QFileInfo::exists(QString::fromStdString(m_socket));
}

} // namespace vexhaul::test
