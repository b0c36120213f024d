#pragma once

// Sorts a block of lines of a delimited text file by the text of one column, in place.
//
// @code
//   CTextFileSorter sorter("/data/out/Overview_240105_Global.txt", '\t');
//   sorter.Sort(3, sorter.GetLineCount() - 1, 0, true);   // keep 3 heading rows, sort by column 0
// @endcode
//
// Only an index of line offsets and the sort keys are held in memory; each line is read back by
// its offset when the result is written. The file is read and written byte for byte (CR LF line
// ends stay), the result goes to a temporary file beside it, and that file is renamed over the
// original only when it is complete, so a failure leaves the file as it was.
//
// Keys are the list text of the column's field and compare as unsigned bytes: "10" sorts before
// "9". Lines with equal keys keep their file order when ascending and come out in reverse file
// order when descending.

#include "platform/replacefile/replacefile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace convert {

/// One line of the block being sorted.
struct SortLine {
    SortLine(std::string key, int line) : m_Key(std::move(key)), m_Line(line) {}

    /// Ascending order of the keys, as unsigned bytes.
    bool operator<(const SortLine &other) const { return m_Key < other.m_Key; }

    std::string m_Key;
    int m_Line;
};

class CTextFileSorter {
public:
    /// Opens @p path and indexes its lines; @p delimiter separates its fields.
    CTextFileSorter(const std::string &path, char delimiter);
    ~CTextFileSorter();
    CTextFileSorter(const CTextFileSorter &) = delete;
    CTextFileSorter &operator=(const CTextFileSorter &) = delete;

    /// Rewrites the file with lines [headerLines, endLine) ordered by field @p column (0 is the
    /// first); the lines before and after stay in place.
    ///
    /// @return false when the file could not be read or replaced; it is then unchanged
    /// @note One Sort per object. A file whose last line has no line break gets one when that
    ///       line is sorted away from the end, so lines never run together.
    bool Sort(int headerLines, int endLine, int column, bool ascending);

    /// Number of lines: line breaks + 1 (a file ending in a line break has an empty last line);
    /// 0 when the file could not be opened.
    int GetLineCount() const { return m_LineCount; }
    /// Line @p line with its line end; the empty text outside the file.
    std::string GetLine(int line);
    /// The key of line @p line: the list text of its field @p column.
    std::string GetField(int line, int column);
    /// @p line as list text: the delimiter outside double quotes becomes ',', inside them an
    /// escaped comma; backslashes are doubled.
    std::string ToCommaForm(const std::string &line) const;

private:
    bool BuildIndex();
    bool OpenTempFile();
    void CloseTempFile();

    struct FileCloser {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_Source;
    int m_LineCount = 0;
    char m_Delimiter;
    std::string m_FilePath;
    /// The sorted copy, renamed over the file when complete.
    std::unique_ptr<replacefile::ReplacingFile> m_Temp;
    /// Start offset of every line, then the file size as a closing entry.
    std::vector<long long> m_LineStarts;
};

} // namespace convert
