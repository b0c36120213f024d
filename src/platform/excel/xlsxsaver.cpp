// Writes an in-process workbook as .xlsx. The only file that talks to libxlsxwriter.

#include "platform/log/log.h"
#include "platform/replacefile/replacefile.h"
#include "textimport_p.h"
#include "workbook_p.h"
#include "xlsxcheck_p.h"
#include "xlsxjoin_p.h"
#include "xlsxwriterlib_p.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <filesystem>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace excel {

namespace {

constexpr double kMaxColumnWidth = 255.0;
/// A save takes another thread for about this much imported text (or cells) only.
constexpr uint64_t kBytesPerThread = 2 << 20;
/// Descriptors a part workbook holds beside one per sheet (its file, the worksheet being
/// compressed, the imported text being read, the file read back), and those kept free for the
/// rest of the program.
constexpr long kDescriptorsPerPart = 5;
constexpr long kDescriptorsKeptFree = 16;

std::atomic<int> g_threadsOverride{0};

int processorsAvailable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

long descriptorsOpen()
{
    long n = 0;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir))
            n += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return n;
}

/// How much reading and writing the cells of @p sheet takes, roughly in bytes of text.
uint64_t weightOf(const SheetState &sheet)
{
    if (sheet.staged)
        return std::max<uint64_t>(sheet.staged->size, 1);
    return sheet.data.Count() * 8;
}

/// libxlsxwriter (up to 1.1.4 at least) keeps the temporary file of a worksheet that got no
/// cells open after the workbook is closed; these are closed here, unless the library has
/// closed them itself. Later versions are left alone: the descriptor tests tell whether they
/// need it too.
class IdleSheetFiles {
public:
    void Note(lxw_worksheet *sheet)
    {
        if (LXW_VERSION_ID > 114 || !sheet || !sheet->optimize_tmpfile)
            return;
        Idle idle{sheet->optimize_tmpfile, ::fileno(sheet->optimize_tmpfile), {}};
        if (idle.fd >= 0 && ::fstat(idle.fd, &idle.st) == 0)
            m_Files.push_back(idle);
    }
    /// After workbook_close: closes each file still open as the same file.
    void CloseLeftOpen()
    {
        for (const Idle &idle : m_Files) {
            struct stat now {};
            if (::fstat(idle.fd, &now) == 0 && now.st_dev == idle.st.st_dev && now.st_ino == idle.st.st_ino)
                std::fclose(idle.file);
        }
        m_Files.clear();
    }

private:
    struct Idle {
        std::FILE *file;
        int fd;
        struct stat st;
    };
    std::vector<Idle> m_Files;
};

/// Writes the cells of @p sheet into @p ws; returns the fault, or the empty text.
std::string writeCells(const BookSettings &settings, const SheetState &sheet, lxw_worksheet *ws,
                       long long &count)
{
    std::vector<uint32_t> widths;
    auto widen = [&widths](uint16_t column, std::size_t width) {
        if (widths.size() < column)
            widths.resize(column, 0);
        uint32_t &w = widths[column - 1];
        w = std::max<uint32_t>(w, static_cast<uint32_t>(std::min<std::size_t>(width, UINT32_MAX)));
    };
    lxw_error err = LXW_NO_ERROR;
    std::string text;
    auto number = [&](uint32_t row, uint16_t column, double value, std::size_t width) {
        if (err != LXW_NO_ERROR)
            return;
        err = worksheet_write_number(ws, row - 1, static_cast<lxw_col_t>(column - 1), value, nullptr);
        ++count;
        widen(column, width);
    };
    auto textCell = [&](uint32_t row, uint16_t column, std::string_view field) {
        if (err != LXW_NO_ERROR)
            return;
        text.assign(field);
        err = worksheet_write_string(ws, row - 1, static_cast<lxw_col_t>(column - 1), text.c_str(), nullptr);
        ++count;
        widen(column, Utf8Length(field));
    };
    std::string fault;
    if (sheet.staged) {
        fault = ReadStagedCells(*sheet.staged, settings, number, textCell);
    } else if (!sheet.data.IsEmpty() || !sheet.data.Failure().empty()) {
        const bool complete = sheet.data.ForEachCell([&](const SheetData::Cell &cell) {
            if (cell.type == SheetData::Type::Number)
                number(cell.row, cell.column, cell.value, 0);
            else
                textCell(cell.row, cell.column, cell.text);
        });
        widths = sheet.data.ColumnWidths();
        if (!complete || !sheet.data.Failure().empty())
            fault = sheet.data.Failure().empty() ? "the cells could not be read back" : sheet.data.Failure();
    }
    if (err != LXW_NO_ERROR)
        return "sheet \"" + sheet.name + "\": " + lxw_strerror(err);
    if (!fault.empty())
        return "sheet \"" + sheet.name + "\": " + fault;
    // Column widths follow the widest content; the library writes them before the rows.
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] > 0) {
            const double width = std::min(kMaxColumnWidth, widths[c] + 1.0);
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
        }
    }
    return {};
}

