// The .xlsx conversion against a one-thread libxlsxwriter floor writing the same cells, the two
// sides alternated in one loop (the median of the pairs' ratios):
//   - wall time on the day file (86,400 one-second periods x 10 broadband functions): the floor
//     writes the cells, read beforehand from the text sheets of the same file, from memory;
//     prints convert_xlsx_s, floor_xlsx_s, convert_xlsx_vs_floor (target: at most 0.5 with 4
//     cores), convert_xlsx_cores (the processors the process may use: run it under
//     `taskset -c 0-3` for 4) and the processor seconds of each side (all threads);
//   - the peak of temporary files and output on disk at 1,000,000 periods: sampled every
//     millisecond over the files in the work folder and its $TMPDIR and every file the process
//     holds open (also removed ones), inputs left out; the floor streams the cells from the
//     text sheets into constant-memory workbooks; prints convert_xlsx_disk_peak_mb,
//     floor_xlsx_disk_peak_mb and convert_xlsx_disk_peak_vs_floor (target: at most 1.2);
//   - the same peak of the conversion at 4,000,000 periods against the one at 1,050,000, the
//     two alternated: a worksheet holds 1,048,576 rows, so the longer file should cost no more
//     disk; prints convert_xlsx_disk_peak_mb_1m, convert_xlsx_disk_peak_mb_4m and
//     convert_xlsx_disk_peak_4m_vs_1m (target: at most 1.2);
//   - wall time of 100 small workbooks (the demo level measurement, 100 copies converted one
//     after another in this process) against the floor writing the same cells as 100 workbooks;
//     each side writes fresh files into a folder of its own, emptied outside the timed part;
//     7 pairs, the median of the pairs' ratios: small_xlsx_100_s, small_floor_100_s and
//     small_xlsx_100_vs_floor (target: at most 1.0).
// Also prints the load average before and after. Flags: --pairs=N (default 5), --periods=N and
// --disk-periods=N (the files' lengths), --disk-pairs=N (default 5; 0 leaves the disk out),
// --cut-pairs=N (default 2; 0 leaves the 4,000,000 periods out), --small-pairs=N (default 7; 0
// leaves the small workbooks out), --only-small (the small workbooks alone).

#include "benchstats.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/fileconverter.h"
#include "convert/longlevelfile.h"
#include "platform/excel/excel.h"
#include "platform/measreader/measjson.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using common::App;
using convert::FileConverter;

namespace fs = std::filesystem;

namespace {

struct Cell {
    lxw_row_t row;
    lxw_col_t column;
    bool isNumber;
    double value;
    std::string text;
};

struct Sheet {
    std::string name;
    std::string path; ///< its text sheet
    std::vector<Cell> cells;
};

struct Book {
    std::vector<Sheet> sheets;
};

/// A field as the spreadsheet reads it: a number when all of it is one.
bool numberOf(const std::string &field, double &value)
{
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return !field.empty() && ec == std::errc() && end == field.data() + field.size();
}

/// Calls @p take(row, column, field) for each non-empty field of the text sheet at @p path.
template <class F> void forEachField(const std::string &path, F &&take)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (lxw_row_t row = 0; std::getline(in, line); ++row) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t start = 0;
        for (lxw_col_t column = 0;; ++column) {
            const std::size_t end = line.find(';', start);
            const std::string field =
                line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!field.empty())
                take(row, column, field);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
}

/// The workbooks of a text conversion's result, their sheets named as the .xlsx names them.
std::vector<Book> booksOf(const std::string &results, bool withCells)
{
    std::vector<Book> books;
    CMultiArray list(results);
    for (int w = 0; w < list.GetCount(); ++w) {
        const std::string base = UnescapeListText(list[w][2].GetValue());
        CMultiArray files = list[w][5];
        Book book;
        for (int s = 0; s < files.GetCount(); ++s) {
            Sheet sheet;
            sheet.path = UnescapeListText(files.GetAt(s).GetValue());
            sheet.name = fs::path(sheet.path).stem().string().substr(base.size() + 1);
            if (withCells) {
                forEachField(sheet.path, [&](lxw_row_t row, lxw_col_t column, const std::string &field) {
                    Cell cell{row, column, false, 0.0, {}};
                    cell.isNumber = numberOf(field, cell.value);
                    if (!cell.isNumber)
                        cell.text = field;
                    sheet.cells.push_back(std::move(cell));
                });
            }
            book.sheets.push_back(std::move(sheet));
        }
        books.push_back(std::move(book));
    }
    return books;
}

