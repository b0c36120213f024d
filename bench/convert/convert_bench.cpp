// Converts a one-channel level measurement of 86,400 periods and 10 broadband functions (a day
// of one-second periods) to text sheets and compares it with its floor in the same run: the
// same text sheets written by a minimal writer (numbers with std::to_chars, one buffered write
// per line, byte for byte the same files). Prints convert_text_s and text_sheet_vs_floor
// (target: at most 2). The .xlsx conversion against its floor: convertxlsx_bench.

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/fileconverter.h"
#include "convert/longlevelfile.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// A text sheet as the floor writer takes it: per line its fields, each a text or a number with
// its count of decimals.
struct FloorField {
    bool isNumber = false;
    double value = 0.0;
    int decimals = 0;
    std::string text;
};

struct FloorSheet {
    std::string path;
    std::vector<std::vector<FloorField>> lines;
};

std::vector<FloorSheet> g_FloorSheets;

/// @p field as a number when to_chars gives back exactly its text.
FloorField floorField(const std::string &field)
{
    FloorField f;
    f.text = field;
    const std::size_t point = field.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(field.size() - point - 1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || ec != std::errc() || end != field.data() + field.size())
        return f;
    char buffer[400];
    const auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec2 == std::errc() && std::string(buffer, out) == field) {
        f.isNumber = true;
        f.value = value;
        f.decimals = decimals;
    }
    return f;
}

/// Reads the text sheets of a text conversion into the floor writer's form, under a new name.
std::vector<FloorSheet> readFloorSheets(const std::string &results)
{
    std::vector<FloorSheet> sheets;
    CMultiArray list(results);
    for (int w = 0; w < list.GetCount(); ++w) {
        CMultiArray files = list[w][5];
        for (int s = 0; s < files.GetCount(); ++s) {
            const std::string path = UnescapeListText(files.GetAt(s).GetValue());
            FloorSheet sheet;
            sheet.path = path + ".floor";
            std::ifstream in(path, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                std::vector<FloorField> fields;
                std::size_t start = 0;
                while (true) {
                    const std::size_t end = line.find(';', start);
                    fields.push_back(floorField(line.substr(start, end - start)));
                    if (end == std::string::npos)
                        break;
                    start = end + 1;
                }
                sheet.lines.push_back(std::move(fields));
            }
            sheets.push_back(std::move(sheet));
        }
    }
    return sheets;
}

void writeFloorSheets(const std::vector<FloorSheet> &sheets)
{
    std::string line;
    char number[400];
    for (const FloorSheet &sheet : sheets) {
        std::FILE *file = std::fopen(sheet.path.c_str(), "wb");
        for (const std::vector<FloorField> &fields : sheet.lines) {
            line.clear();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i > 0)
                    line += ';';
                const FloorField &f = fields[i];
                if (f.isNumber) {
                    const auto [end, ec] = std::to_chars(number, number + sizeof number, f.value,
                                                         std::chars_format::fixed, f.decimals);
                    line.append(number, end);
                } else {
                    line += f.text;
                }
            }
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), file);
        }
        std::fclose(file);
    }
}

bool g_FloorMatches = true;

void BM_FloorText(benchmark::State &state)
{
    // Work before the loop is not timed.
    removeOutputs();
    g_FloorSheets = readFloorSheets(FileConverter().ConvertFile(workspace().measurement, false));
    writeFloorSheets(g_FloorSheets);
    for (const FloorSheet &sheet : g_FloorSheets) {
        std::ifstream a(sheet.path, std::ios::binary);
        std::ifstream b(sheet.path.substr(0, sheet.path.size() - 6), std::ios::binary);
        const std::string floorBytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string sheetBytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        g_FloorMatches = g_FloorMatches && floorBytes == sheetBytes;
    }
    for (auto _ : state)
        writeFloorSheets(g_FloorSheets);
}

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
BENCHMARK(BM_FloorText)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    App().SeparatorType = "Semicolon";
    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double text = reporter.fastest["BM_ConvertText"];
    std::printf("convert_text_s=%.3f\n", text);
    const double floorText = reporter.fastest["BM_FloorText"];
    if (!g_FloorMatches)
        std::printf("text_sheet_floor_differs=1\n");
    std::printf("text_sheet_vs_floor=%.2f\n", floorText > 0 ? text / floorText : 0.0);
    benchmark::Shutdown();
    return 0;
}