/// The text of a failed workbook_close: the system's reason for the failures that carry one in
/// errno (the zip file and the library's temporary files), the library's text otherwise.
std::string systemReasonOf(lxw_error err, int error)
{
    switch (err) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        if (error != 0)
            return std::strerror(error);
        break;
    default:
        break;
    }
    return lxw_strerror(err);
}

/// Writes a workbook of every sheet of @p state at @p path, with the cells of the sheets that
/// @p partOfSheet gives to @p part, and reads it back; returns the fault, or the empty text.
std::string writePart(const BookState &state, const std::vector<int> &partOfSheet, int part,
                      const std::string &path, const std::string &tmpdir, time_t created)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    std::string folder = tmpdir;
    if (!folder.empty())
        options.tmpdir = folder.data();
    lxw_workbook *book = workbook_new_opt(path.c_str(), &options);
    if (!book)
        return std::string("the workbook cannot be started: ") + std::strerror(errno ? errno : ENOMEM);
    // Every part carries the one creation time of the save.
    lxw_doc_properties properties{};
    properties.created = created;
    workbook_set_properties(book, &properties);
    const std::size_t n = state.sheets.size();
    std::vector<lxw_worksheet *> sheets(n, nullptr);
    std::vector<long long> cells(n, 0);
    std::string fault;
    for (std::size_t i = 0; i < n && fault.empty(); ++i) {
        sheets[i] = workbook_add_worksheet(book, state.sheets[i]->name.c_str());
        if (!sheets[i])
            fault = "sheet \"" + state.sheets[i]->name + "\" cannot be made (no temporary file)";
    }
    for (std::size_t i = 0; i < n && fault.empty(); ++i) {
        if (partOfSheet[i] == part)
            fault = writeCells(state.settings, *state.sheets[i], sheets[i], cells[i]);
    }
    IdleSheetFiles idle;
    for (std::size_t i = 0; i < n; ++i) {
        if (cells[i] == 0)
            idle.Note(sheets[i]);
    }
    errno = 0;
    const lxw_error err = workbook_close(book);
    // The library's zip and temporary-file failures leave the system's reason in errno ("No
    // space left on device" in a full temporary folder); its own text only names the zip
    // call. The reason is taken before anything else can change errno.
    const int closeErrno = errno;
    idle.CloseLeftOpen();
    if (!fault.empty())
        return fault;
    if (err != LXW_NO_ERROR)
        return systemReasonOf(err, closeErrno);
    // The library does not report failed writes into its temporary files (a full temporary
    // folder, a file-size limit): such a part is cut short inside a valid zip. Only a workbook
    // read back whole is used.
    const std::string incomplete = CheckXlsxFile(path, cells);
    if (!incomplete.empty())
        return "it came out incomplete, as when the temporary folder is full (" + incomplete + ")";
    return {};
}

/// How many part workbooks a save of @p state uses.
int partsFor(const BookState &state)
{
    int withCells = 0;
    uint64_t total = 0;
    for (const std::shared_ptr<SheetState> &sheet : state.sheets) {
        const uint64_t weight = sheet->staged || !sheet->data.IsEmpty() ? weightOf(*sheet) : 0;
        withCells += weight > 0;
        total += weight;
    }
    if (withCells < 2)
        return 1;
    const int forced = g_threadsOverride.load();
    if (forced > 0)
        return std::min(forced, withCells);
    long parts =
        std::min<long>({processorsAvailable(), withCells, static_cast<long>(total / kBytesPerThread)});
    // Each part holds a temporary file per sheet while it writes.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const long free = static_cast<long>(limit.rlim_cur) - descriptorsOpen() - kDescriptorsKeptFree;
        parts = std::min(parts, free / (static_cast<long>(state.sheets.size()) + kDescriptorsPerPart));
    }
    return static_cast<int>(std::max(1L, parts));
}

