// Converts 100 level measurements (the demo measurement) to .xlsx workbooks through D-Bus calls
// of ConverFile on a running VexRoam, and the same conversions called in-process. Prints
// dbus_convert_s, direct_convert_s and dbus_convert_vs_direct (target: at most 1.3).
//
// Run it on a session bus: dbus-run-session -- build/run/bench/automation/automation_bench
// VexRoam is started with -Embedding in a private world (HOME and XDG folders in a temporary
// folder) and ends when the benchmark leaves the bus.

#include "common/heap.h"
#include "convert/fileconverter.h"
#include "platform/measreader/measjson.h"

#include "benchmain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using common::PrepareProcessHeap;
using convert::FileConverter;

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 100;
const QString kService = "com.vexmoor.VexRoam";

// The temporary world: the measurement, VexRoam's folders, one folder per conversion run.
struct Workspace {
    Workspace()
    {
        char pattern[] = "/tmp/vexhaul-automation-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::ifstream in(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json", std::ios::binary);
        std::stringstream json;
        json << in.rdbuf();
        measurement = folder + "/Level_0001.vbf";
        measreader::fromJson(json.str()).write(measurement);
    }
    ~Workspace() { fs::remove_all(folder); }

    /// A fresh folder holding kFiles copies of the measurement; their paths.
    std::vector<std::string> freshCopies()
    {
        const std::string run = folder + "/run" + std::to_string(++runs);
        fs::create_directories(run);
        std::vector<std::string> files;
        for (int i = 0; i < kFiles; ++i) {
            files.push_back(run + "/Level_" + std::to_string(1000 + i) + ".vbf");
            fs::copy_file(measurement, files.back());
        }
        return files;
    }

    std::string folder;
    std::string measurement;
    int runs = 0;
};

Workspace &workspace()
{
    static Workspace w;
    return w;
}

// VexRoam serving clients without a window, in the workspace's world.
class Server {
public:
    Server()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const std::string world = workspace().folder + "/world";
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMP"}) {
            const std::string path = world + "/" + name;
            fs::create_directories(path);
            env.insert(name, QString::fromStdString(path));
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(VEXROAM_EXE, {"-Embedding"});
        QElapsedTimer t;
        t.start();
        while (!isRunning() && t.elapsed() < 30000)
            QThread::msleep(20);
    }
    ~Server()
    {
        // Leaving the bus ends the server; it is stopped if it does not.
        QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    bool isRunning()
    {
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(kService).value();
    }

private:
    QProcess m_process;
};

std::string converFile(const std::string &path)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, "/Application", "com.vexmoor.VexRoam.Application", "ConverFile");
    call << QString::fromStdString(path) << QStringLiteral("report,excel");
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 600000);
    return reply.arguments().isEmpty() ? std::string() : reply.arguments().first().toString().toStdString();
}

void BM_DBusConvert(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> files = workspace().freshCopies();
        state.ResumeTiming();
        for (const std::string &file : files) {
            if (converFile(file).empty())
                state.SkipWithError("ConverFile saved nothing");
        }
    }
}

void BM_DirectConvert(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> files = workspace().freshCopies();
        state.ResumeTiming();
        for (const std::string &file : files) {
            FileConverter converter;
            if (converter.ConvertFile(file, true, 0x20).empty())
                state.SkipWithError("ConvertFile saved nothing");
        }
    }
}

BENCHMARK(BM_DBusConvert)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(6)->UseRealTime();
BENCHMARK(BM_DirectConvert)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(6)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // VexRoam prepares its heap so; the conversions here run on the same kind of heap.
    PrepareProcessHeap();
    // The machine's load changes while the runs go on: the two benchmarks take turns, so both
    // meet the same conditions. The benchmark flags are taken before Qt sees the rest.
    InitializeBenchmark(argc, argv, /*interleave=*/true);
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "automation_bench: no session bus; run it under dbus-run-session\n");
        return 1;
    }
    FastestReporter reporter;
    {
        Server server;
        if (!server.isRunning()) {
            std::fprintf(stderr, "automation_bench: VexRoam did not come up on the bus\n");
            return 1;
        }
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    const double dbus = reporter.fastest["BM_DBusConvert"];
    const double direct = reporter.fastest["BM_DirectConvert"];
    std::printf("dbus_convert_s=%.3f\n", dbus);
    std::printf("direct_convert_s=%.3f\n", direct);
    std::printf("dbus_convert_vs_direct=%.2f\n", direct > 0 ? dbus / direct : 0.0);
    benchmark::Shutdown();
    return 0;
}
