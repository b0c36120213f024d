// Reader throughput: a file with 1 channel, 1 object, 20 broadband functions and 1,000,000
// periods (about 80 MB). Open it, then load every function in blocks of 1000 periods.
// Prints reader_mb_per_s (target: at least 500) and reader_open_ms (target: under 50; open must
// not read the values).

#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measreader.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFunctions = 20;
constexpr int kPeriods = 1000000;
// Divides kPeriods evenly, so each function takes exactly 1000 loads and the last block, from
// period 999000, is full.
constexpr int kBlock = 1000;

std::string g_path;

// Builds all the values in memory before writing. Each function needs a new vector because its
// values are moved into the object.
void writeFile(const std::string &path)
{
    measreader::MeasFile file;
    auto &object = file.addChannel(1).addObject(6, kPeriods);
    for (int f = 0; f < kFunctions; ++f) {
        std::vector<float> values(kPeriods);
        // Values climb from 40.0 to about 99.9 in steps of 0.1 and start again after 600 periods.
        // Adding f shifts the ramp, so at period 599 function 0 is at its top while function 1 is
        // back at 40.0.
        for (int p = 0; p < kPeriods; ++p)
            values[size_t(p)] = 40.0f + float((p + f) % 600) * 0.1f;
        // Twenty distinct broadband functions: networks A and C, ten function codes each.
        object.broadband(CFunction(f < 10 ? 5 : 7, 0, 2 + f % 10), std::move(values));
    }
    file.write(path);
}

// Closing is timed too, as the reader is destroyed at the end of each iteration.
void BM_Open(benchmark::State &state)
{
    for (auto _ : state) {
        FileInterface_T reader(g_path, nullptr, false);
        benchmark::DoNotOptimize(&reader);
    }
}

void BM_LoadAll(benchmark::State &state)
{
    // Opened before the loop, so the load time leaves out the opening that BM_Open measures.
    FileInterface_T reader(g_path, nullptr, false);
    std::vector<float> block(kBlock);
    for (auto _ : state) {
        for (int f = 0; f < kFunctions; ++f) {
            // Must build the same functions as writeFile: f = 9 gives (5, 0, 11) and f = 10 gives
            // (7, 0, 2).
            reader.SetFunction(CFunction(f < 10 ? 5 : 7, 0, 2 + f % 10));
            for (int p = 0; p < kPeriods; p += kBlock)
                if (reader.LoadData(p, kBlock, block.data(), kBlock * 4, nullptr, false) != 0)
                    state.SkipWithError("load failed");
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kFunctions) * kPeriods * 4);
}

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    std::string folder = (std::filesystem::temp_directory_path() / "vexhaul-reader-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "reader_bench: cannot make a temporary folder\n");
        return 1;
    }
    // Both benchmarks open g_path, so it is set and the file written before they run.
    g_path = folder + "/long.vbf";
    writeFile(g_path);
    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.fastest["BM_Open"];
    const double load = reporter.fastest["BM_LoadAll"];
    // Decimal megabytes of float values, 80 in all, without the rest of the file: a pass of 0.1 s
    // prints 800.
    const double megabytes = double(kFunctions) * kPeriods * 4 / 1e6;
    std::printf("reader_mb_per_s=%.0f\n", load > 0 ? megabytes / load : 0.0);
    std::printf("reader_open_ms=%.3f\n", open * 1000.0);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