lxw_workbook *newFloorBook(const std::string &path, std::string &tmpdir)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    return workbook_new_opt(path.c_str(), &options);
}

/// The floor: every workbook, one after another, on this thread, from cells in memory.
void writeFloorFromMemory(const std::vector<Book> &books, const std::string &folder, std::string tmpdir,
                          const std::string &prefix = "floor")
{
    for (std::size_t b = 0; b < books.size(); ++b) {
        lxw_workbook *book = newFloorBook(folder + "/" + prefix + std::to_string(b) + ".xlsx", tmpdir);
        for (const Sheet &sheet : books[b].sheets) {
            lxw_worksheet *ws = workbook_add_worksheet(book, sheet.name.c_str());
            for (const Cell &cell : sheet.cells) {
                if (cell.isNumber)
                    worksheet_write_number(ws, cell.row, cell.column, cell.value, nullptr);
                else
                    worksheet_write_string(ws, cell.row, cell.column, cell.text.c_str(), nullptr);
            }
        }
        workbook_close(book);
    }
}

/// The floor for the disk: the same, with the cells read from the text sheets as they go.
void writeFloorFromText(const std::vector<Book> &books, const std::string &folder, std::string tmpdir)
{
    for (std::size_t b = 0; b < books.size(); ++b) {
        lxw_workbook *book = newFloorBook(folder + "/floor" + std::to_string(b) + ".xlsx", tmpdir);
        for (const Sheet &sheet : books[b].sheets) {
            lxw_worksheet *ws = workbook_add_worksheet(book, sheet.name.c_str());
            forEachField(sheet.path, [&](lxw_row_t row, lxw_col_t column, const std::string &field) {
                double value = 0.0;
                if (numberOf(field, value))
                    worksheet_write_number(ws, row, column, value, nullptr);
                else
                    worksheet_write_string(ws, row, column, field.c_str(), nullptr);
            });
        }
        workbook_close(book);
    }
}

/// Samples, on a thread, the bytes of the files in @p folders and of the files the process
/// holds open, leaving out @p inputs (by inode); keeps the largest sum.
class DiskSampler {
public:
    DiskSampler(std::vector<std::string> folders, std::set<std::pair<dev_t, ino_t>> inputs)
        : m_Folders(std::move(folders)), m_Inputs(std::move(inputs)), m_Thread([this] { run(); })
    {
    }
    ~DiskSampler() { Stop(); }
    uint64_t Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        return m_Peak;
    }

private:
    void run()
    {
        while (!m_Stop) {
            m_Peak = std::max(m_Peak.load(), sample());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    uint64_t sample() const
    {
        std::set<std::pair<dev_t, ino_t>> seen = m_Inputs;
        uint64_t total = 0;
        auto add = [&](const struct stat &st) {
            if (S_ISREG(st.st_mode) && seen.insert({st.st_dev, st.st_ino}).second)
                total += static_cast<uint64_t>(st.st_size);
        };
        if (DIR *dir = ::opendir("/proc/self/fd")) {
            while (const dirent *entry = ::readdir(dir)) {
                struct stat st {};
                if (entry->d_name[0] != '.' &&
                    ::stat((std::string("/proc/self/fd/") + entry->d_name).c_str(), &st) == 0)
                    add(st);
            }
            ::closedir(dir);
        }
        for (const std::string &folder : m_Folders) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                struct stat st {};
                if (::lstat(it->path().c_str(), &st) == 0)
                    add(st);
            }
        }
        return total;
    }

    std::vector<std::string> m_Folders;
    std::set<std::pair<dev_t, ino_t>> m_Inputs;
    std::atomic<bool> m_Stop{false};
    std::atomic<uint64_t> m_Peak{0};
    std::thread m_Thread;
};

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Wall seconds of @p f; @p cpu receives the processor seconds of all threads meanwhile.
template <class F> double seconds(F &&f, double &cpu)
{
    const double cpuStart = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = cpuSeconds() - cpuStart;
    return wall;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

/// Removes the files of @p folder that are not in @p keep.
void removeOutputs(const std::string &folder, const std::set<std::string> &keep)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        if (!keep.count(entry.path().string()))
            fs::remove_all(entry.path());
    }
}

