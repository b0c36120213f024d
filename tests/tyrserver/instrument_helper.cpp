#include "instrument_helper.h"

#include "ddtwriter_helper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <stdexcept>

namespace vexhaul::test {

namespace {

DDTEntry measurement(const char *name, const char *group, const char *title, int16_t index, uint32_t size)
{
    DDTEntry e;
    e.crypticalName = name;
    e.group = group;
    e.title = title;
    e.index = index;
    e.year = 2010;
    e.month = 6;
    e.day = 4;
    e.hour = 13;
    e.minute = 37;
    e.second = 5;
    e.size = size;
    return e;
}

} // namespace

FixtureInstrument::FixtureInstrument()
{
    m_tree.write("root/drives.txt", "B;Internal Flash (B:);3;1\n"
                                    "D;CF Card (D:);3;2\n"
                                    "E;Removable Disk (E:);2;3\n");
    DDTWriter flash(tyr::DDTVersion::E3);
    flash.add(measurement("M0001", "Traffic", "Night", 3, 1024));
    flash.add(measurement("M0002", "Site,A", "Morning", 1, 2048));
    DDTEntry second = measurement("M0003", "Traffic", "Night", 4, 512);
    second.minute = 40;
    flash.add(second);
    m_tree.write("root/B/MEAS/INDEX.DDT", flash.bytes());
    m_tree.write("root/B/MEAS/M0001/S0001.VBF", std::string(1024, 'a'));
    m_tree.write("root/B/MEAS/M0002/S0001.VBF", std::string(2048, 'b'));
    m_tree.write("root/B/MEAS/M0003/S0001.VBF", std::string(512, 'c'));
    m_tree.write("root/B/MEAS/notes,{1}.txt", "n");

    DDTWriter card(tyr::DDTVersion::V0ddt);
    card.add(measurement("R0001", "Road", "Day", 7, 4096));
    m_tree.write("root/D/MEAS/INDEX.DDT", card.bytes());
    m_tree.write("root/D/MEAS/R0001/S0001.VBF", std::string(4096, 'd'));
    m_tree.mkdir("root/E");
    m_tree.mkdir("pc");
}

std::string quayfsdPath()
{
    return QUAYFSD_EXE;
}

Quayfsd::Quayfsd(const FixtureInstrument &instrument)
{
    m_process.setProgram(QString::fromStdString(quayfsdPath()));
    m_process.setArguments({"--root", QString::fromStdString(instrument.root()), "--unix",
                            QString::fromStdString(instrument.socketPath())});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("quayfsd did not start");
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(QString::fromStdString(instrument.socketPath())) && t.elapsed() < 10000)
        QThread::msleep(10);
}

Quayfsd::~Quayfsd()
{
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
    ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
}

void Quayfsd::resume()
{
    ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
}

void Quayfsd::kill()
{
    resume();
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace vexhaul::test
