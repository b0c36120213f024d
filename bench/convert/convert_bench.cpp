// Converts a one-channel level measurement of 86,400 periods and 10 broadband functions to text
// sheets and to an .xlsx workbook, and writes the same cells directly with libxlsxwriter for
// comparison. Prints convert_text_s, convert_xlsx_s and convert_xlsx_vs_direct (target: at most
// 2.5).

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/fileconverter.h"
#include "convert/longlevelfile.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPeriods = 86400;
constexpr int kFunctions = 10;

struct Cell {
    int row;
    int column;
    std::string text;
};

struct Sheet {
    std::string name;
    std::vector<Cell> cells;
};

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

// The cells of every text sheet of a text conversion, split at ';'.
std::vector<Sheet> readTextSheets(const std::string &results)
{
    std::vector<Sheet> sheets;
    CMultiArray list(results);
    for (int w = 0; w < list.GetCount(); ++w) {
        CMultiArray files = list[w][5];
        for (int s = 0; s < files.GetCount(); ++s) {
            const std::string path = UnescapeListText(files.GetAt(s).GetValue());
            Sheet sheet;
            sheet.name = fs::path(path).stem().string();
            sheet.name = sheet.name.substr(sheet.name.rfind('_') + 1);
            std::ifstream in(path, std::ios::binary);
            std::string line;
            for (int row = 0; std::getline(in, line); ++row) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                std::stringstream fields(line);
                std::string field;
                for (int column = 0; std::getline(fields, field, ';'); ++column)
                    if (!field.empty())
                        sheet.cells.push_back({row, column, field});
            }
            sheets.push_back(std::move(sheet));
        }
    }
    return sheets;
}

void writeDirect(const std::vector<Sheet> &sheets, const std::string &path)
{
    // The same writer mode as the spreadsheet stand-in: rows streamed, strings inline.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.c_str(), &options);
    for (const Sheet &sheet : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(book, sheet.name.c_str());
        for (const Cell &cell : sheet.cells) {
            char *end = nullptr;
            const double value = std::strtod(cell.text.c_str(), &end);
            if (end != cell.text.c_str() && *end == '\0')
                worksheet_write_number(ws, cell.row, static_cast<lxw_col_t>(cell.column), value, nullptr);
            else
                worksheet_write_string(ws, cell.row, static_cast<lxw_col_t>(cell.column), cell.text.c_str(),
                                       nullptr);
        }
    }
    workbook_close(book);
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

void BM_ConvertXlsx(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        removeOutputs();
        state.ResumeTiming();
        benchmark::DoNotOptimize(FileConverter().ConvertFile(workspace().measurement, true));
    }
}

void BM_DirectXlsx(benchmark::State &state)
{
    // Work before the loop is not timed.
    removeOutputs();
    const std::vector<Sheet> sheets =
        readTextSheets(FileConverter().ConvertFile(workspace().measurement, false));
    for (auto _ : state)
        writeDirect(sheets, workspace().folder + "/direct.xlsx");
}

BENCHMARK(BM_ConvertText)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_ConvertXlsx)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DirectXlsx)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    App().SeparatorType = "Semicolon";
    InitializeBenchmark(argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double text = reporter.fastest["BM_ConvertText"];
    const double xlsx = reporter.fastest["BM_ConvertXlsx"];
    const double direct = reporter.fastest["BM_DirectXlsx"];
    std::printf("convert_text_s=%.3f\n", text);
    std::printf("convert_xlsx_s=%.3f\n", xlsx);
    std::printf("convert_xlsx_vs_direct=%.2f\n", direct > 0 ? xlsx / direct : 0.0);
    benchmark::Shutdown();
    return 0;
}
