#include "textsheet.h"

#include "common/fileops.h"
#include "common/pathutil.h"
#include "convert/workbook/genericworkbook.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    std::FILE *f = m_File.get();
    bool written = std::fflush(f) == 0 && !std::ferror(f) && ::fchmod(::fileno(f), 0666 & ~CurrentUmask()) == 0;
    int error = errno;
    if (std::fclose(m_File.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(m_TempPath.c_str(), m_Path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        RemoveTempFile(m_TempPath);
        Fail(error != 0 ? error : EIO);
        m_WriteFailed = true;
    }
    m_TempPath.clear();
}

TextSheet::~TextSheet()
{
    Close();
}

void TextSheet::Fail(int error)
{
    m_HasFile = false;
    m_Failure = m_Path + ": " + std::strerror(error);
}

void TextSheet::Abandon()
{
    if (m_File) {
        std::fclose(m_File.release());
        RemoveTempFile(m_TempPath);
        m_TempPath.clear();
    }
    m_HasFile = false;
}

void TextSheet::DropFile(const std::string &failure)
{
    Close();
    m_HasFile = false;
    m_Failure = failure;
}

bool TextSheet::OpenFile(const std::string &path)
{
    DropFile(std::string());
    m_Path = path;
    // The name must fit its folder's file system; the file is written under another name
    // first, so that would show only when it is renamed.
    const std::string folder = GetParentFolder(path);
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (GetFileName(path).size() > static_cast<std::size_t>(nameMax > 0 ? nameMax : NAME_MAX)) {
        Fail(ENAMETOOLONG);
        return false;
    }
    errno = 0;
    m_TempPath = CreateTempFile(folder, ".vexhaul-sheet-");
    const int fd = m_TempPath.empty() ? -1 : ::open(m_TempPath.c_str(), O_WRONLY | O_CLOEXEC);
    std::FILE *f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) {
        const int error = errno != 0 ? errno : EIO;
        if (fd >= 0)
            ::close(fd);
        if (!m_TempPath.empty())
            RemoveTempFile(m_TempPath);
        m_TempPath.clear();
        Fail(error);
        return false;
    }
    m_File.reset(f);
    m_HasFile = true;
    return true;
}
