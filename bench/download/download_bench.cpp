// Downloads a folder of 200 MB in 20 files from the simulated instrument server into a transfer
// folder, against a plain copy of the same files.
//
// Prints download_mb_per_s and download_vs_copy (download time / plain copy time) on lines of
// their own.

#include "common/fileid.h"
#include "instrument/download.h"
#include "instrument/vexinstrument.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using instrument::CVexInstrument;
using instrument::DownloadInstrumentFiles;
using instrument::DownloadOptions;
using instrument::DownloadResult;

namespace fs = std::filesystem;

namespace {

// The byte totals below multiply these two: 20 * 10,485,760 = 209,715,200 bytes, or 200 MB counted
// in units of 1024 * 1024.
constexpr int kFiles = 20;
constexpr size_t kFileSize = 10u * 1024 * 1024;
constexpr int kIterations = 3;

// Set by Prepare() before the benchmarks run; the paths below hang off it, and main() removes the
// whole tree at the end.
std::string g_top;

std::string Data()
{
    return g_top + "/world/bench/Internal/DATA";
}

void WriteFile(const std::string &path, size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run.
    std::mt19937 gen(seed);
    std::vector<uint32_t> block(1024 * 1024 / 4);
    std::ofstream out(path, std::ios::binary);
    for (size_t done = 0; done < size;) {
        for (uint32_t &w : block)
            w = gen();
        // The last write is cut to what is left: a 10 MiB file takes ten whole blocks of 1 MiB,
        // while 1.5 MiB would take one block and a half.
        const size_t n = std::min(size - done, block.size() * 4);
        out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

void Prepare()
{
    // mkdtemp writes the chosen name over the Xs, so the pattern has to be a writable array.
    char pattern[] = "/tmp/vexhaul-downloadbench-XXXXXX";
    g_top = mkdtemp(pattern);
    fs::create_directories(Data());
    std::ofstream(g_top + "/world/bench/instrument.ini")
        << "[Instrument]\nModel=vex412\nPort=usb\nIdentity=VEX412\nMemories=Internal\n";
    // Seeds 1 to 20 give each file its own contents.
    for (int i = 0; i < kFiles; ++i)
        WriteFile(Data() + "/M" + std::to_string(i) + ".vbf", kFileSize, static_cast<unsigned>(i + 1));
    setenv("VEXHAUL_INSTRUMENTS", (g_top + "/world").c_str(), 1);
}

/// An empty folder @p name below the top, written out first so each run starts alike.
std::string FreshFolder(const std::string &name)
{
    const std::string folder = g_top + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Flushes pending writes before the clock starts, so that write-back from the previous run
    // does not slow this one.
    sync();
    return folder;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_PlainCopy200MB(benchmark::State &state)
{
    for (auto _ : state) {
        const std::string target = FreshFolder("copy");
        const auto start = std::chrono::steady_clock::now();
        // copy_file throws if the target exists, so every iteration needs its emptied folder.
        for (const auto &entry : fs::directory_iterator(Data()))
            fs::copy_file(entry.path(), target + "/" + entry.path().filename().string());
        state.SetIterationTime(Seconds(start));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

void BM_Download200MB(benchmark::State &state)
{
    // Built once outside the loop, so its construction is not timed and the iterations share it.
    CVexInstrument instrument("vex412.usb,{instrument=bench}");
    for (auto _ : state) {
        DownloadOptions options;
        options.transferFolder = FreshFolder("transfer");
        // One entry asks for the whole folder, which is why one arrived item is expected below.
        FileIdList items(1);
        items.front().m_Flags = 0x12;
        items.front().m_Path = "{Internal,DATA}";
        std::vector<std::string> names;
        const auto start = std::chrono::steady_clock::now();
        const DownloadResult result = DownloadInstrumentFiles(instrument, items, names, options);
        state.SetIterationTime(Seconds(start));
        // Checked after the time is taken, so the check costs the result nothing; M0.vbf must have
        // its full 10 MiB.
        if (!result.succeeded || result.arrived.size() != 1 || fs::file_size(options.transferFolder + "/VEX412/Internal/DATA/M0.vbf") != kFileSize)
            state.SkipWithError("the download did not arrive");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

// Manual time counts only what SetIterationTime gets, leaving out the folder clearing and sync.
BENCHMARK(BM_PlainCopy200MB)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download200MB)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    Prepare();
    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(g_top);
    const double copy = reporter.fastest["BM_PlainCopy200MB"], download = reporter.fastest["BM_Download200MB"];
    if (download > 0)
        std::printf("download_mb_per_s=%.1f\n", kFiles * kFileSize / (1024.0 * 1024.0) / download);
    // Both times must be above 0, so zero is never a divisor. Times of 0.3 s against 0.2 s print
    // 1.500: above 1 the download is the slower.
    if (copy > 0 && download > 0)
        std::printf("download_vs_copy=%.3f\n", download / copy);
    return 0;
}
