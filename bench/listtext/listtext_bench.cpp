// Parse + print throughput of nested list text, and how it scales from 1 MB to 10 MB.
// Prints, after the Google Benchmark table:
//   listtext_first_pass_mb_per_s=<MB/s of the process's very first 10 MB pass> (a conversion or
//     a catalogue is parsed once, so the first pass is what a user waits for)
//   listtext_first_pass_page_faults=<memory pages the first pass touched fresh>; later passes
//     reuse the memory the first one freed, so this is what the first pass pays extra
//   listtext_mb_per_s=<MB/s on 10 MB, fastest of later passes>
//   listtext_first_pass_ratio=<first pass time / fastest pass time>
//   listtext_scaling_10x=<time 10 MB / time 1 MB>
//   listtext_heap_prepared=<1 when the heap was prepared as VexRoam prepares its own>

#include "common/heap.h"
#include "common/listtext.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

using common::PrepareProcessHeap;

namespace {

constexpr size_t kMegabyte = 1024 * 1024;

/// List text of about @p bytes shaped like the program's own: a list of file records, each
/// with an escaped path, a sub-list of functions, a time stamp, a size and a quoted note, plus
/// a conversion-result style sub-list with sheet names two levels deep.
std::string makeNestedText(size_t bytes)
{
    std::string text;
    text.reserve(bytes + 512);
    for (int i = 0; text.size() < bytes; ++i) {
        std::string n = std::to_string(i);
        if (i > 0)
            text.push_back(',');
        text += "{/home/user/measurements/Site\\, north " + n + "/Project " + n + "/m" + n + ".vbf,";
        text += "{Leq_A_Fast,Max_A_Slow,Spl_C,L90_A},2026-12-16 13:" + std::to_string(i % 60) + ",";
        text += std::to_string(1000 + i * 37) + ",\"note {" + n + "}, kept\",";
        text += "{/home/user/measurements/m" + n + ".xlsx,{Global,Report 1,Profile}}}";
    }
    return text;
}

size_t parseAndPrint(const std::string &text)
{
    CMultiArray list(text);
    std::string printed = list.ToString();
    return printed.size();
}

double bestSeconds(const std::string &text, int runs)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        size_t size = parseAndPrint(text);
        benchmark::DoNotOptimize(size);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

/// Minor page faults of the process so far: pages of memory touched for the first time.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_ListTextParsePrint(benchmark::State &state)
{
    std::string text = makeNestedText(static_cast<size_t>(state.range(0)) * kMegabyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseAndPrint(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ListTextParsePrint)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As VexRoam does first thing: the first pass below stands for its first conversion.
    const bool heapPrepared = PrepareProcessHeap();
    // Before anything else has parsed list text or freed memory in this process.
    const std::string large = makeNestedText(10 * kMegabyte);
    const long faultsBefore = pageFaults();
    const double tFirst = bestSeconds(large, 1);
    const long firstPassFaults = pageFaults() - faultsBefore;

    InitializeBenchmark(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::string small = makeNestedText(kMegabyte);
    const double tSmall = bestSeconds(small, 5);
    const double tLarge = bestSeconds(large, 3);
    const double megabytes = static_cast<double>(large.size()) / kMegabyte;
    std::printf("listtext_first_pass_mb_per_s=%.1f\n", megabytes / tFirst);
    std::printf("listtext_first_pass_page_faults=%ld\n", firstPassFaults);
    std::printf("listtext_mb_per_s=%.1f\n", megabytes / tLarge);
    std::printf("listtext_first_pass_ratio=%.2f\n", tFirst / tLarge);
    std::printf("listtext_scaling_10x=%.2f\n", tLarge / tSmall);
    std::printf("listtext_heap_prepared=%d\n", heapPrepared ? 1 : 0);
    return 0;
}
