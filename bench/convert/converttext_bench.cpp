// Text conversion of one-channel level measurements (one-second periods) against its floors,
// each figure from runs that take turns in one loop:
//
// - text_sheet_vs_plain_floor: the day file (86,400 periods, 10 broadband functions) converted
//   to text sheets, against the plain floor: a buffered writer of the same bytes, the sheets
//   split into fields beforehand (numbers kept as values with their decimals, in one array per
//   sheet with the texts in one pool), each number formatted with to_chars into one 64 KB
//   buffer that is written to a new file whenever it fills. Both sides write fresh files: each
//   side's files of the run before are removed outside the timed part. After every pair the
//   floor's files are compared byte for byte with the conversion's (text_sheet_floor_differs=1
//   when they differed once). 7 pairs, ratio of the medians (target: at most 1.2).
// - text_sheet_first_vs_plain_floor: the same, each side the first of a new process (what a
//   conversion asked for on the bus is): every run is a process of its own, started from this
//   program, that times one conversion, or the floor's writing of sheets it read beforehand.
//   7 pairs, ratio of the medians (target: at most 1.15).
// - text_step_100k: the time a period costs from 100,000 to 140,000 periods against the time it
//   costs from 60,000 to 100,000 (target: at most 1.1), 5 rounds of the three sizes, medians;
//   the sheets of these runs are written to /dev/shm where there is one, so that the disk's own
//   cost of freeing and reusing the blocks of ever larger files does not count.
// - convert_text_peak_mb_250k and convert_text_peak_mb_4m: the peak resident memory of the
//   conversion of 250,000 and of 4,000,000 periods (one function), each in a process of its own
//   (the measurement written by another; target: the two within 10 MB).
//
// Also prints the medians in seconds (convert_text_s, text_floor_s). Run with --quick to skip
// the 4,000,000-period conversion, with --peak for the peaks alone, with --profile N for N
// conversions of the day file alone (to profile them). --write-day PATH writes the day file,
// --first-conversion PATH converts it as the first conversion of the process and prints the
// seconds it took (to profile it).

#include "benchstats.h"
#include "common/appservices.h"
#include "common/heap.h"
#include "common/listtext.h"
#include "convert/fileconverter.h"
#include "convert/longlevelfile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using common::App;
using common::PrepareProcessHeap;
using convert::FileConverter;

namespace fs = std::filesystem;

namespace {

constexpr int kDayPeriods = 86400;
constexpr int kFunctions = 10;
constexpr int kPairs = 7;
constexpr int kStepRounds = 5;
constexpr int kStepSizes[] = {60000, 100000, 140000};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// Removes every file of @p folder but the measurements and, unless @p withFloor, the floor's.
void removeOutputs(const std::string &folder, bool withFloor = true)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        if (entry.path().extension() != ".vbf" && (withFloor || entry.path().extension() != ".floor"))
            fs::remove(entry.path());
}

/// The sheet files a conversion result names.
std::vector<std::string> sheetPaths(const std::string &results)
{
    std::vector<std::string> paths;
    CMultiArray list(results);
    for (int w = 0; w < list.GetCount(); ++w) {
        CMultiArray files = list[w][5];
        for (int s = 0; s < files.GetCount(); ++s)
            paths.push_back(UnescapeListText(files.GetAt(s).GetValue()));
    }
    return paths;
}

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A sheet as the floor writes it: its fields one after another in one array, each a number
// (its value and count of decimals) or a text (a piece of one pool of the sheet's texts), and
// what follows it: the separator or a line end.
struct FloorField {
    double value = 0.0;
    uint32_t textAt = 0;
    uint32_t textSize = 0;
    /// The number's decimals; -1 for a text.
    int16_t decimals = -1;
    bool endsLine = false;
};

struct FloorSheet {
    std::string path;
    std::vector<FloorField> fields;
    std::string texts;
};

