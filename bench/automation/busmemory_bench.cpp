// The memory of the copy of VexRoam the bus starts (-Embedding, no window), idle and over the
// conversion of a day file (86,400 one-second periods x 10 broadband functions) to .xlsx asked
// for with ConverFile. Each round starts a fresh copy in a private world (HOME and XDG folders
// in a temporary folder), waits for its first answer on the bus and a short rest, reads its
// resident size, converts the day file once and reads its peak (VmHWM of /proc/PID/status);
// the copy ends when the benchmark lets go of it. 5 rounds (--rounds=N), medians:
//   - idle_bus_copy_mb: resident size of the idle copy;
//   - idle_bus_copy_peak_mb: its peak up to then (start-up);
//   - convert_xlsx_day_peak_mb: its peak over the conversion (target: at most 60).
// Also prints the load average before and after.
//
// Run it on a session bus: dbus-run-session -- build/run/bench/automation/busmemory_bench

#include "benchstats.h"
#include "convert/longlevelfile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString kService = QStringLiteral("com.vexmoor.VexRoam");

/// The value of the line @p key ("VmRSS:") of /proc/@p pid/status in MB, -1 when missing.
double statusMb(qint64 pid, const std::string &key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + key.size()) / 1024.0;
    }
    return -1.0;
}

bool serviceRegistered()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kService).value();
}

std::string converFile(const std::string &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/Application"),
                                                       QStringLiteral("com.vexmoor.VexRoam.Application"),
                                                       QStringLiteral("ConverFile"));
    call << QString::fromStdString(path) << QStringLiteral("report,excel");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 600000);
    return reply.arguments().isEmpty() ? std::string() : reply.arguments().first().toString().toStdString();
}

long flag(int argc, char **argv, const std::string &name, long fallback)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--" + name + "=", 0) == 0)
            return std::atol(arg.c_str() + name.size() + 3);
    }
    return fallback;
}

struct Round {
    double idle = -1;
    double idlePeak = -1;
    double convertPeak = -1;
};

/// One fresh copy: idle, then one conversion of @p measurement.
Round measureRound(const std::string &world, const std::string &measurement)
{
    Round round;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
        const std::string path = world + "/" + name;
        fs::create_directories(path);
        env.insert(name, QString::fromStdString(path));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(VEXROAM_EXE), {QStringLiteral("-Embedding")});
    QElapsedTimer t;
    t.start();
    while (!serviceRegistered() && t.elapsed() < 30000)
        QThread::msleep(20);
    if (serviceRegistered()) {
        // What the copy holds once start-up is over and before any work.
        QThread::msleep(500);
        round.idle = statusMb(process.processId(), "VmRSS:");
        round.idlePeak = statusMb(process.processId(), "VmHWM:");
        const std::string result = converFile(measurement);
        round.convertPeak = statusMb(process.processId(), "VmHWM:");
        if (result.find(",xlsx,") == std::string::npos) {
            std::printf("convert_failed=%s\n", result.c_str());
            round.convertPeak = -1;
        }
    }
    // Leaving the bus ends the copy; it is stopped if it does not.
    QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "busmemory_bench: no session bus; run it under dbus-run-session\n");
        return 1;
    }
    char pattern[] = "/tmp/vexhaul-busmemory-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::fprintf(stderr, "busmemory_bench: cannot make a temporary folder\n");
        return 1;
    }
    const std::string folder = pattern;
    const std::string measurement = folder + "/day.vbf";
    vexhaul::test::WriteLongLevelMeasurement(measurement, 86400, 10);
    std::printf("loadavg_before=%s\n", LoadAverage().c_str());
    const int rounds = static_cast<int>(std::max(1L, flag(argc, argv, "rounds", 5)));
    std::vector<double> idle, idlePeak, convertPeak;
    for (int r = 0; r < rounds; ++r) {
        const Round round = measureRound(folder + "/world", measurement);
        std::printf("round %d: idle %.1f MB (peak %.1f MB), conversion peak %.1f MB\n", r + 1, round.idle,
                    round.idlePeak, round.convertPeak);
        std::fflush(stdout);
        idle.push_back(round.idle);
        idlePeak.push_back(round.idlePeak);
        convertPeak.push_back(round.convertPeak);
        for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
            if (entry.path() != measurement && entry.path().filename() != "world")
                fs::remove_all(entry.path());
        }
    }
    std::printf("idle_bus_copy_mb=%.1f\n", Median(idle));
    std::printf("idle_bus_copy_peak_mb=%.1f\n", Median(idlePeak));
    std::printf("convert_xlsx_day_peak_mb=%.1f\n", Median(convertPeak));
    std::printf("loadavg_after=%s\n", LoadAverage().c_str());
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
