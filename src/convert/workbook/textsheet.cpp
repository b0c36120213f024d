#include "textsheet.h"

#include "common/fileops.h"
#include "common/pathutil.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/excel/excel.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

TextSheet::TextSheet(int kind, const std::string &separator, bool quote, const std::string &placeholder,
                     const std::string &decimalSeparator)
    : m_Path(placeholder), m_Kind(kind), m_Separator(separator), m_Quote(quote), m_ReportedPath(placeholder),
      m_FieldEnd(separator.c_str())
{
    // The spreadsheet import splits at TAB and ';'; a text sheet at its separator. A field
    // holding one of those anywhere must be enclosed, or it would spill into the next columns.
    const std::string splitters = m_Kind == WorkBookExcel ? std::string("\t;") : m_Separator;
    // Blanks and TABs inside a field are enclosed too (always for Excel, on request for text),
    // unless the field starts with one.
    std::string spaced;
    if (m_Kind == WorkBookExcel || m_Quote)
        spaced = m_Kind == WorkBookExcel ? std::string(" \t;") : " \t" + m_Separator;
    for (unsigned char c : spaced)
        m_QuoteClass[c] |= 2;
    for (unsigned char c : splitters)
        m_QuoteClass[c] |= 1;
    // A text sheet that encloses only fields holding its separator looks for that alone.
    if (spaced.empty() && splitters.size() == 1)
        m_OnlySplitter = static_cast<unsigned char>(splitters[0]);
    for (unsigned char c : "0123456789-" + decimalSeparator) {
        if (c != 0 && m_QuoteClass[c] != 0)
            m_NumbersNeedNoQuotes = false;
    }
}

bool TextSheet::NeedsQuotes(std::string_view field) const
{
    if (m_OnlySplitter >= 0)
        return std::memchr(field.data(), m_OnlySplitter, field.size()) != nullptr;
    bool spacedFirst = false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const uint8_t c = m_QuoteClass[static_cast<unsigned char>(field[i])];
        if (c & 1)
            return true;
        if ((c & 2) && !spacedFirst) {
            if (i > 0)
                return true;
            spacedFirst = true;
        }
    }
    return false;
}

void TextSheet::FlushLine(const char *tail, bool lineEnd)
{
    if (!m_File)
        return;
    writePending();
    if (tail)
        m_Buffer += tail;
    if (lineEnd)
        endLine();
    m_PendingStart = m_Buffer.size();
}

void TextSheet::enclosePending()
{
    m_Buffer.insert(m_PendingStart, 1, '"');
    m_Buffer += '"';
}

void TextSheet::WriteBuffer()
{
    if (!m_Buffer.empty() && !m_IsCut)
        m_File->Write(m_Buffer);
    m_Buffer.clear();
    m_PendingStart = 0;
}

void TextSheet::StopWritingLines()
{
    if (!m_File || m_IsCut)
        return;
    // The lines so far go out; the pending field belongs to the first line left out.
    const std::string pending = m_Buffer.substr(m_PendingStart);
    m_Buffer.resize(m_PendingStart);
    WriteBuffer();
    m_IsCut = true;
    m_Buffer = pending;
}

void TextSheet::Close()
{
    if (!m_File)
        return;
    FlushLine(nullptr, true);
    WriteBuffer();
    if (!m_File->Commit()) {
        Fail(m_File->Error());
        m_WriteFailed = true;
    }
    m_File.reset();
}

TextSheet::~TextSheet()
{
    Close();
}

void TextSheet::Fail(int error)
{
    m_HasFile = false;
    // A worksheet's text file is the workbook's private one: the sheet is named by its name and
    // the path the workbook reports for it, never by that file.
    const std::string name =
        m_Worksheet ? "Sheet \"" + m_Worksheet->Name() + "\" (" + m_ReportedPath + ")" : m_Path;
    m_Failure = name + ": " + std::strerror(error);
}

void TextSheet::Abandon()
{
    if (m_File)
        m_Pending.assign(m_Buffer, m_PendingStart);
    m_Buffer.clear();
    m_PendingStart = 0;
    m_File.reset();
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
    // A sheet is a new file each time: it gets what a new file gets, whatever it replaces.
    replacefile::Options options;
    options.prefix = ".vexhaul-sheet-";
    options.keepMode = false;
    auto file = std::make_unique<replacefile::ReplacingFile>(path, options);
    if (!file->IsOpen()) {
        Fail(file->Error());
        return false;
    }
    m_File = std::move(file);
    m_HasFile = true;
    // What was written to the sheet before it had a file goes to this one.
    m_Buffer.assign(m_Pending);
    m_PendingStart = 0;
    m_Pending.clear();
    return true;
}

} // namespace convert
