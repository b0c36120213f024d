// Writes an in-process workbook as .xlsx. The only file that talks to libxlsxwriter.

#include "platform/log/log.h"
#include "platform/replacefile/replacefile.h"
#include "workbook_p.h"
#include "xlsxcheck_p.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace excel {

namespace {

constexpr double kMaxColumnWidth = 255.0;

/// Permission bits for the new file: those of the file it replaces, else what a new file gets.
struct WorkbookWriter {
    lxw_workbook *book = nullptr;
    ~WorkbookWriter()
    {
        // Closing is also what writes the file; a writer still held here failed earlier, and
        // its file is removed by the caller.
        if (book)
            workbook_close(book);
    }
};

void writeSheets(const BookState &state, lxw_workbook *book)
{
    for (const std::shared_ptr<SheetState> &sheet : state.sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(book, sheet->name.c_str());
        if (!ws)
            throw AutomationError(ErrorCode::SaveFailed, "sheet " + sheet->name);
        const SheetData &data = sheet->data;
        // Constant-memory mode takes column settings before the first row.
        const std::vector<uint32_t> &widths = data.ColumnWidths();
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (widths[c] > 0) {
                const double width = std::min(kMaxColumnWidth, widths[c] + 1.0);
                worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                                     nullptr);
            }
        }
        lxw_error err = LXW_NO_ERROR;
        std::string text;
        const bool complete = data.ForEachCell([&](const SheetData::Cell &cell) {
            if (err != LXW_NO_ERROR)
                return;
            const lxw_row_t row = cell.row - 1;
            const auto col = static_cast<lxw_col_t>(cell.column - 1);
            if (cell.type == SheetData::Type::Number) {
                err = worksheet_write_number(ws, row, col, cell.value, nullptr);
            } else {
                text.assign(cell.text);
                err = worksheet_write_string(ws, row, col, text.c_str(), nullptr);
            }
        });
        if (err != LXW_NO_ERROR)
            throw AutomationError(ErrorCode::SaveFailed, lxw_strerror(err));
        if (!complete || !data.Failure().empty())
            throw AutomationError(ErrorCode::SaveFailed, "sheet " + sheet->name + ": " + data.Failure());
    }
}

} // namespace

void SaveXlsx(const BookState &state, const std::string &filename)
{
    // Write beside the target and rename over it, so the target is either the old file or the
    // complete new one, never half a workbook.
    replacefile::ReplacingFile file(filename);
    if (!file.IsOpen())
        throw AutomationError(ErrorCode::SaveFailed, filename + ": " + std::strerror(file.Error()));
    const std::string &temp = file.TempPath();
    try {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        std::error_code ec;
        std::string tmpdir = std::filesystem::temp_directory_path(ec).string();
        if (!ec)
            options.tmpdir = tmpdir.data();
        WorkbookWriter writer;
        writer.book = workbook_new_opt(temp.c_str(), &options);
        if (!writer.book)
            throw AutomationError(ErrorCode::SaveFailed, filename);
        writeSheets(state, writer.book);
        const lxw_error err = workbook_close(writer.book);
        writer.book = nullptr;
        if (err != LXW_NO_ERROR)
            throw AutomationError(ErrorCode::SaveFailed, filename + ": " + lxw_strerror(err));
        // The library does not report failed writes into its temporary files (a full
        // temporary folder, a file-size limit): such a part is cut short inside a valid zip.
        // Only a workbook read back whole may replace the target.
        std::vector<long long> cells;
        for (const std::shared_ptr<SheetState> &sheet : state.sheets)
            cells.push_back(static_cast<long long>(sheet->data.Count()));
        const std::string fault = CheckXlsxFile(temp, cells);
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
