// One sheet of 100,000 rows x 20 numbers written three ways: (a) as a text workbook, (b) as an
// Excel workbook through the writer and the in-process spreadsheet, (c) directly with
// libxlsxwriter. Prints the text throughput, the time of (b) against (c), the peak resident
// memory while (b) runs, and that peak against the size of the text sheet (target: at most 4).

#include "common/appservices.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/excel/excel.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using common::App;
using convert::CGenericWorkBook;
using convert::WorkBookExcel;
using convert::WorkBookText;

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 20;

std::string g_folder;
double g_textSeconds = 1e99;
double g_xlsxSeconds = 1e99;
double g_directSeconds = 1e99;
double g_textBytes = 0;
double g_peakBytes = 0;

double valueAt(int row, int column)
{
    return 40.0 + ((row * 7 + column * 13) % 600) / 10.0;
}

/// Writes the sheet through a workbook of @p kind; returns the saved path.
std::string writeThroughWorkbook(int kind)
{
    CGenericWorkBook book;
    book.Create(kind);
    book.m_Folder = g_folder;
    book.m_BaseName = "bench";
    book.InsertSheets(1, 1);
    book.SetSheetName(1, "Data");
    book.SelectSheet(1);
    book.SetNumberFormat("0.0");
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c)
            book.SetCellNumber(r, c, valueAt(r, c));
    }
    const std::string path = g_folder + "/bench_all" + book.GetFileExtension();
    book.Save(path, 4);
    book.Clear();
    return path;
}

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

/// Samples the resident size on a thread while it lives; keeps the largest.
class PeakSampler {
public:
    PeakSampler()
        : m_thread([this] {
              while (!m_stop) {
                  m_peak = std::max(m_peak.load(), residentBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~PeakSampler() { stop(); }
    long stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return std::max(m_peak.load(), residentBytes());
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    std::thread m_thread;
};

template <class F> double seconds(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TextSheet(benchmark::State &state)
{
    for (auto _ : state) {
        std::string path;
        g_textSeconds = std::min(g_textSeconds, seconds([&] { path = writeThroughWorkbook(WorkBookText); }));
        g_textBytes = static_cast<double>(std::filesystem::file_size(g_folder + "/bench_Data.txt"));
    }
}

void BM_XlsxThroughWriter(benchmark::State &state)
{
    for (auto _ : state) {
        PeakSampler sampler;
        g_xlsxSeconds = std::min(g_xlsxSeconds, seconds([] { writeThroughWorkbook(WorkBookExcel); }));
        g_peakBytes = std::max(g_peakBytes, static_cast<double>(sampler.stop()));
    }
}

void BM_XlsxDirect(benchmark::State &state)
{
    for (auto _ : state) {
        g_directSeconds =
            std::min(g_directSeconds, seconds([] {
                         lxw_workbook_options options{};
                         options.constant_memory = LXW_TRUE;
                         const std::string path = g_folder + "/direct.xlsx";
                         lxw_workbook *book = workbook_new_opt(path.c_str(), &options);
                         lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
                         for (int r = 0; r < kRows; ++r) {
                             for (int c = 0; c < kColumns; ++c)
                                 worksheet_write_number(sheet, r, c, valueAt(r + 1, c + 1), nullptr);
                         }
                         workbook_close(book);
                     }));
    }
}

BENCHMARK(BM_TextSheet)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxThroughWriter)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxDirect)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    std::string folder = (std::filesystem::temp_directory_path() / "vexhaul-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    g_folder = folder;
    // The spreadsheet application starts before any measurement, as it does in the program.
    App().m_Excel = excel::CreateApplication();

    InitializeBenchmark(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("workbook_text_mb_per_s=%.1f\n", g_textBytes / 1e6 / g_textSeconds);
    std::printf("workbook_xlsx_vs_direct=%.2f\n", g_xlsxSeconds / g_directSeconds);
    std::printf("workbook_xlsx_peak_mb=%.1f\n", g_peakBytes / 1e6);
    std::printf("workbook_text_sheet_mb=%.1f\n", g_textBytes / 1e6);
    std::printf("workbook_xlsx_peak_vs_text=%.2f\n", g_textBytes > 0 ? g_peakBytes / g_textBytes : 0.0);
    std::filesystem::remove_all(folder);
    return 0;
}
