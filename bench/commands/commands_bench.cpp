// "Convert to Excel" on 300 selected measurement files, as the list's command runs it on the
// window's thread, with a 10 ms timer standing in for the window's event loop: the longest
// spell without a tick is the longest time the window could not repaint.
//
// Prints conversion_300_files_s (the command's time) and conversion_longest_gap_ms on lines of
// their own.

#include "browser/commands/measurementcommands.h"
#include "browser/vexroamdoc.h"
#include "common/fileid.h"
#include "platform/measreader/measbuilder.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using browser::CVexRoamDoc;
using browser::ListRow;
using browser::MeasurementViews;

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 300;
constexpr int kIterations = 2;

std::string g_top;
// The worst gap over both iterations; the benchmark raises it and main prints it after the runs.
qint64 g_longestGapMs = 0;

// A small one-channel measurement built in memory; only the third name differs from file to file.
std::string measurementFile(int i)
{
    measreader::MeasFile file;
    file.info.instrumentType = 12;
    file.info.mode = 1;
    file.info.names = {"Site", "Meas", std::to_string(i)};
    auto &object = file.addChannel(1).bands(1, 7, 12).addObject(0);
    object.broadband(CFunction(5, 0, 2), {71.5f});
    object.banded(CFunction(2, 0, 2), 7, 6, {60, 61, 62, 63, 64, 65});
    const std::vector<uint8_t> bytes = file.toBytes();
    return std::string(bytes.begin(), bytes.end());
}

/// A fresh folder of the 300 files; their names in list order.
std::vector<std::string> WriteFolder(const std::string &folder)
{
    // Also clears the workbooks of the iteration before, so the count after the command starts
    // from none.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        // Starting at 1000 keeps four digits (1000 to 1299), so creation order is also name order.
        names.push_back("Level_" + std::to_string(1000 + i) + ".vbf");
        const std::string bytes = measurementFile(i);
        std::ofstream(folder + "/" + names.back(), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return names;
}

void BM_ConvertSelection300(benchmark::State &state)
{
    for (auto _ : state) {
        const std::string folder = g_top + "/meas";
        const std::vector<std::string> names = WriteFolder(folder);
        CVexRoamDoc document(1);
        MeasurementViews views;
        // The callbacks hold references to names and folder, which are declared before the
        // document and so outlive it.
        views.selectedRows = [&] {
            std::vector<ListRow> rows;
            for (const std::string &name : names)
                rows.push_back(ListRow{name, 0x23, ""});
            return rows;
        };
        views.currentFolder = [&] { return folder; };
        document.Measurement().SetViews(views);

        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
        ticks.start(10);
        QCoreApplication::processEvents();
        // Restarted right before the command, so the set-up above does not count towards its first
        // gap.
        sinceTick.restart();
        const auto start = std::chrono::steady_clock::now();
        // Ticks arrive only while the command lets events run; if it never did, its whole run
        // would be one gap.
        document.Measurement().ConvertSelection(true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Catches the spell at the command's end: an overdue tick is delivered here and records
        // it. If the last tick was only 4 ms ago none is due, and the elapsed time below counts
        // instead.
        QCoreApplication::processEvents();
        longest = std::max(longest, sinceTick.elapsed());
        g_longestGapMs = std::max(g_longestGapMs, longest);
        int books = 0;
        for (const auto &entry : fs::directory_iterator(folder))
            books += entry.path().extension() == ".xlsx";
        if (books < kFiles)
            state.SkipWithError("not every file was converted");
    }
}

// Both iterations form one run, so the reported time is their mean: 3.0 s and 3.2 s give 3.1 s.
// The gap is the maximum instead.
BENCHMARK(BM_ConvertSelection300)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform when constructed; the 0 keeps a
    // value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    char pattern[] = "/tmp/vexhaul-commandsbench-XXXXXX";
    g_top = mkdtemp(pattern);
    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(g_top);
    // The map yields 0 for a benchmark that did not run, for example when filtered out, and the
    // time line is then left out.
    const double seconds = reporter.fastest["BM_ConvertSelection300"];
    if (seconds > 0)
        std::printf("conversion_300_files_s=%.3f\n", seconds);
    std::printf("conversion_longest_gap_ms=%lld\n", static_cast<long long>(g_longestGapMs));
    return 0;
}
