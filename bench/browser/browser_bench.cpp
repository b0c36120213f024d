// PC folder listing: a folder of 100,000 files (30% measurement files of our format, 10% raw
// Vex407 and 10% raw Vex412 files, 50% text, spreadsheet, wave, setup and unlisted files)
// listed and typed into the list model and sorted by name, against its floor in the same run:
// reading the folder, stat of each entry, one read of its first 128 bytes and a sort of the
// names.
// The three runs take turns in random order, 7 times each, so a busy spell of the machine does
// not fall on one side only; each figure compares medians.
// Prints pc_listing_files_per_s, pc_listing_vs_floor (listing time / floor time; target: at
// most 1.3) and pc_listing_vs_read (listing time / opening every file and reading its first
// 128 bytes).

#include "browser/models/listmodel.h"
#include "browser/models/pclisting.h"
#include "platform/measreader/measbuilder.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using browser::CListModel;
using browser::ListPcFolder;
using browser::PcListing;

namespace {

constexpr int kFiles = 100000;

std::string g_folder;
std::vector<std::string> g_paths;

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string rawFile(unsigned char tag, size_t size)
{
    std::string bytes(size, '\0');
    bytes[0] = 2;
    bytes[2] = 1;
    bytes[3] = 2;
    bytes[5] = 0x26;
    bytes[6] = static_cast<char>(tag);
    return bytes;
}

std::string measurementFile(int i)
{
    measreader::MeasFile file;
    file.info.instrumentType = i % 2 ? 7 : 12;
    file.info.names = {"Site", "Meas", std::to_string(i)};
    auto &object = file.addChannel(1).bands(1, 7, 12).addObject(0);
    object.broadband(CFunction(5, 0, 2), {71.5f});
    object.banded(CFunction(2, 0, 2), 7, 6, {60, 61, 62, 63, 64, 65});
    const std::vector<uint8_t> bytes = file.toBytes();
    return std::string(bytes.begin(), bytes.end());
}

void writeFolder()
{
    const std::string measurements[2] = {measurementFile(1), measurementFile(2)};
    const std::string raw407 = rawFile(151, 2048);
    const std::string raw412 = rawFile(156, 384);
    const char *others[] = {"txt", "xlsx", "wav", "par", "bin"};
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::string bytes;
        const int slot = i % 10;
        if (slot < 3) {
            std::snprintf(name, sizeof name, "m%05d.vbf", i);
            bytes = measurements[i % 2];
        } else if (slot == 3) {
            std::snprintf(name, sizeof name, "r%05d.vbf", i);
            bytes = raw407;
        } else if (slot == 4) {
            std::snprintf(name, sizeof name, "s%05d.vbf", i);
            bytes = raw412;
        } else {
            std::snprintf(name, sizeof name, "f%05d.%s", i, others[slot - 5]);
            bytes = std::string(300 + i % 700, 'x');
        }
        g_paths.push_back(g_folder + "/" + name);
        writeBytes(g_paths.back(), bytes);
    }
}

void BM_Listing(benchmark::State &state)
{
    for (auto _ : state) {
        CListModel model;
        model.BeginListing();
        const PcListing listing = ListPcFolder(model, g_folder);
        model.EndListing();
        model.SortRows(0, true);
        if (!listing.ok || model.GetCount() != kFiles * 9 / 10)
            state.SkipWithError("listing incomplete");
        benchmark::DoNotOptimize(model.GetCount());
    }
}

void BM_Read(benchmark::State &state)
{
    char head[128];
    for (auto _ : state) {
        for (const std::string &path : g_paths) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0 || ::read(fd, head, sizeof head) <= 0)
                state.SkipWithError("read failed");
            ::close(fd);
            benchmark::DoNotOptimize(head);
        }
    }
}

void BM_Floor(benchmark::State &state)
{
    char head[128];
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR *dir = ::opendir(g_folder.c_str());
        const int dirFd = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, 0) != 0)
                continue;
            const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::read(fd, head, sizeof head) <= 0)
                state.SkipWithError("read failed");
            ::close(fd);
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}

BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    g_folder = (std::filesystem::temp_directory_path() / "vexhaul-browser-bench-XXXXXX").string();
    if (!mkdtemp(g_folder.data())) {
        std::fprintf(stderr, "browser_bench: cannot make a temporary folder\n");
        return 1;
    }
    writeFolder();
    InitializeBenchmark(argc, argv, true);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double listing = reporter.median("BM_Listing");
    const double read = reporter.median("BM_Read");
    std::printf("pc_listing_files_per_s=%.0f\n", listing > 0 ? kFiles / listing : 0.0);
    const double floor = reporter.median("BM_Floor");
    std::printf("pc_listing_vs_floor=%.2f\n", floor > 0 ? listing / floor : 0.0);
    std::printf("pc_listing_vs_read=%.2f\n", read > 0 ? listing / read : 0.0);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return 0;
}
