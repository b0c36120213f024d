#pragma once

// One sheet of a CGenericWorkBook: a delimited text file written strictly forwards, one field at
// a time, while the cells arrive.

#include <cstdio>
#include <memory>
#include <string>

namespace excel {
class Worksheet;
}

class TextSheet {
public:
    TextSheet(int kind, const std::string &separator, bool quote, const std::string &placeholder);

    /// Writes the pending field, then @p tail (the separator, or none) and a CR LF line end when
    /// @p lineEnd, and empties the pending field. The stream's own small buffer is the only
    /// buffering; Close flushes it.
    ///
    /// @note Without an open file nothing happens and the pending field keeps growing.
    void FlushLine(const char *tail, bool lineEnd);
    /// Ends the current line and closes the file; closing again writes nothing.
    void Close();
    /// Closes the current file and creates @p path for writing (emptied when it exists).
    ///
    /// @param exclusive refuse to open a file that already exists
    /// @return false when the file cannot be created; the sheet then has no file
    bool OpenFile(const std::string &path, bool exclusive);
    /// Closes the file and forgets it: the sheet has no file from now on.
    void DropFile();
    /// True while the sheet's text file is open.
    bool IsOpen() const { return m_File != nullptr; }
    /// True when the file at m_Path was created for the sheet.
    bool HasFile() const { return m_HasFile; }

    /// True when @p field must be enclosed in double quotes to stay one field.
    bool NeedsQuotes(const std::string &field) const;

    /// Placeholder name ("Sheet%d") until named, then the full path of the text file.
    std::string m_Path;
    /// The sheet's worksheet in the spreadsheet application (Excel kind), or none.
    std::shared_ptr<excel::Worksheet> m_Worksheet;
    /// Cursor, 1-based.
    int m_Row = 1;
    int m_Column = 1;
    /// WorkBookKind of the workbook.
    int m_Kind;
    /// Text of the cell under the cursor, not yet written.
    std::string m_Pending;
    std::string m_Separator;
    /// Quote fields holding a blank or TAB after their first character (Separate setting).
    bool m_Quote;
    /// The path the workbook reports for this sheet; the text file of an Excel-kind sheet lives
    /// in a private folder, but is reported where the sheet's name puts it.
    std::string m_ReportedPath;

private:
    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_File;
    bool m_HasFile = false;
};
