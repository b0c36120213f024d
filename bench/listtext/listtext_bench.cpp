// Parse + print throughput of nested list text, and how it scales from 1 MB to 10 MB.
// Prints listtext_mb_per_s=<MB/s on 10 MB> and listtext_scaling_10x=<time 10 MB / time 1 MB>
// after the Google Benchmark table.

#include "common/listtext.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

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
    InitializeBenchmark(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::string small = makeNestedText(kMegabyte);
    std::string large = makeNestedText(10 * kMegabyte);
    double tSmall = bestSeconds(small, 5);
    double tLarge = bestSeconds(large, 3);
    std::printf("listtext_mb_per_s=%.1f\n", static_cast<double>(large.size()) / kMegabyte / tLarge);
    std::printf("listtext_scaling_10x=%.2f\n", tLarge / tSmall);
    return 0;
}