long flag(int argc, char **argv, const std::string &name, long fallback)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--" + name + "=", 0) == 0)
            return std::atol(arg.c_str() + name.size() + 3);
    }
    return fallback;
}

struct Workspace {
    Workspace()
    {
        char pattern[] = "/tmp/vexhaul-xlsx-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        in = root + "/in";
        tmp = root + "/tmp";
        fs::create_directories(in);
        fs::create_directories(tmp);
        // Every temporary file of both sides goes here, where the sampler sees it.
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    ~Workspace() { fs::remove_all(root); }
    std::string root, in, tmp;
};

void timeAgainstFloor(const Workspace &ws, int periods, int pairs)
{
    const std::string measurement = ws.in + "/day.vbf";
    vexhaul::test::WriteLongLevelMeasurement(measurement, periods, 10);
    const std::vector<Book> books = booksOf(FileConverter().ConvertFile(measurement, false), true);
    const std::set<std::string> keep = {measurement};
    removeOutputs(ws.in, keep);
    std::vector<double> conversion, floor, ratios, conversionCpu, floorCpu;
    for (int i = 0; i < pairs; ++i) {
        double c = 0.0;
        double f = 0.0;
        double cCpu = 0.0;
        double fCpu = 0.0;
        auto runFloor = [&] {
            f = seconds([&] { writeFloorFromMemory(books, ws.in, ws.tmp); }, fCpu);
            removeOutputs(ws.in, keep);
        };
        auto runConversion = [&] {
            std::string result;
            c = seconds([&] { result = FileConverter().ConvertFile(measurement, true); }, cCpu);
            if (result.empty())
                std::printf("convert_xlsx_failed=%s\n", App().m_LastResult.c_str());
            removeOutputs(ws.in, keep);
        };
        if (i % 2 == 0) {
            runFloor();
            runConversion();
        } else {
            runConversion();
            runFloor();
        }
        conversion.push_back(c);
        floor.push_back(f);
        ratios.push_back(c / f);
        conversionCpu.push_back(cCpu);
        floorCpu.push_back(fCpu);
        std::printf("pair %d: convert %.3f s (%.3f s of processor), floor %.3f s (%.3f s)\n", i + 1, c, cCpu, f, fCpu);
    }
    std::printf("convert_xlsx_s=%.3f\n", Median(conversion));
    std::printf("floor_xlsx_s=%.3f\n", Median(floor));
    std::printf("convert_xlsx_cpu_s=%.3f\n", Median(conversionCpu));
    std::printf("floor_xlsx_cpu_s=%.3f\n", Median(floorCpu));
    std::printf("convert_xlsx_vs_floor=%.2f\n", Median(ratios));
    std::printf("convert_xlsx_cores=%d\n", processors());
    std::fflush(stdout);
}

void diskAgainstFloor(const Workspace &ws, int periods, int pairs)
{
    const std::string measurement = ws.in + "/long.vbf";
    vexhaul::test::WriteLongLevelMeasurement(measurement, periods, 10);
    const std::vector<Book> books = booksOf(FileConverter().ConvertFile(measurement, false), false);
    // The measurement and its text sheets are inputs: the sampler leaves them out.
    std::set<std::string> keep = {measurement};
    std::set<std::pair<dev_t, ino_t>> inputs;
    for (const Book &book : books) {
        for (const Sheet &sheet : book.sheets)
            keep.insert(sheet.path);
    }
    for (const std::string &path : keep) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            inputs.insert({st.st_dev, st.st_ino});
    }
    removeOutputs(ws.in, keep);
    std::vector<double> conversion, floor, ratios;
    for (int i = 0; i < pairs; ++i) {
        uint64_t c = 0;
        uint64_t f = 0;
        auto runFloor = [&] {
            DiskSampler sampler({ws.in, ws.tmp}, inputs);
            writeFloorFromText(books, ws.in, ws.tmp);
            f = sampler.Stop();
            removeOutputs(ws.in, keep);
        };
        auto runConversion = [&] {
            DiskSampler sampler({ws.in, ws.tmp}, inputs);
            if (FileConverter().ConvertFile(measurement, true).empty())
                std::printf("convert_xlsx_failed=%s\n", App().m_LastResult.c_str());
            c = sampler.Stop();
            removeOutputs(ws.in, keep);
        };
        if (i % 2 == 0) {
            runFloor();
            runConversion();
        } else {
            runConversion();
            runFloor();
        }
        conversion.push_back(static_cast<double>(c) / 1e6);
        floor.push_back(static_cast<double>(f) / 1e6);
        ratios.push_back(static_cast<double>(c) / static_cast<double>(f));
        std::printf("pair %d: convert %.1f MB, floor %.1f MB\n", i + 1, conversion.back(), floor.back());
    }
    std::printf("convert_xlsx_disk_peak_mb=%.1f\n", Median(conversion));
    std::printf("floor_xlsx_disk_peak_mb=%.1f\n", Median(floor));
    std::printf("convert_xlsx_disk_peak_vs_floor=%.2f\n", Median(ratios));
    std::fflush(stdout);
}

