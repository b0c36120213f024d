#include "textsheet.h"

#include "convert/workbook/genericworkbook.h"

#include <fcntl.h>
#include <unistd.h>

TextSheet::TextSheet(int kind, const std::string &separator, bool quote, const std::string &placeholder)
    : m_Path(placeholder), m_Kind(kind), m_Separator(separator), m_Quote(quote), m_ReportedPath(placeholder)
{
}

bool TextSheet::NeedsQuotes(const std::string &field) const
{
    // The spreadsheet import splits at TAB and ';'; a text sheet at its separator. A field
    // holding one of those anywhere must be enclosed, or it would spill into the next columns.
    const std::string splitters = m_Kind == WorkBookExcel ? std::string("\t;") : m_Separator;
    if (!splitters.empty() && field.find_first_of(splitters) != std::string::npos)
        return true;
    // Blanks and TABs inside a field are enclosed too (always for Excel, on request for text),
    // unless the field starts with one.
    if (m_Kind == WorkBookExcel || m_Quote) {
        const std::string spaced = m_Kind == WorkBookExcel ? std::string(" \t;") : " \t" + m_Separator;
        const std::size_t first = field.find_first_of(spaced);
        return first != std::string::npos && first > 0;
    }
    return false;
}

void TextSheet::FlushLine(const char *tail, bool lineEnd)
{
    if (!m_File)
        return;
    std::FILE *f = m_File.get();
    if (!m_Pending.empty()) {
        if (NeedsQuotes(m_Pending)) {
            std::fputc('"', f);
            std::fwrite(m_Pending.data(), 1, m_Pending.size(), f);
            std::fputc('"', f);
        } else {
            std::fwrite(m_Pending.data(), 1, m_Pending.size(), f);
        }
    }
    if (tail)
        std::fputs(tail, f);
    if (lineEnd)
        std::fwrite("\r\n", 1, 2, f);
    m_Pending.clear();
}

void TextSheet::Close()
{
    if (!m_File)
        return;
    FlushLine(nullptr, true);
    m_File.reset();
}

void TextSheet::DropFile()
{
    Close();
    m_HasFile = false;
}

bool TextSheet::OpenFile(const std::string &path, bool exclusive)
{
    DropFile();
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return false;
    std::FILE *f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return false;
    }
    m_File.reset(f);
    m_HasFile = true;
    return true;
}
