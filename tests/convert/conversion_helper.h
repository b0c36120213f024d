#pragma once

// Shared by the conversion tests: the level measurement they convert, the comparison of what a
// conversion wrote with a reference file, and reading an .xlsx workbook back.
//
// @code
//   TempTree tree;
//   WriteLevelMeasurement(tree.path("site.vbf"));
//   std::string results = FileConverter().ConvertFile(tree.path("site.vbf"), false);
//   ExpectMatchesReference("level_text", DescribeOutput(tree, results));
// @endcode
//
// Set VEXHAUL_UPDATE_REFERENCES=1 to (re)write the reference files instead of comparing.

#include "convert/longlevelfile.h"
#include "support/temptree.h"

#include <string>
#include <vector>

namespace vexhaul::test {

/// A Vex415 level measurement: two channels, each with a PROFILE object of five periods (two of
/// them before the trigger) and a GLOBAL object of one period; broadband and octave functions, an
/// overload function, a level distribution, and markers including an overload.
///
/// @param brokenBands  channel 1's PROFILE gets a second octave function stored for bands outside
///                     the channel's range, so its loads fail
void WriteLevelMeasurement(const std::string &path, bool brokenBands = false);

/// Writes a small measurement of instrument type @p type (for joining tests).
void WriteSmallMeasurement(const std::string &path, int type);

/// The result text, then every file of the tree's folder @p folder in name order with its bytes;
/// the tree's root is written as "<ROOT>".
std::string DescribeOutput(const TempTree &tree, const std::string &results, const std::string &folder = "");

/// Compares @p actual with tests/fixtures/convert/<name>.expected.txt byte for byte and reports
/// the first differing line.
void ExpectMatchesReference(const std::string &name, const std::string &actual);

/// Every sheet and cell of the workbook at @p path, as read back by openpyxl: "== sheet <name>"
/// then one line per non-empty cell "<ref>=<repr of the value>".
std::string DumpWorkbook(const std::string &path);

/// True when this process holds a descriptor open on the file @p path (a reader a converter
/// kept after its request keeps one).
bool IsOpenInProcess(const std::string &path);

/// Converts report object @p type (GLOBAL: 0) of @p file in @p folder into text sheets as the
/// level-report family does for a measurement file, through a request of its own.
///
/// @return the list text of the saved workbooks; empty when the file cannot be opened
std::string ConvertReport(const std::string &folder, const std::string &file, int type = 0);

/// Replaces every occurrence of @p from in @p text by @p to.
std::string ReplaceAll(std::string text, const std::string &from, const std::string &to);

/// The cells of a text sheet with ';' between fields, by row (0-based rows and columns).
std::vector<std::vector<std::string>> ReadSheetCells(const std::string &path);

/// Cell (row, column) of @p cells, both counted from 1; empty outside the sheet.
std::string SheetCell(const std::vector<std::vector<std::string>> &cells, int row, int column);

} // namespace vexhaul::test

#include "platform/ui/ui.h"

#include <memory>

namespace vexhaul::test {

/// Puts the application services into a known state for one conversion test (version text,
/// separator ";", no quoting, default decimals, a decimal point, scripted message boxes) and
/// restores the defaults afterwards.
class ConversionEnvironment {
public:
    ConversionEnvironment();
    ~ConversionEnvironment();
    ConversionEnvironment(const ConversionEnvironment &) = delete;
    ConversionEnvironment &operator=(const ConversionEnvironment &) = delete;

    /// The message boxes shown so far.
    ui::ScriptedPrompter &prompter() { return *m_Prompter; }

private:
    ui::ScriptedPrompter *m_Prompter;
    std::unique_ptr<ui::Prompter> m_Previous;
};

} // namespace vexhaul::test
