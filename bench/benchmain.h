#pragma once

// Start-up shared by the benchmark programs: Google Benchmark's own flags, with colour output
// off unless asked for, so the `name=value` figure lines a program prints after its runs start
// at the beginning of a line even when the output goes to a pipe or a log. With @p interleave
// the benchmarks take turns in random order (--benchmark_enable_random_interleaving), so that a
// busy spell of the machine does not fall on one only; a flag on the command line still wins.

#include "benchstats.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

inline void InitializeBenchmark(int &argc, char **&argv, bool interleave = false)
{
    static std::vector<char *> args;
    static char colourOff[] = "--benchmark_color=false";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    bool colourGiven = false;
    args.assign(argv, argv + argc);
    if (interleave)
        args.insert(args.begin() + 1, interleaved);
    for (int i = 1; i < argc; ++i)
        colourGiven = colourGiven || std::string_view(argv[i]).starts_with("--benchmark_color");
    if (!colourGiven)
        args.push_back(colourOff);
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

/// Console reporter (without colour) that keeps the fastest repetition of each benchmark, in
/// seconds, by function name, and every repetition's time for their median.
class FastestReporter : public benchmark::ConsoleReporter {
public:
    FastestReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.run_name.function_name;
            auto found = fastest.find(name);
            if (found == fastest.end() || seconds < found->second)
                fastest[name] = seconds;
            times[name].push_back(seconds);
        }
    }
    /// The median of the repetitions of @p name in seconds (0 when it did not run).
    double median(const std::string &name) const
    {
        auto found = times.find(name);
        return found == times.end() ? 0 : Median(found->second);
    }
    std::map<std::string, double> fastest;
    std::map<std::string, std::vector<double>> times;
};
