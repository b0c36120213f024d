// An instrument folder of 100,000 files listed into the browser's list as the window's thread
// does it: "getfilelist" and the three commands after it through the instrument's worker,
// waited for with the window's events running, then the rows read and added to the list model
// slice by slice, the window's events running between two slices. A 10 ms timer measures the
// longest spell in which the window's events did not run.
//
// Prints instrument_listing_100k_s (the listing's time), instrument_listing_peak_rss_mb (the
// process's peak resident memory after it) and instrument_listing_longest_gap_ms on lines of
// their own.

#include "browser/models/listmodel.h"
#include "browser/models/listobjectinfo.h"
#include "instrument/instrumentlisting.h"
#include "instrument/replywait.h"
#include "instrument/vexinstrument.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using browser::CListModel;
using browser::ListObjectInfo;
using instrument::CVexInstrument;
using instrument::InstrumentListRow;
using instrument::ListInstrumentFolderInSlices;
using instrument::ProgressReplyWaiter;
using instrument::SetUiReplyWaiter;

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 100000;
constexpr int kIterations = 3;

std::string g_top;
qint64 g_longestGapMs = 0;

void Prepare()
{
    char pattern[] = "/tmp/vexhaul-listingbench-XXXXXX";
    g_top = mkdtemp(pattern);
    const std::string data = g_top + "/world/bench/Internal/DATA";
    fs::create_directories(data);
    std::ofstream(g_top + "/world/bench/instrument.ini")
        << "[Instrument]\nModel=vex575\nPort=usb\nIdentity=VEX575\nMemories=Internal\n";
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = data + "/M" + std::to_string(100000 + i) + ".vbf";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    setenv("VEXHAUL_INSTRUMENTS", (g_top + "/world").c_str(), 1);
}

/// The rows of the folder, added to @p model slice by slice as the tree view does.
int ListIntoModel(CVexInstrument &instrument, CListModel &model)
{
    const auto append = [&model](std::vector<InstrumentListRow> &rows) {
        model.BeginAppend();
        for (const InstrumentListRow &row : rows) {
            ListObjectInfo record(ListObjectInfo::kInstrumentKind, row.flags);
            record.m_Text = row.texts;
            model.AddRow(record, row.image, row.columns);
        }
        model.EndAppend();
    };
    ListInstrumentFolderInSlices(instrument, "Internal,DATA", false, append);
    return model.GetCount();
}

void BM_ListInstrumentFolder100k(benchmark::State &state)
{
    CVexInstrument instrument("vex575.usb,{instrument=bench}");
    ProgressReplyWaiter waiter;
    SetUiReplyWaiter(&waiter);
    for (auto _ : state) {
        CListModel model;
        // The window's event loop stands in as a 10 ms timer; a late tick is a frozen window.
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.restart());
        });
        ticks.start(10);
        const auto start = std::chrono::steady_clock::now();
        const int count = ListIntoModel(instrument, model);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        QCoreApplication::processEvents();
        longest = std::max(longest, sinceTick.elapsed());
        g_longestGapMs = std::max(g_longestGapMs, longest);
        if (count != kFiles)
            state.SkipWithError("the folder was not listed whole");
    }
    SetUiReplyWaiter(nullptr);
}

BENCHMARK(BM_ListInstrumentFolder100k)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Prepare();
    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(g_top);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double seconds = reporter.fastest["BM_ListInstrumentFolder100k"];
    if (seconds > 0)
        std::printf("instrument_listing_100k_s=%.3f\n", seconds);
    std::printf("instrument_listing_peak_rss_mb=%.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("instrument_listing_longest_gap_ms=%lld\n", static_cast<long long>(g_longestGapMs));
    return 0;
}
