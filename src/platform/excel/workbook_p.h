#pragma once

// The in-process workbook and its worksheets.

#include "excel.h"
#include "sheetdata_p.h"

#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

namespace excel {

/// What the application tells each workbook it makes.
struct BookSettings {
    /// Decimal separator that imported numbers are read with.
    std::string decimalSeparator = ".";
    uint32_t maxRows = 1048576;
    uint32_t maxColumns = 16384;
};

/// How a text file is split into cells.
struct ImportOptions {
    bool tab = false;
    bool semicolon = false;
    bool comma = false;
    bool space = false;
    /// Runs of delimiters count as one.
    bool consecutive = false;
    /// The text qualifier, or 0 for none.
    char qualifier = '"';
};

/// A private folder of $TMPDIR for the second names of imported files, removed (with what is
/// left in it) when the last staged text and the workbook let go of it.
struct KeptFolder {
    KeptFolder();
    ~KeptFolder();
    KeptFolder(const KeptFolder &) = delete;
    KeptFolder &operator=(const KeptFolder &) = delete;
    /// Empty when the folder could not be made.
    std::string path;
    /// Numbers the names in the folder.
    uint64_t next = 0;
};

/// A text file imported into a worksheet whose cells are read at the save, straight into the
/// workbook file, so each cell is staged once. A small file is read into memory at the import
/// (its bytes are held here; see BookState::bytesInMemory for the bound). A larger one stays
/// in the file the caller wrote: the import gives the file a second name in the workbook's kept
/// folder (its own name may go meanwhile) and opens it again only while its cells are read, so
/// a workbook of many sheets holds no descriptor per imported sheet. Where no second name can
/// be made (another file system), the file stays open instead.
struct StagedText {
    StagedText() = default;
    ~StagedText();
    StagedText(StagedText &&other) noexcept;
    StagedText &operator=(StagedText &&other) noexcept;
    StagedText(const StagedText &) = delete;
    StagedText &operator=(const StagedText &) = delete;

    /// The file kept open (read only) when it has no second name; -1 otherwise.
    int fd = -1;
    /// True when the file's bytes are held in @c bytes (no file is kept then).
    bool inMemory = false;
    std::string bytes;
    /// The second name of the file in @c folder, removed with this object; empty when none.
    std::string keptPath;
    std::shared_ptr<KeptFolder> folder;
    /// What the file was at the import; a file changed since then is not read.
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    ImportOptions options;
    /// First line of the file that is read (1-based).
    long startRow = 1;
    /// The cell the first line goes to (1-based).
    uint32_t row = 1;
    uint32_t column = 1;
    /// Lines read from startRow on: all of them, or as many as fit into the worksheet.
    uint64_t rows = 0;
};

struct SheetState {
    std::string name;
    /// The one import whose cells wait for the save, when the sheet has had just one.
    std::optional<StagedText> staged;
    /// The cells of a sheet that had several imports, merged (a later import wins a cell).
    SheetData data;
};

/// Shared by a workbook and its worksheets, so a worksheet knows its siblings' names and
/// whether the workbook is still open.
struct BookState {
    BookSettings settings;
    bool isOpen = true;
    std::vector<std::shared_ptr<SheetState>> sheets;
    /// Where imports keep their files; made by the first import that keeps one.
    std::shared_ptr<KeptFolder> keptFolder;
    /// Bytes of imported text held in memory so far (staged texts read at their import), which
    /// stays below a bound: a workbook of many small sheets keeps no more than that in memory.
    uint64_t bytesInMemory = 0;

    /// Raises WorkbookClosed once the workbook is closed.
    void RequireOpen() const;
};

/// Checks @p name as a worksheet name of @p book for @p self (which may keep its own name).
///
/// @return ErrorCode::Ok, or the code of the first rule the name breaks
ErrorCode CheckSheetName(const BookState &book, const SheetState *self, const std::string &name);

class InProcessRange : public Range {
public:
    InProcessRange(int row, int column) : m_Row(row), m_Column(column) {}
    int Row() const override { return m_Row; }
    int Column() const override { return m_Column; }

private:
    int m_Row;
    int m_Column;
};

class InProcessWorksheet : public Worksheet {
public:
    InProcessWorksheet(std::shared_ptr<BookState> book, std::shared_ptr<SheetState> sheet);
    std::string Name() const override;
    void SetName(const std::string &name) override;
    std::shared_ptr<excel::Range> Range(const std::string &cell1) override;
    std::shared_ptr<QueryTable> QueryTablesAdd(const std::string &connection,
                                               const std::shared_ptr<excel::Range> &destination) override;
    void Delete() override;

private:
    /// Raises WorkbookClosed once the workbook is closed, InvalidPointer once the worksheet
    /// was removed.
    void RequireSheet() const;

    std::shared_ptr<BookState> m_Book;
    std::shared_ptr<SheetState> m_Sheet;
};

class InProcessWorkbook : public Workbook {
public:
    explicit InProcessWorkbook(BookSettings settings);
    std::shared_ptr<Worksheet> ActiveSheet() override;
    std::shared_ptr<Worksheet> SheetsAdd() override;
    void SaveAs(const std::string &filename, int accessMode) override;
    void Close() override;

    bool IsOpen() const { return m_Book->isOpen; }

private:
    std::shared_ptr<BookState> m_Book;
    std::shared_ptr<SheetState> m_Active;
};

/// Writes the sheets of @p book as an .xlsx file at @p filename (raises SaveFailed with the
/// reason; the message never names a temporary file).
///
/// Workbooks with much data are written by several threads: the sheets are shared out among
/// part workbooks of the same sheets, each written and compressed on a thread of its own, and
/// the finished sheet parts are joined into one file without being compressed again.
void SaveXlsx(const BookState &book, const std::string &filename);

} // namespace excel