/// The disk peak of the conversion of @p measurement (inputs left out), in bytes.
uint64_t conversionDiskPeak(const Workspace &ws, const std::string &measurement,
                            const std::set<std::pair<dev_t, ino_t>> &inputs, const std::set<std::string> &keep)
{
    DiskSampler sampler({ws.in, ws.tmp}, inputs);
    if (FileConverter().ConvertFile(measurement, true).empty())
        std::printf("convert_xlsx_failed=%s\n", App().m_LastResult.c_str());
    const uint64_t peak = sampler.Stop();
    removeOutputs(ws.in, keep);
    return peak;
}

void diskLongAgainstShort(const Workspace &ws, int pairs)
{
    const std::string shortFile = ws.in + "/short.vbf";
    const std::string longFile = ws.in + "/year.vbf";
    vexhaul::test::WriteLongLevelMeasurement(shortFile, 1050000, 10);
    vexhaul::test::WriteLongLevelMeasurement(longFile, 4000000, 10);
    const std::set<std::string> keep = {shortFile, longFile};
    std::set<std::pair<dev_t, ino_t>> inputs;
    for (const std::string &path : keep) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            inputs.insert({st.st_dev, st.st_ino});
    }
    std::vector<double> shortPeaks, longPeaks, ratios;
    for (int i = 0; i < pairs; ++i) {
        double s = 0.0;
        double l = 0.0;
        for (int side = 0; side < 2; ++side) {
            if ((side + i) % 2 == 0)
                s = static_cast<double>(conversionDiskPeak(ws, shortFile, inputs, keep)) / 1e6;
            else
                l = static_cast<double>(conversionDiskPeak(ws, longFile, inputs, keep)) / 1e6;
        }
        shortPeaks.push_back(s);
        longPeaks.push_back(l);
        ratios.push_back(s > 0 ? l / s : 0.0);
        std::printf("pair %d: 1,050,000 periods %.1f MB, 4,000,000 periods %.1f MB\n", i + 1, s, l);
        std::fflush(stdout);
    }
    fs::remove(shortFile);
    fs::remove(longFile);
    std::printf("convert_xlsx_disk_peak_mb_1m=%.1f\n", Median(shortPeaks));
    std::printf("convert_xlsx_disk_peak_mb_4m=%.1f\n", Median(longPeaks));
    std::printf("convert_xlsx_disk_peak_4m_vs_1m=%.2f\n", Median(ratios));
    std::fflush(stdout);
}

/// Removes everything in @p folder.
void emptyFolder(const std::string &folder)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

