/*
 * Lays out a folder tree with one subfolder per drive and runs quayfsd as a child process on it,
 * so tests talk to a real server without an instrument. A FixtureInstrument must outlive the
 * Quayfsd started on it, because the served folder and the socket path both lie in its tree. The
 * Quayfsd constructor returns once a probe connection succeeds or ten seconds pass. Tests can then
 * freeze, continue or kill the process, and the destructor ends whatever still runs.
 */
#include "instrument_helper.h"

#include "ddtwriter_helper.h"
#include "support/unixsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vexhaul::test {


FixtureInstrument::FixtureInstrument()
{
    m_tree.write("root/drives.txt", "B;Internal Flash (B:);3;1\n"
                                    "D;CF Card (D:);3;2\n"
                                    "E;Removable Disk (E:);2;3\n");
    // The last number of each entry equals the length of the S0001.VBF written for it below, 1024,
    // 2048 and 512, so index and folders agree.
    DDTWriter flash(tyrserver::DDTVersion::E3);
    flash.add(DDTEntry("M0001", "Traffic", "Night", 3, 1024));
    flash.add(DDTEntry("M0002", "Site,A", "Morning", 1, 2048));
    tyrserver::DDTRecord second = DDTEntry("M0003", "Traffic", "Night", 4, 512);
    second.minute = 40;
    flash.add(second);
    m_tree.write("root/B/MEAS/INDEX.DDT", flash.bytes());
    m_tree.write("root/B/MEAS/M0001/S0001.VBF", std::string(1024, 'a'));
    m_tree.write("root/B/MEAS/M0002/S0001.VBF", std::string(2048, 'b'));
    m_tree.write("root/B/MEAS/M0003/S0001.VBF", std::string(512, 'c'));
    // The name holds a comma and braces, the characters that list replies such as
    // "{name},{removable}" are built from.
    m_tree.write("root/B/MEAS/notes,{1}.txt", "n");

    DDTWriter card(tyrserver::DDTVersion::V0ddt);
    card.add(DDTEntry("R0001", "Road", "Day", 7, 4096));
    m_tree.write("root/D/MEAS/INDEX.DDT", card.bytes());
    m_tree.write("root/D/MEAS/R0001/S0001.VBF", std::string(4096, 'd'));
    m_tree.mkdir("root/E");
    m_tree.mkdir("pc");
}

std::string quayfsdPath()
{
    return QUAYFSD_EXE;
}

int freeTcpPort()
{
    // Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The
    // socket is closed so that a server can bind the port; 0 is returned if either call fails.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

namespace {

bool tcpAccepts(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

Quayfsd::Quayfsd(const FixtureInstrument &instrument, int tcpPort, const QStringList &extra)
{
    m_process.setProgram(QString::fromStdString(quayfsdPath()));
    if (tcpPort > 0)
        m_process.setArguments(QStringList{"--root", QString::fromStdString(instrument.root()), "--tcp",
                                           QString("127.0.0.1:%1").arg(tcpPort)} +
                               extra);
    else
        m_process.setArguments(QStringList{"--root", QString::fromStdString(instrument.root()), "--unix",
                                           QString::fromStdString(instrument.socketPath())} +
                               extra);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("quayfsd did not start");
    QElapsedTimer t;
    t.start();
    // A started process need not be listening yet, so the chosen address is probed every 10 ms.
    auto ready = [&] {
        return tcpPort > 0 ? tcpAccepts(tcpPort) : UnixSocketListening(instrument.socketPath());
    };
    while (!ready() && t.elapsed() < 10000)
        QThread::msleep(10);
}

Quayfsd::~Quayfsd()
{
    // A stopped process does not act on SIGTERM until it is continued, hence resume() first.
    // SIGKILL follows after five seconds without an exit.
    if (isRunning()) {
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void Quayfsd::pause()
{
    const auto pid = static_cast<pid_t>(m_process.processId());
    ::kill(pid, SIGSTOP);
    // The stop lands asynchronously; wait until the process is really stopped (state "T"), so
    // that a request sent next is certainly not answered.
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 5000; ++i) {
        std::ifstream stat(statPath);
        std::string line;
        std::getline(stat, line);
        // The state letter follows the program name, which is in parentheses and may hold ")"
        // itself, so the last one counts: in "12 (quayfsd) T 1" it is two characters further on.
        // An empty line means the process is gone, which ends the wait as well.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'T')
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Quayfsd::resume()
{
    ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
}

void Quayfsd::kill()
{
    // SIGKILL ends a stopped process too; resuming it first would let it answer what waits in
    // its socket before it dies.
    m_process.kill();
    // Waiting here makes isRunning() false on return, so a successor can be started and the
    // destructor has nothing to stop.
    m_process.waitForFinished(5000);
}

} // namespace vexhaul::test
