// Overview throughput: a level overview (text sheets, no dialog, every function of the files)
// over 1,000 level files made from measgen's level example, against opening the same files
// with the reader and loading the GLOBAL value of every function.
// Prints overview_files_per_s and overview_vs_read (overview time / read time; target: at most 3).

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/fileconverter.h"
#include "overview/overviewdriver.h"
#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measjson.h"
#include "platform/measreader/measreader.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using common::App;
using convert::FileConverter;
namespace fileflags = common::fileflags;

namespace {

constexpr int kFiles = 1000;

std::string g_folder;
std::string g_out;
// Paths are held as escaped list text, so a reader of the plain file must pass them through
// UnescapeListText first, as BM_ReadFiles and main do.
FileIdList g_files;
std::vector<CFunction> g_functions;

// Parses the JSON example once, then changes only the trigger time of that one object in memory
// and writes it out again for each file. Needs g_folder set and the folder made beforehand.
void writeFiles()
{
    std::ifstream in(std::string(VEXHAUL_SOURCE_DIR) + "/tools/measgen/examples/level.json",
                     std::ios::binary);
    std::ostringstream json;
    json << in.rdbuf();
    measreader::MeasFile file = measreader::fromJson(json.str());
    for (int i = 0; i < kFiles; ++i) {
        // Each file its own trigger time, so the overview has rows to sort.
        auto &trigger = file.channels.front().objects.front().info.triggerTime;
        // The steps 37 and 13 scatter neighbouring files over the day: file 1 gets 13:37, file 2
        // gets 02:14, so the order of the names is not the order of the times.
        trigger.minute = static_cast<int16_t>((i * 37) % 60);
        trigger.hour = static_cast<int16_t>((i * 13) % 24);
        char name[32];
        std::snprintf(name, sizeof name, "/m%04d.vbf", i);
        const std::string path = g_folder + name;
        file.write(path);
        FILE_ID entry;
        entry.m_Flags = fileflags::PcItem | fileflags::File;
        entry.m_Path = EscapeListText(path);
        g_files.push_back(entry);
    }
}

// Each file is opened inside the timed loop, so opening counts as well as reading one period of
// every function in g_functions. That list must be filled before the benchmarks run.
void BM_ReadFiles(benchmark::State &state)
{
    for (auto _ : state) {
        for (const FILE_ID &file : g_files) {
            FileInterface_T reader(UnescapeListText(file.m_Path), nullptr, false);
            reader.SetChannel(1);
            reader.SetA_Obj(0, 0, true);
            for (const CFunction &function : g_functions) {
                float value = 0;
                reader.SetFunction(function);
                reader.LoadData(0, 1, &value, sizeof value, nullptr, false);
                benchmark::DoNotOptimize(value);
            }
        }
    }
}

void BM_Overview(benchmark::State &state)
{
    for (auto _ : state) {
        // Starts empty on every pass, so nothing left in it by one pass can reach the next.
        std::vector<CFunction> functions;
        const std::string result = overview::OverviewDriver().MakeOverview(g_out, g_files, functions, false, false);
        if (result.empty())
            state.SkipWithError("no overview");
    }
}

// One iteration is a pass over all 1,000 files; the five repetitions give the reporter several
// passes to take the fastest from.
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Overview)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    std::string folder = (std::filesystem::temp_directory_path() / "vexhaul-overview-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the two paths below can only be built
    // after it.
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "overview_bench: cannot make a temporary folder\n");
        return 1;
    }
    g_folder = folder + "/files";
    g_out = folder + "/out";
    std::filesystem::create_directories(g_folder);
    std::filesystem::create_directories(g_out);
    App().SeparatorType = "Tab";
    writeFiles();
    {
        // The functions the overview will take: every GLOBAL function but overload.
        FileInterface_T reader(UnescapeListText(g_files.front().m_Path), nullptr, false);
        reader.SetChannel(1);
        reader.SetA_Obj(6, 0, true);
        // One file is enough to collect from, since all are written from the same example and
        // differ only in trigger time.
        FileConverter::CollectFunctions(reader, g_functions);
    }

    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double read = reporter.fastest["BM_ReadFiles"];
    const double overview = reporter.fastest["BM_Overview"];
    // Times are in seconds: an overview of 2 s gives 500 files per second, and against a read of
    // 0.8 s a ratio of 2.50. A time of zero prints 0 instead of dividing by it.
    std::printf("overview_files_per_s=%.0f\n", overview > 0 ? kFiles / overview : 0.0);
    std::printf("overview_vs_read=%.2f\n", read > 0 ? overview / read : 0.0);
    benchmark::Shutdown();
    std::error_code ec;
    // With the error code, a failed removal does not throw after the results are printed.
    std::filesystem::remove_all(folder, ec);
    return 0;
}