/// @p field as a number when to_chars gives back exactly its text, else as a text of @p sheet.
FloorField floorField(std::string_view field, FloorSheet &sheet)
{
    FloorField f;
    const std::size_t point = field.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(field.size() - point - 1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (!field.empty() && ec == std::errc() && end == field.data() + field.size() && decimals < 300) {
        char buffer[400];
        const auto [out, ec2] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        if (ec2 == std::errc() && std::string_view(buffer, static_cast<std::size_t>(out - buffer)) == field) {
            f.value = value;
            f.decimals = static_cast<int16_t>(decimals);
            return f;
        }
    }
    f.textAt = static_cast<uint32_t>(sheet.texts.size());
    f.textSize = static_cast<uint32_t>(field.size());
    sheet.texts.append(field);
    return f;
}

/// The sheets of a text conversion in the floor's form, each to be written beside its own.
std::vector<FloorSheet> readFloorSheets(const std::vector<std::string> &paths)
{
    std::vector<FloorSheet> sheets;
    for (const std::string &path : paths) {
        FloorSheet sheet;
        sheet.path = path + ".floor";
        const std::string bytes = fileBytes(path);
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t end = bytes.find("\r\n", at);
            if (end == std::string::npos)
                end = bytes.size();
            const std::string_view line(bytes.data() + at, end - at);
            std::size_t start = 0;
            while (true) {
                const std::size_t split = line.find(';', start);
                sheet.fields.push_back(floorField(line.substr(start, split - start), sheet));
                if (split == std::string_view::npos)
                    break;
                start = split + 1;
            }
            sheet.fields.back().endsLine = true;
            at = end + 2;
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

/// Removes the floor's files of @p sheets.
void removeFloorSheets(const std::vector<FloorSheet> &sheets)
{
    for (const FloorSheet &sheet : sheets)
        ::unlink(sheet.path.c_str());
}

/// The floor, a plain buffered writer: every sheet formatted with to_chars into one 64 KB
/// buffer, written to a new file whenever it fills.
void writeFloorSheets(const std::vector<FloorSheet> &sheets)
{
    constexpr std::size_t kBuffer = 64 * 1024;
    // Room for the longest number written at once, its separator or line end.
    constexpr std::size_t kRoom = 400;
    static char buffer[kBuffer];
    for (const FloorSheet &sheet : sheets) {
        const int fd = ::open(sheet.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        std::size_t used = 0;
        auto flush = [&] {
            if (::write(fd, buffer, used) != static_cast<ssize_t>(used))
                std::fprintf(stderr, "converttext_bench: floor write failed\n");
            used = 0;
        };
        const char *texts = sheet.texts.data();
        for (const FloorField &f : sheet.fields) {
            if (used + kRoom + f.textSize > kBuffer)
                flush();
            if (f.decimals >= 0) {
                used = static_cast<std::size_t>(
                    std::to_chars(buffer + used, buffer + kBuffer, f.value, std::chars_format::fixed, f.decimals).ptr -
                    buffer);
            } else {
                std::memcpy(buffer + used, texts + f.textAt, f.textSize);
                used += f.textSize;
            }
            if (f.endsLine) {
                buffer[used++] = '\r';
                buffer[used++] = '\n';
            } else {
                buffer[used++] = ';';
            }
        }
        flush();
        ::close(fd);
    }
}

/// True when the floor's file beside each sheet at @p paths holds the same bytes.
bool sameAsFloor(const std::vector<std::string> &paths)
{
    bool same = !paths.empty();
    for (const std::string &path : paths) {
        const std::string own = fileBytes(path);
        same = same && !own.empty() && own == fileBytes(path + ".floor");
    }
    return same;
}

/// One text conversion of @p measurement, its sheets of the run before removed (the floor's
/// stay); its time in seconds (0 when it saved nothing).
double timeConversion(const std::string &folder, const std::string &measurement, std::string *results = nullptr)
{
    removeOutputs(folder, false);
    const auto start = std::chrono::steady_clock::now();
    const std::string result = FileConverter().ConvertFile(measurement, false);
    const double took = seconds(start);
    if (results)
        *results = result;
    return result.empty() ? 0.0 : took;
}

/// Runs this program with @p args; the seconds it prints, 0 when it fails.
double secondsOfRun(const std::vector<std::string> &args)
{
    // The program's own path: /proc/self/exe would name the shell that runs the command.
    std::error_code ec;
    std::string command = "'" + fs::read_symlink("/proc/self/exe", ec).string() + "'";
    for (const std::string &arg : args)
        command += " '" + arg + "'";
    double value = 0.0;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe))
            value = std::atof(line);
        if (::pclose(pipe) != 0)
            value = 0.0;
    }
    return value;
}

/// The conversion of @p measurement and the floor's writing of its sheets (kept in a folder of
/// their own), each the first of a new process, in turns, the two sides' files compared after
/// every pair (@p same false when they differ once); the ratio of the medians.
double measureFirstOfProcess(const std::string &folder, const std::string &measurement,
                             const std::vector<std::string> &paths, bool &same)
{
    const std::string kept = folder + ".kept";
    fs::create_directories(kept);
    for (const std::string &path : paths)
        fs::copy_file(path, kept + "/" + fs::path(path).filename().string(), fs::copy_options::overwrite_existing);
    std::vector<double> conversions;
    std::vector<double> floors;
    for (int pair = 0; pair < kPairs; ++pair) {
        for (int side = 0; side < 2; ++side) {
            if ((side + pair) % 2 == 0) {
                removeOutputs(folder, false);
                conversions.push_back(secondsOfRun({"--first-conversion", measurement}));
            } else {
                floors.push_back(secondsOfRun({"--first-floor", kept, folder}));
            }
        }
        same = same && sameAsFloor(paths);
    }
    removeOutputs(folder);
    fs::remove_all(kept);
    const double text = Median(conversions);
    const double floorTime = Median(floors);
    std::printf("convert_text_first_s=%.3f\n", text);
    std::printf("text_floor_first_s=%.3f\n", floorTime);
    return floorTime > 0 && text > 0 ? text / floorTime : 0.0;
}

/// In a process of its own: the floor's sheets read from the text sheets in @p kept, their
/// files of an earlier run in @p folder removed, then the time of writing them.
double firstFloor(const std::string &kept, const std::string &folder)
{
    std::vector<std::string> paths;
    for (const fs::directory_entry &entry : fs::directory_iterator(kept))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<FloorSheet> floor = readFloorSheets(paths);
    for (FloorSheet &sheet : floor)
        sheet.path = folder + "/" + fs::path(sheet.path).filename().string();
    removeFloorSheets(floor);
    const auto start = std::chrono::steady_clock::now();
    writeFloorSheets(floor);
    return seconds(start);
}

void measureSheetVsFloor(const std::string &folder)
{
    const std::string measurement = folder + "/day.vbf";
    vexhaul::test::WriteLongLevelMeasurement(measurement, kDayPeriods, kFunctions);
    std::string results;
    timeConversion(folder, measurement, &results);
    const std::vector<std::string> paths = sheetPaths(results);
    const std::vector<FloorSheet> floor = readFloorSheets(paths);
    bool same = true;

    std::vector<double> conversions;
    std::vector<double> floors;
    for (int pair = 0; pair < kPairs; ++pair) {
        // Each side goes first in every other pair.
        for (int side = 0; side < 2; ++side) {
            if ((side + pair) % 2 == 0) {
                conversions.push_back(timeConversion(folder, measurement));
            } else {
                removeFloorSheets(floor);
                const auto start = std::chrono::steady_clock::now();
                writeFloorSheets(floor);
                floors.push_back(seconds(start));
            }
        }
        same = same && sameAsFloor(paths);
    }
    const double firstRatio = measureFirstOfProcess(folder, measurement, paths, same);
    removeOutputs(folder);
    fs::remove(measurement);
    const double text = Median(conversions);
    const double floorTime = Median(floors);
    std::printf("convert_text_s=%.3f\n", text);
    std::printf("text_floor_s=%.3f\n", floorTime);
    std::printf("text_sheet_floor_differs=%d\n", same ? 0 : 1);
    std::printf("text_sheet_vs_plain_floor=%.2f\n", floorTime > 0 ? text / floorTime : 0.0);
    std::printf("text_sheet_first_vs_plain_floor=%.2f\n", firstRatio);
}

void measureStep(const std::string &folder)
{
    std::vector<std::string> measurements;
    for (int periods : kStepSizes) {
        measurements.push_back(folder + "/step" + std::to_string(periods) + ".vbf");
        vexhaul::test::WriteLongLevelMeasurement(measurements.back(), periods, kFunctions);
    }
    std::vector<double> times[std::size(kStepSizes)];
    for (int round = 0; round < kStepRounds; ++round) {
        for (std::size_t i = 0; i < measurements.size(); ++i) {
            // The sizes take turns in a different order each round.
            const std::size_t s = (i + static_cast<std::size_t>(round)) % measurements.size();
            times[s].push_back(timeConversion(folder, measurements[s]));
        }
    }
    removeOutputs(folder);
    for (const std::string &m : measurements)
        fs::remove(m);
    const double below = (Median(times[1]) - Median(times[0])) / (kStepSizes[1] - kStepSizes[0]);
    const double above = (Median(times[2]) - Median(times[1])) / (kStepSizes[2] - kStepSizes[1]);
    std::printf("text_period_us_below_100k=%.2f\n", below * 1e6);
    std::printf("text_period_us_above_100k=%.2f\n", above * 1e6);
    std::printf("text_step_100k=%.2f\n", below > 0 ? above / below : 0.0);
}

/// Converts a measurement of @p periods periods to text in a child process; its peak in MB.
double peakInChild(const std::string &folder, int periods)
{
    // The measurement is written by a process of its own: what building it leaves in the heap
    // would count with the conversion's memory.
    const std::string measurement = folder + "/peak" + std::to_string(periods) + ".vbf";
    const pid_t writer = ::fork();
    if (writer == 0) {
        vexhaul::test::WriteLongLevelMeasurement(measurement, periods, 1);
        ::_exit(0);
    }
    int writerStatus = 0;
    ::waitpid(writer, &writerStatus, 0);
    // Only the conversion counts.
    const double peak = PeakOfChild([] { PrepareProcessHeap(); },
                                    [&] { return !FileConverter().ConvertFile(measurement, false).empty(); });
    removeOutputs(folder);
    fs::remove(folder + "/peak" + std::to_string(periods) + ".vbf");
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    bool quick = false;
    bool onlyPeak = false;
    int profileRuns = 0;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        onlyPeak = onlyPeak || std::strcmp(argv[i], "--peak") == 0;
        if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            profileRuns = std::atoi(argv[++i]);
    }
    App().SeparatorType = "Semicolon";
    if (argc == 3 && std::strcmp(argv[1], "--first-conversion") == 0) {
        // As the program that serves the bus prepares its heap.
        PrepareProcessHeap();
        const auto start = std::chrono::steady_clock::now();
        const bool converted = !FileConverter().ConvertFile(argv[2], false).empty();
        const double took = seconds(start);
        std::printf("%.6f\n", took);
        return converted ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-day") == 0) {
        vexhaul::test::WriteLongLevelMeasurement(argv[2], kDayPeriods, kFunctions);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--first-floor") == 0) {
        std::printf("%.6f\n", firstFloor(argv[2], argv[3]));
        return 0;
    }
    std::string folder = (fs::temp_directory_path() / "vexhaul-text-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "converttext_bench: cannot make a temporary folder\n");
        return 1;
    }
    if (profileRuns > 0) {
        // Only conversions of the day file, to profile them.
        const std::string measurement = folder + "/day.vbf";
        vexhaul::test::WriteLongLevelMeasurement(measurement, kDayPeriods, kFunctions);
        for (int run = 0; run < profileRuns; ++run)
            std::printf("convert_text_s=%.3f\n", timeConversion(folder, measurement));
        fs::remove_all(folder);
        return 0;
    }
    // The peaks first: a child shares the pages its parent has touched so far.
    std::error_code ec;
    std::printf("convert_text_peak_mb_250k=%.1f\n", peakInChild(folder, 250000));
    if (!quick)
        std::printf("convert_text_peak_mb_4m=%.1f\n", peakInChild(folder, 4000000));
    if (!onlyPeak) {
        measureSheetVsFloor(folder);
        // The cost of a period apart from the disk's: freeing the blocks of the last run's
        // sheets (and discarding them) slows the writes of the next the more, the larger they
        // were. In memory where the machine offers it.
        std::string stepFolder = "/dev/shm/vexhaul-text-step-XXXXXX";
        if (!fs::is_directory("/dev/shm") || !::mkdtemp(stepFolder.data()))
            stepFolder = folder;
        measureStep(stepFolder);
        if (stepFolder != folder)
            fs::remove_all(stepFolder, ec);
    }
    fs::remove_all(folder, ec);
    return 0;
}