/// A private folder for the part workbooks, removed with this object.
struct PartFolder {
    explicit PartFolder(const std::string &tmpdir)
    {
        std::string pattern = (tmpdir.empty() ? std::string("/tmp") : tmpdir) + "/vexhaul-parts-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~PartFolder()
    {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
    std::string path;
};

/// Writes @p state into @p file with @p parts part workbooks on as many threads, then joins them.
std::string writeInParts(const BookState &state, int parts, const std::string &tmpdir, time_t created,
                         replacefile::ReplacingFile &file)
{
    // The sheets with cells go, the largest first, each to the part with the least so far.
    const std::size_t n = state.sheets.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return weightOf(*state.sheets[a]) > weightOf(*state.sheets[b]);
    });
    std::vector<int> partOfSheet(n, 0);
    std::vector<uint64_t> load(static_cast<std::size_t>(parts), 0);
    for (const std::size_t i : order) {
        const auto least =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        partOfSheet[i] = static_cast<int>(least);
        load[least] += weightOf(*state.sheets[i]);
    }

    PartFolder folder(tmpdir);
    if (folder.path.empty())
        return std::string("no temporary folder: ") + std::strerror(errno);
    std::vector<std::string> paths;
    for (int p = 0; p < parts; ++p)
        paths.push_back(folder.path + "/part" + std::to_string(p) + ".xlsx");
    std::vector<std::string> faults(static_cast<std::size_t>(parts));
    auto run = [&](int p) {
        try {
            faults[static_cast<std::size_t>(p)] =
                writePart(state, partOfSheet, p, paths[static_cast<std::size_t>(p)], tmpdir, created);
        } catch (const std::exception &e) {
            faults[static_cast<std::size_t>(p)] = e.what();
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int p = 1; p < parts; ++p)
            threads.emplace_back(run, p);
    } catch (const std::system_error &) {
        vexlog::WriteCaught("excel", "starting a thread for a part of a workbook");
        // Fewer threads: the parts not started run here, one after another.
    }
    run(0);
    for (int p = static_cast<int>(threads.size()) + 1; p < parts; ++p)
        run(p);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &fault : faults) {
        if (!fault.empty())
            return fault;
    }
    return JoinXlsxParts(paths, partOfSheet, file);
}

} // namespace

void SetSaveThreadsOverride(int threads)
{
    g_threadsOverride = std::max(0, threads);
}

void SaveXlsx(const BookState &state, const std::string &filename)
{
    // Write beside the target and rename over it, so the target is either the old file or the
    // complete new one, never half a workbook.
    std::string missing;
    if (!LoadXlsxWriter(missing)) {
        vexlog::Write("excel", missing);
        throw AutomationError(ErrorCode::SaveFailed, filename + ": " + missing);
    }
    replacefile::ReplacingFile file(filename);
    if (!file.IsOpen())
        throw AutomationError(ErrorCode::SaveFailed, filename + ": " + std::strerror(file.Error()));
    try {
        std::error_code ec;
        const std::string tmpdir = std::filesystem::temp_directory_path(ec).string();
        const int parts = partsFor(state);
        const time_t created = std::time(nullptr);
        std::string fault;
        if (parts == 1) {
            fault = writePart(state, std::vector<int>(state.sheets.size(), 0), 0, file.TempPath(),
                              ec ? "" : tmpdir, created);
        } else {
            fault = writeInParts(state, parts, ec ? "" : tmpdir, created, file);
        }
        if (!fault.empty())
            throw AutomationError(ErrorCode::SaveFailed, filename + ": " + fault);
        if (!file.Commit())
            throw AutomationError(ErrorCode::SaveFailed, filename + ": " + std::strerror(file.Error()));
    } catch (...) {
        vexlog::WriteCaught("excel", "saving \"" + filename + "\"");
        throw;
    }
}

} // namespace excel

// libxlsxwriter turns the creation time into text with gmtime, whose one result buffer the C
// library shares among all threads, while the parts of a workbook are written on several threads
// at once. This gmtime answers into a buffer of the calling thread, so the program's calls of it
// (the library's among them) never share one; the result is the C library's own.
extern "C" struct tm *gmtime(const time_t *timer) noexcept
{
    thread_local struct tm result;
    return ::gmtime_r(timer, &result);
}
