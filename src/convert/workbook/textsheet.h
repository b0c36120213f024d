#pragma once

// One sheet of a CGenericWorkBook: a delimited text file written strictly forwards, one field at
// a time, while the cells arrive. The file is written beside its final name and renamed over
// it when the sheet is closed, so a conversion that stops half way never leaves half a sheet
// where a complete one was.
//
// @code
//   convert::TextSheet sheet(WorkBookText, "\t", false, "Sheet1");
//   if (!sheet.OpenFile("/data/out/rec_Sheet1.txt"))
//       ... sheet.Failure() ...               // "<path>: <reason>"
//   sheet.AppendText("LAeq");
//   sheet.EndField();                          // "LAeq\t"
//   sheet.AppendNumber("71.5");
//   sheet.EndLine();                           // "71.5\r\n"
//   sheet.Close();                             // the file takes its name only now
// @endcode

#include "platform/replacefile/replacefile.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace excel {
class Worksheet;
}

namespace convert {

class TextSheet {
public:
    /// @param decimalSeparator the decimal separator of the numbers the sheet will hold
    TextSheet(int kind, const std::string &separator, bool quote, const std::string &placeholder,
              const std::string &decimalSeparator = ".");
    /// Closes the file (see Close).
    ~TextSheet();
    TextSheet(TextSheet &&) noexcept = default;
    TextSheet &operator=(TextSheet &&) noexcept = default;

    /// Appends @p text to the pending field.
    void AppendText(std::string_view text);
    /// Appends a number's text (digits, "-" and the decimal separator) to the pending field.
    void AppendNumber(std::string_view text);
    /// Writes the pending field, then @p tail (the separator, or none) and a CR LF line end when
    /// @p lineEnd, and empties the pending field. Lines collect in a buffer of the sheet that
    /// goes to the file in large pieces; Close writes the rest.
    ///
    /// @note Without an open file nothing happens and the pending field keeps growing.
    void FlushLine(const char *tail, bool lineEnd);
    /// FlushLine with the separator as tail and no line end.
    void EndField();
    /// FlushLine with no tail and a line end.
    void EndLine();
    /// Ends the current line, closes the file and gives it its name m_Path (replacing a file
    /// there); closing again writes nothing. When the file cannot be completed, whatever stood
    /// at m_Path stays, the sheet has no file and Failure() tells why.
    void Close();
    /// Closes the current file and starts the sheet's file for @p path (m_Path becomes @p path):
    /// a new file in the same folder that takes the name at Close.
    ///
    /// @return false when it cannot be created; the sheet then has no file and Failure() tells why
    bool OpenFile(const std::string &path);
    /// Gives up the sheet: closes the file without giving it its name and removes it, so
    /// whatever stood at m_Path stays. The sheet has no file from now on; a sheet already closed
    /// keeps the file it named.
    void Abandon();
    /// Closes the file and forgets it: the sheet has no file from now on; @p failure (a line
    /// naming the sheet and the reason) is what Failure() reports.
    void DropFile(const std::string &failure);
    /// True while the sheet's text file is open.
    bool IsOpen() const { return m_File != nullptr; }
    /// True when the sheet's file at m_Path is being written or was completed.
    bool HasFile() const { return m_HasFile; }
    /// True when the sheet's file was started but could not be written out whole.
    bool WriteFailed() const { return m_WriteFailed; }
    /// Ends the sheet's file after the lines written so far: later lines are still counted by
    /// the cursor, but not written (a worksheet holds no more rows, so they are not staged).
    void StopWritingLines();
    /// True when StopWritingLines left lines out.
    bool IsCut() const { return m_IsCut; }
    /// Why the sheet has no file, as a line for the user ("<path>: <reason>", or for a sheet of a
    /// worksheet "Sheet \"<name>\" (<reported path>): <reason>"); empty when it has one or was
    /// never named.
    const std::string &Failure() const { return m_Failure; }

    /// True when @p field must be enclosed in double quotes to stay one field.
    bool NeedsQuotes(std::string_view field) const;

