// TyrServer's GetMeasurement of one measurement of 5,000 small files from quayfsd over the Unix
// socket link, against the same copy made by the link layer alone (one script, no window); and
// of a measurement of 2,000 files of 4 KB against cp of the same folder.
//
// Prints tyr_small_files_per_s, tyr_vs_link (the window's time / the link layer's),
// tyr_max_stall_ms (the longest the window's event loop, which also serves D-Bus clients, went
// without turning during a copy) and tyr_small_files_vs_cp (the window's time for the 2,000
// files / cp's, which keeps their modification times as the window's copy does) on lines of
// their own, each from the median of its rounds, and the load average before and after the
// runs; the rounds of the four copies take turns in random order.

#include "platform/quaylink/quaylink.h"
#include "tyrserver/bracetext.h"
#include "tyrserver/ctyr.h"
#include "tyrserver/engine/transferengine.h"
#include "tyrserver/tyrserverdlg.h"

#include "benchmain.h"
#include "quayfsdserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 5000;
constexpr int kRounds = 7;
constexpr const char *kMeasurement = "M0001";
// The tree compared with cp: 2,000 files of 4 KB.
constexpr int kCpFiles = 2000;
constexpr size_t kCpFileSize = 4096;
constexpr const char *kCpMeasurement = "M0002";

struct Setup {
    std::string top;
    std::string inst;
    std::string pc;
    std::string socket;
    pid_t server = 0;
};

Setup g_setup;
double g_maxStallMs = 0;

void writeFile(const std::string &path, size_t size, char fill)
{
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

void prepare()
{
    char pattern[] = "/tmp/vexhaul-tyrbench-XXXXXX";
    g_setup.top = mkdtemp(pattern);
    const std::string inst = g_setup.inst = g_setup.top + "/inst";
    g_setup.pc = g_setup.top + "/pc";
    const std::string meas = inst + "/B/MEAS/" + kMeasurement;
    fs::create_directories(meas);
    // The catalogue only marks B:\MEAS as the internal flash's MEAS folder.
    writeFile(inst + "/B/MEAS/INDEX.DDT", 16, '\0');
    std::ofstream(inst + "/drives.txt") << "B;Internal Flash (B:);3;1\n";
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/S%05d.VBF", i);
        writeFile(meas + name, 512 + (static_cast<size_t>(i) * 37) % 4096, static_cast<char>('a' + i % 26));
    }
    const std::string cpMeas = inst + "/B/MEAS/" + kCpMeasurement;
    fs::create_directories(cpMeas);
    for (int i = 0; i < kCpFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/F%05d.VBF", i);
        writeFile(cpMeas + name, kCpFileSize, static_cast<char>('A' + i % 26));
    }
    g_setup.socket = g_setup.top + "/quayfsd.sock";
    g_setup.server = StartQuayfsd(QUAYFSD_PATH, inst, g_setup.socket);
}

void cleanUp()
{
    StopQuayfsd(g_setup.server);
    fs::remove_all(g_setup.top);
}

void freshTarget()
{
    fs::remove_all(g_setup.pc);
    fs::create_directories(g_setup.pc);
    sync(); // every copy starts without the previous one's dirty pages waiting to be written
}

bool copiedAll(const char *measurement = kMeasurement, int files = kFiles)
{
    const fs::path folder = fs::path(g_setup.pc) / measurement;
    if (!fs::is_directory(folder))
        return false;
    auto entries = fs::directory_iterator(folder);
    return std::distance(fs::begin(entries), fs::end(entries)) == files;
}

/// GetMeasurement through the transfer window, driven as a client drives it: the call, then the
/// event loop runs until the server is no longer busy. Returns the seconds taken.
double tyrCopy(tyrserver::CTyrServerDlg &window, tyrserver::CTyr &tyr, const char *measurement = kMeasurement,
               int files = kFiles)
{
    freshTarget();
    // Measures how long the event loop goes without turning: a D-Bus call waits that long.
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        g_maxStallMs = std::max(g_maxStallMs, static_cast<double>(sinceTick.restart()));
    });
    auto start = std::chrono::steady_clock::now();
    sinceTick.start();
    ticker.start();
    tyr.GetMeasurement("internal flash", measurement, g_setup.pc, 1);
    // Waits in the event loop as the server does, without spinning.
    while (tyr.Busy() != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ticker.stop();
    if (!copiedAll(measurement, files) || window.StatusText() != "FINISHED")
        std::fprintf(stderr, "tyr copy incomplete: %s\n", window.StatusText().c_str());
    return s;
}

