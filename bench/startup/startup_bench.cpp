// Start-up to the first answer on the session bus, each start against a bare Qt program of the
// same kind that answers the same call (bare_window):
//   - the bus start: VexRoam started as the bus starts it (-Embedding, no window) against a bare
//     windowless Qt program on the bus (bare_window ... bus);
//   - the user's start: VexRoam started as the user starts it (no argument, its window shown)
//     against a bare Qt program that builds and shows the same kind of window (a main window
//     whose MDI area holds a tree view, a list view and a text view, menus, a tool bar and a
//     status bar: bare_window ... window).
// The time runs from starting the process to the first answer of the property "Separator" of
// "/Application", asked again every millisecond until it comes. Each program takes turns with its
// floor, each of the two going first in every other round (40 rounds of the bus pair, then 40 of
// the window pair, after one start of each that is not counted: the first start makes VexRoam's
// settings and folders), and each process is ended after its answer. A program and its floor so
// follow the same programs: with all four in one fixed rotation, VexRoam's bus start always came
// right after a window program had ended and its floor right after VexRoam's windowless start,
// which weighed the ratio by what the previous process left behind.
//
// Prints startup_ms, bare_bus_ms, startup_window_ms, bare_window_ms (medians),
// startup_bus_vs_bare_bus (target: at most 1.0), startup_window_vs_bare_window (target: at most
// 1.5) and the load average before and after.
//
// Run it on a session bus: dbus-run-session -- build/run/bench/startup/startup_bench
// VexRoam runs in a private world (HOME and XDG folders in a temporary folder), offscreen.

#include "benchstats.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 40;
constexpr int kAnswerLimitMs = 30000;
const QString kVexRoamName = QStringLiteral("com.vexmoor.VexRoam");
const QString kBareName = QStringLiteral("com.vexmoor.BareWindowBench");

bool answers(const QString &service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/Application"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("com.vexmoor.VexRoam.Application") << QStringLiteral("Separator");
    call.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kAnswerLimitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

/// Starts @p program with @p arguments in @p environment; milliseconds to the first answer of
/// @p service, or -1 when none came. The process is ended afterwards.
double timeToAnswer(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                    const QString &service)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    double took = -1;
    while (clock.elapsed() < kAnswerLimitMs && process.state() != QProcess::NotRunning) {
        if (answers(service)) {
            took = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(1000);
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The name is free again before the next start.
    QElapsedTimer gone;
    gone.start();
    while (answers(service) && gone.elapsed() < 5000)
        QThread::usleep(1000);
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "startup_bench: no session bus; run it under dbus-run-session\n");
        return 1;
    }
    std::string world = (fs::temp_directory_path() / "vexhaul-startup-bench-XXXXXX").string();
    if (!::mkdtemp(world.data()))
        return 1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "TMP"}) {
        const std::string path = world + "/" + name;
        fs::create_directories(path);
        environment.insert(name, QString::fromStdString(path));
    }
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString vexroam = QStringLiteral(VEXROAM_EXE);
    const QString bare = QStringLiteral(BARE_WINDOW_EXE);
    const QStringList embedding = {QStringLiteral("-Embedding")};

    std::printf("loadavg_before=%s\n", loadAverage().c_str());
    const QStringList bareWindow = {kBareName, QStringLiteral("window")};
    const QStringList bareBus = {kBareName, QStringLiteral("bus")};
    // Not counted: the first start makes the settings and folders.
    timeToAnswer(vexroam, embedding, environment, kVexRoamName);
    timeToAnswer(vexroam, {}, environment, kVexRoamName);
    timeToAnswer(bare, bareWindow, environment, kBareName);
    timeToAnswer(bare, bareBus, environment, kBareName);

    std::vector<double> started;
    std::vector<double> windows;
    std::vector<double> bareWindows;
    std::vector<double> bareBuses;
    bool failed = false;
    // A program and its floor in turns, each going first in every other round.
    const auto inTurns = [](const std::function<void()> &program, const std::function<void()> &floor) {
        for (int round = 0; round < kRounds; ++round) {
            (round % 2 == 0 ? program : floor)();
            (round % 2 == 0 ? floor : program)();
        }
    };
    inTurns([&] { started.push_back(timeToAnswer(vexroam, embedding, environment, kVexRoamName)); },
            [&] { bareBuses.push_back(timeToAnswer(bare, bareBus, environment, kBareName)); });
    inTurns([&] { windows.push_back(timeToAnswer(vexroam, {}, environment, kVexRoamName)); },
            [&] { bareWindows.push_back(timeToAnswer(bare, bareWindow, environment, kBareName)); });
    for (const std::vector<double> *times : {&started, &windows, &bareWindows, &bareBuses})
        failed = failed || std::any_of(times->begin(), times->end(), [](double t) { return t < 0; });
    std::error_code ec;
    fs::remove_all(world, ec);
    if (failed) {
        std::fprintf(stderr, "startup_bench: a program did not answer on the bus\n");
        return 1;
    }
    const double startup = Median(started);
    const double window = Median(windows);
    const double bareBusMs = Median(bareBuses);
    const double bareWindowMs = Median(bareWindows);
    std::printf("startup_ms=%.1f\n", startup);
    std::printf("bare_bus_ms=%.1f\n", bareBusMs);
    std::printf("startup_window_ms=%.1f\n", window);
    std::printf("bare_window_ms=%.1f\n", bareWindowMs);
    std::printf("startup_bus_vs_bare_bus=%.2f\n", bareBusMs > 0 ? startup / bareBusMs : 0.0);
    std::printf("startup_window_vs_bare_window=%.2f\n", bareWindowMs > 0 ? window / bareWindowMs : 0.0);
    std::printf("loadavg_after=%s\n", loadAverage().c_str());
    return 0;
}