    /// Placeholder name ("Sheet%d") until named, then the full path of the text file.
    std::string m_Path;
    /// The sheet's worksheet in the spreadsheet application (Excel kind), or none.
    std::shared_ptr<excel::Worksheet> m_Worksheet;
    /// Cursor, 1-based.
    int m_Row = 1;
    int m_Column = 1;
    /// WorkBookKind of the workbook.
    int m_Kind;
    /// Text of the cell under the cursor, not yet written, while the sheet has no file; with
    /// a file it stands at the end of the sheet's buffer (from m_PendingStart on).
    std::string m_Pending;
    std::string m_Separator;
    /// Quote fields holding a blank or TAB after their first character (Separate setting).
    bool m_Quote;
    /// The path the workbook reports for this sheet; the text file of an Excel-kind sheet lives
    /// in a private folder, but is reported where the sheet's name puts it.
    std::string m_ReportedPath;

private:
    /// Lines are written to the file in pieces of about this size.
    static constexpr std::size_t kWriteSize = 64 * 1024;

    void Fail(int error);
    /// Moves the pending field (enclosed when it must be) to the buffer.
    void writePending();
    /// Encloses the pending field in double quotes.
    void enclosePending();
    /// Adds a line end to the buffer; a full buffer goes to the file.
    void endLine();
    /// Writes the collected lines to the file.
    void WriteBuffer();

    /// Per byte: 1 when it splits fields (always enclosed), 2 when it is a blank that encloses a
    /// field it does not begin.
    std::array<uint8_t, 256> m_QuoteClass{};
    /// The one byte that encloses a field when that is all that does (text sheets that are not
    /// asked to enclose blanks); -1 otherwise.
    int m_OnlySplitter = -1;
    /// True when no number text can need quotes (no digit, "-" or decimal separator splits).
    bool m_NumbersNeedNoQuotes = true;
    /// True while the pending field holds only number texts.
    bool m_PendingIsNumber = false;
    /// What ends a field: the separator up to a NUL in it, as FlushLine writes it.
    std::string m_FieldEnd;
    /// Lines not yet written to the file, then the pending field.
    std::string m_Buffer;
    /// Where the pending field starts in m_Buffer.
    std::size_t m_PendingStart = 0;

    /// The file being written, renamed to m_Path at Close.
    std::unique_ptr<replacefile::ReplacingFile> m_File;
    bool m_HasFile = false;
    bool m_WriteFailed = false;
    /// Lines from here on are dropped instead of written.
    bool m_IsCut = false;
    std::string m_Failure;
};

// The calls made for every cell are defined here, so that the workbook's cell writers inline
// them: a sheet of a long measurement takes millions of fields.

inline void TextSheet::AppendText(std::string_view text)
{
    if (text.empty())
        return;
    if (m_File)
        m_Buffer.append(text);
    else
        m_Pending.append(text);
    m_PendingIsNumber = false;
}

inline void TextSheet::AppendNumber(std::string_view text)
{
    if (m_File ? m_Buffer.size() == m_PendingStart : m_Pending.empty())
        m_PendingIsNumber = true;
    if (m_File)
        m_Buffer.append(text);
    else
        m_Pending.append(text);
}

inline void TextSheet::writePending()
{
    if (m_Buffer.size() > m_PendingStart && !(m_PendingIsNumber && m_NumbersNeedNoQuotes) &&
        NeedsQuotes(std::string_view(m_Buffer).substr(m_PendingStart)))
        enclosePending();
    m_PendingIsNumber = false;
}

inline void TextSheet::endLine()
{
    m_Buffer.append("\r\n", 2);
    if (m_Buffer.size() >= kWriteSize)
        WriteBuffer();
}

inline void TextSheet::EndField()
{
    if (!m_File)
        return;
    writePending();
    m_Buffer += m_FieldEnd;
    m_PendingStart = m_Buffer.size();
}

inline void TextSheet::EndLine()
{
    if (!m_File)
        return;
    writePending();
    endLine();
    m_PendingStart = m_Buffer.size();
}

} // namespace convert