/// cp of the 2,000-file measurement from the served folder into the PC folder, keeping the
/// modification times as the window's copy does; cp started without a shell.
double cpCopy()
{
    freshTarget();
    const std::string from = g_setup.inst + "/B/MEAS/" + kCpMeasurement;
    const std::string to = g_setup.pc + "/" + kCpMeasurement;
    const char *argv[] = {"cp", "-r", "--preserve=timestamps", from.c_str(), to.c_str(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = -1;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char **>(argv), environ) == 0)
        waitpid(child, &status, 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0 || !copiedAll(kCpMeasurement, kCpFiles))
        std::fprintf(stderr, "cp failed\n");
    return s;
}

/// The same copy with one script of the link layer and no window.
double linkCopy()
{
    freshTarget();
    Quaylink::PacketHandler handler(nullptr, tyrserver::TransferEngine::kBaseMessage);
    Quaylink::FileServer server;
    server.Connect(&handler, Quaylink::CtNamedPipe, g_setup.socket, true);
    Quaylink::Script script;
    script.SetSrcServer(&server, false);
    script.SetDstServer(Quaylink::CtLocal, "");
    script.SetSrcDir("B:\\MEAS");
    script.SetDstDir(g_setup.pc);
    script.AddSelectedFile(kMeasurement);
    for (int t = 0; t < Quaylink::kPromptTypeCount; ++t)
        script.SetPromptOption(static_cast<Quaylink::PromptType>(t), Quaylink::ToTransfer);
    Quaylink::ScriptEngine engine(&handler);
    Quaylink::Script *list[] = {&script};
    auto start = std::chrono::steady_clock::now();
    engine.ExecuteScripts(1, list, true);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (script.Error() != Quaylink::ErrOk || !copiedAll())
        std::fprintf(stderr, "link copy failed: %s\n", Quaylink::ErrorText(script.Error()).c_str());
    return s;
}

tyrserver::CTyrServerDlg *g_window = nullptr;
tyrserver::CTyr *g_tyr = nullptr;

void BM_TyrGetMeasurement(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(tyrCopy(*g_window, *g_tyr));
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_TyrGetMeasurement2000x4KB(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(tyrCopy(*g_window, *g_tyr, kCpMeasurement, kCpFiles));
    state.SetItemsProcessed(state.iterations() * kCpFiles);
}

void BM_Cp2000x4KB(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(cpCopy());
    state.SetItemsProcessed(state.iterations() * kCpFiles);
}

void BM_LinkCopy(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(linkCopy());
    state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_TyrGetMeasurement)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCopy)->UseManualTime()->Iterations(1)->Repetitions(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TyrGetMeasurement2000x4KB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp2000x4KB)->UseManualTime()->Iterations(1)->Repetitions(kRounds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The two copies take turns, so that a busy spell of the machine does not fall on one only.
    // The benchmark flags are taken before Qt sees the rest.
    InitializeBenchmark(argc, argv, /*interleave=*/true);
    QApplication app(argc, argv);
    prepare();
    tyrserver::TransferEngine engine;
    tyrserver::CTyrServerDlg window(engine);
    tyrserver::CTyr tyr(engine, window);
    g_window = &window;
    g_tyr = &tyr;
    if (tyr.SetConnection(tyrserver::CtNamedPipe, g_setup.socket) != 0 ||
        tyr.DriveList().rfind("{name,", 0) != 0) {
        std::fprintf(stderr, "cannot reach quayfsd: %s\n", engine.LogText().c_str());
        cleanUp();
        return 1;
    }
    FastestReporter reporter;
    const std::string loadBefore = LoadAverage();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("loadavg_before=%s\nloadavg_after=%s\n", loadBefore.c_str(), LoadAverage().c_str());
    cleanUp();
    const double tyrSeconds = reporter.median("BM_TyrGetMeasurement");
    const double linkSeconds = reporter.median("BM_LinkCopy");
    if (tyrSeconds > 0)
        std::printf("tyr_small_files_per_s=%.0f\n", kFiles / tyrSeconds);
    if (tyrSeconds > 0 && linkSeconds > 0)
        std::printf("tyr_vs_link=%.3f\n", tyrSeconds / linkSeconds);
    std::printf("tyr_max_stall_ms=%.0f\n", g_maxStallMs);
    const double tyrCpSeconds = reporter.median("BM_TyrGetMeasurement2000x4KB");
    const double cpSeconds = reporter.median("BM_Cp2000x4KB");
    if (tyrCpSeconds > 0 && cpSeconds > 0)
        std::printf("tyr_small_files_vs_cp=%.2f\n", tyrCpSeconds / cpSeconds);
    return 0;
}
