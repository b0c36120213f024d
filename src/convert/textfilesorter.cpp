/*
 * Orders a range of lines of a text file by one field and replaces the file with the result. The
 * constructor scans the file once for line offsets; from then on GetLine seeks to a line, and
 * GetField derives its sort key from it. Sort collects the keys, orders them, and copies header,
 * block and tail through a temporary file that is committed last. GetLine moves the position of
 * the shared source stream, so calls on one object must not overlap.
 */
#include "textfilesorter.h"

#include "common/fileops.h"
#include "common/listtext.h"
#include "common/pathutil.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace convert {

CTextFileSorter::CTextFileSorter(const std::string &path, char delimiter)
    : m_Delimiter(delimiter), m_FilePath(path)
{
    m_Source.reset(std::fopen(path.c_str(), "rb"));
    // Without a full index the object behaves as if the file had not opened: no lines, and Sort
    // returns false.
    if (m_Source && !BuildIndex()) {
        m_Source.reset();
        m_LineStarts.clear();
        m_LineCount = 0;
    }
}

CTextFileSorter::~CTextFileSorter()
{
    CloseTempFile();
}

bool CTextFileSorter::BuildIndex()
{
    // Line n spans the offsets [n] to [n + 1]. "a\nbc" gives 0 and 2, then the closing 4: two
    // lines. "a\n" gives 0, 2 and 2, so its second line is empty.
    m_LineStarts.assign(1, 0);
    char buffer[65536];
    long long offset = 0;
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_Source.get())) > 0) {
        for (const char *p = buffer; (p = static_cast<const char *>(std::memchr(p, '\n', buffer + n - p)));) {
            ++p;
            // p already stands behind the line break, so this is where the next line starts,
            // counted from the start of the file.
            m_LineStarts.push_back(offset + (p - buffer));
        }
        offset += static_cast<long long>(n);
    }
    // Line numbers are int, so a file with more lines than that is refused.
    if (std::ferror(m_Source.get()) || m_LineStarts.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    m_LineCount = static_cast<int>(m_LineStarts.size());
    m_LineStarts.push_back(offset);
    return true;
}

std::string CTextFileSorter::GetLine(int line)
{
    if (!m_Source || line < 0 || line >= m_LineCount)
        return {};
    const long long start = m_LineStarts[line];
    const long long end = m_LineStarts[line + 1];
    std::string text(static_cast<std::size_t>(end - start), '\0');
    if (text.empty())
        return text;
    if (::fseeko(m_Source.get(), start, SEEK_SET) != 0 ||
        std::fread(text.data(), 1, text.size(), m_Source.get()) != text.size())
        return {};
    return text;
}

// With ';' as the delimiter, "a;b";c becomes "a\,b",c: the quoted one is escaped and the other
// separates the fields. Each double quote flips the state, so a doubled quote leaves it unchanged.
std::string CTextFileSorter::ToCommaForm(const std::string &line) const
{
    std::string out;
    out.reserve(line.size() + 8);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            out += c;
        } else if (c == m_Delimiter) {
            out += quoted ? "\\," : ",";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string CTextFileSorter::GetField(int line, int column)
{
    std::string text = GetLine(line);
    // The line end must go first, or it would become part of the last field's key.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const CMultiArray fields(ToCommaForm(text));
    return fields.GetAt(std::max(column, 0)).ToString();
}

bool CTextFileSorter::OpenTempFile()
{
    CloseTempFile();
    replacefile::Options options;
    options.prefix = "CS";
    options.suffix = ".tmp";
    m_Temp = std::make_unique<replacefile::ReplacingFile>(m_FilePath, options);
    if (!m_Temp->IsOpen()) {
        m_Temp.reset();
        return false;
    }
    return true;
}

void CTextFileSorter::CloseTempFile()
{
    m_Temp.reset();
}

bool CTextFileSorter::Sort(int headerLines, int endLine, int column, bool ascending)
{
    if (!m_Source)
        return false;
    // The header count is clamped first because it is the lower bound for the end. With 10 lines,
    // 3 headers and an end of 1, the end becomes 3 and the block is empty.
    headerLines = std::clamp(headerLines, 0, m_LineCount);
    endLine = std::clamp(endLine, headerLines, m_LineCount);
    if (!OpenTempFile())
        return false;

    std::vector<SortLine> block;
    block.reserve(static_cast<std::size_t>(endLine - headerLines));
    for (int n = headerLines; n < endLine; ++n)
        block.emplace_back(GetField(n, column), n);
    // A stable ascending sort, reversed for descending: equal keys then come out in reverse
    // file order, and the comparison stays a strict weak ordering either way.
    std::stable_sort(block.begin(), block.end());
    if (!ascending)
        std::reverse(block.begin(), block.end());

    // Lines are gathered into large pieces: one write per line would cost a system call each.
    constexpr std::size_t kPiece = 1 << 16;
    std::string piece;
    bool ok = true;
    auto write = [&](const std::string &text) {
        piece += text;
        if (piece.size() >= kPiece) {
            // After one failed write the rest are skipped, but the piece is still cleared so it
            // cannot grow.
            ok = ok && m_Temp->Write(piece);
            piece.clear();
        }
    };
    for (int n = 0; n < headerLines; ++n)
        write(GetLine(n));
    for (std::size_t i = 0; i < block.size(); ++i) {
        std::string text = GetLine(block[i].m_Line);
        // Only the file's last line can lack a line break; placed before other lines it would
        // run into the next one.
        const bool followed = i + 1 < block.size() || endLine < m_LineCount;
        if (followed && !text.empty() && text.back() != '\n') {
            const std::string previous = block[i].m_Line > 0 ? GetLine(block[i].m_Line - 1) : std::string();
            text += previous.size() >= 2 && previous[previous.size() - 2] == '\r' ? "\r\n" : "\n";
        }
        write(text);
    }
    for (int n = endLine; n < m_LineCount; ++n)
        write(GetLine(n));
    // Writes the last piece, which is below the size limit. GetLine answers a read error with
    // empty text, so the stream's error flag is checked before the copy may replace the file.
    ok = ok && m_Temp->Write(piece) && !std::ferror(m_Source.get());
    // Closed before the replacement; a second Sort on this object therefore returns false.
    m_Source.reset();
    if (!ok || !m_Temp->Commit()) {
        CloseTempFile();
        return false;
    }
    m_Temp.reset();
    return true;
}

} // namespace convert
