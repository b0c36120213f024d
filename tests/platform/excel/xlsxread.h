#pragma once

// Reads an .xlsx file back with an independent reader (openpyxl under Debian's /usr/bin/python3)
// so tests check what another program sees, not what the writer meant.
//
// @code
//   XlsxContent book = readXlsx("/tmp/x.xlsx");
//   EXPECT_EQ(book.sheetNames, (std::vector<std::string>{"Data"}));
//   EXPECT_EQ(book.cell("Data", 1, 2), "float:12.5");     // numbers "int:" or "float:"
//   EXPECT_EQ(book.cell("Data", 2, 1), "str:\"a;b\"");    // texts as JSON strings
// @endcode

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace vexhaul::test {

struct XlsxContent {
    /// False when the reader failed (file missing, not a workbook, no openpyxl).
    bool ok = false;
    /// The reader's complaint when it failed.
    std::string error;
    std::vector<std::string> sheetNames;
    /// (sheet, row, column) -> "type:value"
    std::map<std::tuple<std::string, int, int>, std::string> cells;
    /// (sheet, column letter) -> width
    std::map<std::pair<std::string, std::string>, double> widths;

    /// "type:value" of a cell, or the empty text when it is empty.
    std::string cell(const std::string &sheet, int row, int column) const
    {
        auto it = cells.find({sheet, row, column});
        return it == cells.end() ? std::string() : it->second;
    }
    /// Number of non-empty cells of @p sheet.
    int cellCount(const std::string &sheet) const
    {
        int n = 0;
        for (const auto &[key, value] : cells)
            n += std::get<0>(key) == sheet;
        return n;
    }
};

inline XlsxContent readXlsx(const std::string &path)
{
    static const char *script = R"PY(
import json, sys
try:
    import openpyxl
    wb = openpyxl.load_workbook(sys.argv[1])
except Exception as e:
    print("ERROR\t" + repr(e))
    sys.exit(0)
for ws in wb.worksheets:
    print("SHEET\t" + ws.title)
    for key, dim in ws.column_dimensions.items():
        if dim.customWidth:
            print("WIDTH\t%s\t%s\t%r" % (ws.title, key, dim.width))
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                v = c.value
                t = type(v).__name__
                text = json.dumps(v, ensure_ascii=False) if t == "str" else repr(v)
                print("CELL\t%s\t%d\t%d\t%s:%s" % (ws.title, c.row, c.column, t, text))
)PY";
    XlsxContent content;
    std::string scriptPath = "/tmp/vexhaul-xlsxread-XXXXXX";
    const int fd = ::mkstemp(scriptPath.data());
    if (fd < 0) {
        content.error = "mkstemp";
        return content;
    }
    FILE *f = ::fdopen(fd, "w");
    std::fputs(script, f);
    std::fclose(f);
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    std::string output;
    if (pipe) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    std::remove(scriptPath.c_str());
    std::istringstream lines(output);
    std::string line;
    content.ok = true;
    while (std::getline(lines, line)) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            const std::size_t tab = line.find('\t', start);
            if (tab == std::string::npos)
                break;
            parts.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        parts.push_back(line.substr(start));
        if (parts[0] == "ERROR") {
            content.ok = false;
            content.error = line;
        } else if (parts[0] == "SHEET" && parts.size() == 2) {
            content.sheetNames.push_back(parts[1]);
        } else if (parts[0] == "WIDTH" && parts.size() >= 4) {
            content.widths[{parts[1], parts[2]}] = std::stod(parts[3]);
        } else if (parts[0] == "CELL" && parts.size() == 5) {
            content.cells[{parts[1], std::stoi(parts[2]), std::stoi(parts[3])}] = parts[4];
        } else {
            content.ok = false;
            content.error += line + "\n";
        }
    }
    if (content.sheetNames.empty() && content.error.empty()) {
        content.ok = false;
        content.error = "no output from the reader";
    }
    return content;
}

} // namespace vexhaul::test
