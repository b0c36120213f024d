// Converts a one-channel level measurement of 86,400 periods and 10 broadband functions (a day
// of one-second periods) to text sheets. Prints convert_text_s. The text sheets against their
// buffered floor: converttext_bench; the .xlsx conversion against its floor: convertxlsx_bench.

#include "common/appservices.h"
#include "convert/fileconverter.h"
#include "convert/longlevelfile.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using common::App;
using convert::FileConverter;

namespace fs = std::filesystem;

namespace {

constexpr int kPeriods = 86400;
constexpr int kFunctions = 10;

// The folder the benchmark works in, with the measurement; removed at exit.
struct Workspace {
    Workspace()
    {
        char pattern[] = "/tmp/vexhaul-convert-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        measurement = folder + "/long.vbf";
        vexhaul::test::WriteLongLevelMeasurement(measurement, kPeriods, kFunctions);
    }
    ~Workspace() { fs::remove_all(folder); }
    std::string folder;
    std::string measurement;
};

Workspace &workspace()
{
    static Workspace w;
    return w;
}

void removeOutputs()
{
    for (const fs::directory_entry &entry : fs::directory_iterator(workspace().folder))
        if (entry.path().extension() != ".vbf")
            fs::remove(entry.path());
}

std::string g_TextResults;

void BM_ConvertText(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        removeOutputs();
        state.ResumeTiming();
        g_TextResults = FileConverter().ConvertFile(workspace().measurement, false);
    }
}

BENCHMARK(BM_ConvertText)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    App().SeparatorType = "Semicolon";
    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double text = reporter.fastest["BM_ConvertText"];
    std::printf("convert_text_s=%.3f\n", text);
    benchmark::Shutdown();
    return 0;
}
