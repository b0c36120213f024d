// Start-up to the first answer on the session bus: VexRoam started as the bus starts it
// (-Embedding) and as the user starts it (no argument, its window shown), each against a bare Qt
// program that shows one empty main window and answers the same call (bare_window). The time
// runs from starting the process to the first answer of the property "Separator" of
// "/Application", asked again every millisecond until it comes. The programs take turns, each
// going first in every other pair (7 pairs after one start of each that is not counted: the
// first start makes VexRoam's settings and folders), and each process is ended after its answer.
//
// Prints startup_ms and bare_qt_ms (medians of the bus start and of the bare program),
// startup_vs_bare_qt (target: at most 1.5), startup_window_ms and startup_window_vs_bare_qt.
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
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 7;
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

    // Not counted: the first start makes the settings and folders.
    timeToAnswer(vexroam, embedding, environment, kVexRoamName);
    timeToAnswer(vexroam, {}, environment, kVexRoamName);
    timeToAnswer(bare, {kBareName}, environment, kBareName);

    std::vector<double> started;
    std::vector<double> windows;
    std::vector<double> bares;
    bool failed = false;
    for (int pair = 0; pair < kPairs; ++pair) {
        for (int turn = 0; turn < 3; ++turn) {
            switch ((turn + pair) % 3) {
            case 0: started.push_back(timeToAnswer(vexroam, embedding, environment, kVexRoamName)); break;
            case 1: windows.push_back(timeToAnswer(vexroam, {}, environment, kVexRoamName)); break;
            default: bares.push_back(timeToAnswer(bare, {kBareName}, environment, kBareName)); break;
            }
        }
    }
    for (const std::vector<double> *times : {&started, &windows, &bares})
        failed = failed || std::any_of(times->begin(), times->end(), [](double t) { return t < 0; });
    std::error_code ec;
    fs::remove_all(world, ec);
    if (failed) {
        std::fprintf(stderr, "startup_bench: a program did not answer on the bus\n");
        return 1;
    }
    const double startup = Median(started);
    const double window = Median(windows);
    const double floor = Median(bares);
    std::printf("startup_ms=%.1f\n", startup);
    std::printf("startup_window_ms=%.1f\n", window);
    std::printf("bare_qt_ms=%.1f\n", floor);
    std::printf("startup_vs_bare_qt=%.2f\n", floor > 0 ? startup / floor : 0.0);
    std::printf("startup_window_vs_bare_qt=%.2f\n", floor > 0 ? window / floor : 0.0);
    return 0;
}
