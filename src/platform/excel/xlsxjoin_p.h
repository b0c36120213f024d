#pragma once

// Joining part workbooks into one .xlsx. A workbook saved by several threads is first written
// as part workbooks that all hold every sheet (by name, in order) and each the cells of some
// of them; the joined file takes every member from the first part, except each sheet's part,
// which comes from the part workbook that holds its cells. The compressed data is copied as it
// is, so the result is the workbook one writer would have made.

#include <string>
#include <vector>

namespace replacefile {
class ReplacingFile;
}

namespace excel {

/// Writes into @p out the zip joined from the part workbooks @p parts: sheet n's member
/// ("xl/worksheets/sheet<n>.xml") from part @p partOfSheet[n - 1], all others from part 0.
///
/// @return the empty text, or what went wrong
std::string JoinXlsxParts(const std::vector<std::string> &parts, const std::vector<int> &partOfSheet,
                          replacefile::ReplacingFile &out);

} // namespace excel