void smallAgainstFloor(const Workspace &ws, int pairs)
{
    constexpr int kWorkbooks = 100;
    std::ifstream json(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json", std::ios::binary);
    std::stringstream text;
    text << json.rdbuf();
    const std::string measurement = ws.in + "/Level_0001.vbf";
    measreader::fromJson(text.str()).write(measurement);
    const std::vector<Book> books = booksOf(FileConverter().ConvertFile(measurement, false), true);
    removeOutputs(ws.in, {measurement});
    // The conversions' copies of the measurement, and a folder of the floor's own.
    const std::string copies = ws.root + "/small";
    const std::string floorFolder = ws.root + "/smallfloor";
    fs::create_directories(copies);
    fs::create_directories(floorFolder);
    std::vector<std::string> files;
    for (int i = 0; i < kWorkbooks; ++i) {
        files.push_back(copies + "/Level_" + std::to_string(1000 + i) + ".vbf");
        fs::copy_file(measurement, files.back(), fs::copy_options::overwrite_existing);
    }
    std::set<std::string> keep(files.begin(), files.end());
    std::vector<double> conversion, floor, ratios;
    for (int i = 0; i < pairs; ++i) {
        double c = 0.0;
        double f = 0.0;
        double cpu = 0.0;
        auto runFloor = [&] {
            f = seconds(
                [&] {
                    for (int w = 0; w < kWorkbooks; ++w)
                        writeFloorFromMemory(books, floorFolder, ws.tmp, "floor" + std::to_string(w) + "_");
                },
                cpu);
            emptyFolder(floorFolder);
        };
        auto runConversion = [&] {
            c = seconds(
                [&] {
                    for (const std::string &file : files) {
                        if (FileConverter().ConvertFile(file, true).empty())
                            std::printf("small_xlsx_failed=%s\n", App().m_LastResult.c_str());
                    }
                },
                cpu);
            removeOutputs(copies, keep);
        };
        if (i % 2 == 0) {
            runFloor();
            runConversion();
        } else {
            runConversion();
            runFloor();
        }
        conversion.push_back(c);
        floor.push_back(f);
        ratios.push_back(c / f);
        std::printf("pair %d: 100 small workbooks %.3f s, floor %.3f s\n", i + 1, c, f);
        std::fflush(stdout);
    }
    fs::remove_all(copies);
    fs::remove_all(floorFolder);
    fs::remove(measurement);
    std::printf("small_xlsx_100_s=%.3f\n", Median(conversion));
    std::printf("small_floor_100_s=%.3f\n", Median(floor));
    std::printf("small_xlsx_100_vs_floor=%.2f\n", Median(ratios));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    App().SeparatorType = "Semicolon";
    App().m_Excel = excel::CreateApplication();
    Workspace ws;
    std::printf("loadavg_before=%s\n", loadAverage().c_str());
    bool onlySmall = false;
    for (int i = 1; i < argc; ++i)
        onlySmall = onlySmall || std::strcmp(argv[i], "--only-small") == 0;
    const long smallPairs = flag(argc, argv, "small-pairs", 7);
    if (smallPairs > 0)
        smallAgainstFloor(ws, static_cast<int>(smallPairs));
    if (onlySmall) {
        std::printf("loadavg_after=%s\n", loadAverage().c_str());
        return 0;
    }
    const long pairs = std::max(1L, flag(argc, argv, "pairs", 5));
    timeAgainstFloor(ws, static_cast<int>(flag(argc, argv, "periods", 86400)), static_cast<int>(pairs));
    const long diskPairs = flag(argc, argv, "disk-pairs", 5);
    if (diskPairs > 0)
        diskAgainstFloor(ws, static_cast<int>(flag(argc, argv, "disk-periods", 1000000)),
                         static_cast<int>(diskPairs));
    const long cutPairs = flag(argc, argv, "cut-pairs", 2);
    if (cutPairs > 0)
        diskLongAgainstShort(ws, static_cast<int>(cutPairs));
    std::printf("loadavg_after=%s\n", loadAverage().c_str());
    return 0;
}
