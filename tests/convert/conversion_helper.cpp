/*
 * Builds small measurement files for the conversion tests and turns what a converter wrote into
 * plain text that can be compared. A test writes a measurement, converts it, gathers the text
 * sheets or the cells of a workbook into one string, and checks that string against a stored
 * reference; single cells of a text sheet can be looked up instead. Separator, number locale and
 * message boxes are process-wide state, so the environment object has to exist before the
 * conversion runs. It selects the semicolon at which the sheet reader splits fields.
 */
#include "conversion_helper.h"

#include "convert/conversionrequest.h"
#include "convert/conversionworkbooks.h"
#include "convert/vex421/levelreportconvert.h"
#include "platform/measreader/measbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace vexhaul::test {

namespace {

// Computes each value from its index instead of adding up steps, so rounding errors do not
// accumulate: ramp(5, 50.25, 1) gives 50.25, 51.25, 52.25, 53.25, 54.25. The count must not be
// negative, because it is cast to an unsigned size.
std::vector<float> ramp(int count, float start, float step)
{
    std::vector<float> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<std::size_t>(i)] = start + step * static_cast<float>(i);
    return values;
}

// The cast on the seconds is needed because brace initialization rejects narrowing a variable int,
// so callers must pass a number that fits 16 bits.
void setTimes(measreader::ObjectInfo &info, int seconds)
{
    info.periodLength = dur_t{0, 0, 1, 0};
    info.triggerTime = vex_time_t{2026, 3, 14, 9, 30, 0, 0};
    info.duration = dur_t{0, 0, static_cast<int16_t>(seconds), 250};
}

} // namespace

// Fills the whole measurement in memory through references into the file object and writes it once
// at the end. References are compared byte for byte, so changing a value that reaches the output
// means rewriting them.
void WriteLevelMeasurement(const std::string &path, bool brokenBands)
{
    measreader::MeasFile file;
    file.info.instrumentType = 7;
    file.info.mode = 1;
    file.info.names = {"Site", "Meas", "001"};
    for (int number : {1, 2}) {
        // Sets the channels apart in the output: the first LAeq ramp runs from 50.25 to 54.25 on
        // channel 1 and from 60.25 to 64.25 on channel 2.
        const float offset = 10.0f * static_cast<float>(number - 1);
        measreader::Channel &channel = file.addChannel(number).bands(1, 7, 9); // 125 Hz .. 500 Hz
        channel.info.fullscale = 120.0f;
        channel.info.sensitivity = -26.5f;

        // Banded functions take periods times bands values: 15 for five periods of the three bands
        // from 7, and 10 for five periods of the two bands from 12 in the broken case.
        measreader::ReportObject &profile = channel.addObject(6, 5, 2);
        setTimes(profile.info, 5);
        profile.broadband(CFunction(5, 0, 2), ramp(5, 50.25f + offset, 1.0f));    // LAeq
        profile.broadband(CFunction(4, 0, 8), {0, 0, 1, 0, 0});                   // overload
        profile.broadband(CFunction(5, 2, 3), ramp(5, 60.0f + offset, 0.5f));     // LAF(max)
        profile.banded(CFunction(2, 0, 2), 7, 3, ramp(15, 40.0f + offset, 1.5f)); // octave Leq
        if (brokenBands && number == 1)
            profile.banded(CFunction(2, 2, 3), 12, 2, ramp(10, 70.0f, 1.0f)); // outside the channel's bands
        profile.broadband(CFunction(7, 0, 2), {-101.0f, 61.0f, 62.0f, 63.0f, 64.0f}); // LCeq, first missing
        profile.marker(2, -1, 0, "Pause")
            .marker(5, 1, 1, "Overload")
            .marker(3, 0, 2, "Event")
            .marker(1, -2, 2, "Hidden")
            .marker(2, 2, 2, "Pause");

        // With a single period, a broadband function takes one value and the octave function one
        // per band. In each distribution the first number is the sum of the three after it, such
        // as 100 = 20 + 50 + 30; keep that when editing the classes.
        measreader::ReportObject &global = channel.addObject(0, 1, 0);
        setTimes(global.info, 3);
        global.info.distributionClasses = 3;
        global.info.distributionFirstClass = 40.0f;
        global.info.distributionClassWidth = 10.0f;
        global.info.percentiles = {1, 10, 50, 90, 95, 99, 5, 0.1f};
        global.broadband(CFunction(5, 0, 2), {55.5f + offset});         // LAeq
        global.banded(CFunction(2, 0, 2), 7, 3, {45.0f, 46.5f, 48.0f}); // octave Leq
        global.broadband(CFunction(5, 2, 13), {52.0f + offset});        // second percentile
        global.distribution(CFunction(7, 2, 20), 3, {100, 10, 60, 30}); // C-weighted classes
        global.distribution(CFunction(5, 2, 20), 3, {100, 20, 50, 30}); // A-weighted classes
        global.distribution(CFunction(5, 0, 20), 3, {100, 0, 0, 100});  // no time weighting
    }
    file.write(path);
}

// The type also goes into the second name part, so files of different types can be told apart by
// name. The two values match the two periods of the object.
void WriteSmallMeasurement(const std::string &path, int type)
{
    measreader::MeasFile file;
    file.info.instrumentType = type;
    file.info.mode = 1;
    file.info.names = {"Join", std::to_string(type), ""};
    measreader::ReportObject &global = file.addChannel(1).addObject(0, 2, 0);
    setTimes(global.info, 2);
    global.broadband(CFunction(5, 0, 2), {50.0f, 51.0f});
    file.write(path);
}

// Compares the link targets under /proc/self/fd, which Linux gives as resolved absolute paths; the
// path is therefore made canonical first. A file that does not exist yields false.
bool IsOpenInProcess(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error)
        return false;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // Each link gets its own error code, so a descriptor that cannot be read is skipped and
        // the search goes on.
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == file && !linkError)
            return true;
    }
    return false;
}

std::string ConvertReport(const std::string &folder, const std::string &file, int type)
{
    return convert::ConvertOpened(folder, file, convert::WorkBookText, convert::OpenMessages::WithCode,
                                  [type](const convert::ConversionRequest &request) {
                                      return convert::ResultListText(
                                          convert::LevelReportConvert(request).Convert(type, 0, 1));
                                  });
}

// Resumes the search behind the inserted text, so a replacement that contains the searched text
// still ends: replacing "a" by "aa" in "aba" gives "aabaa". An empty search text would match at
// every position without end, hence the early return.
std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Leaves out measurement and project files as well as workbooks, whose zipped bytes do not suit a
// text comparison. The root is replaced last, over the result text and the file contents together,
// so the text does not depend on where the tree lies.
std::string DescribeOutput(const TempTree &tree, const std::string &results, const std::string &folder)
{
    std::string out = "== result\n" + results + "\n";
    for (const std::string &name : tree.list(folder)) {
        const std::string extension = std::filesystem::path(name).extension().string();
        if (extension == ".vbf" || extension == ".xlsx" || extension == ".vpf" || extension == ".VPF")
            continue;
        out += "== file " + name + "\n";
        out += TempTree::read(tree.path(folder.empty() ? name : folder + "/" + name));
    }
    return ReplaceAll(out, tree.root(), "<ROOT>");
}

void ExpectMatchesReference(const std::string &name, const std::string &actual)
{
    const std::string path = fixturePath("convert/" + name + ".expected.txt");
    // The variable only has to exist; its value is not looked at. In this mode nothing is
    // compared, and binary mode keeps the CR LF bytes as they are.
    if (std::getenv("VEXHAUL_UPDATE_REFERENCES") != nullptr) {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(actual.data(), 1, actual.size(), f);
        std::fclose(f);
        return;
    }
    const std::string expected = TempTree::read(path);
    if (expected == actual)
        return;
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string lineA;
    std::string lineE;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        // Both ends must be tested before the lines are compared: a failed getline may leave the
        // previous line in its string, so the leftovers can differ although both texts have ended.
        if (!moreA && !moreE)
            break;
        if (moreA != moreE || lineA != lineE) {
            ADD_FAILURE() << "output differs from " << path << " at line " << line
                          << "\n  expected: " << (moreE ? lineE : "<end>")
                          << "\n  actual:   " << (moreA ? lineA : "<end>")
                          << "\n(VEXHAUL_UPDATE_REFERENCES=1 rewrites the reference)";
            return;
        }
    }
    // Reached when all lines agree but the bytes do not, as with "a" against "a" plus a newline,
    // which getline splits alike.
    ADD_FAILURE() << "output differs from " << path << " (line ends or a final newline)";
}

// Runs a short Python script placed beside the workbook and removed afterwards. Error output is
// merged into the result, so a Python failure appears in the comparison as differing text.
std::string DumpWorkbook(const std::string &path)
{
    // Printing the repr keeps types apart: a number shows as 5, a text cell as '5'.
    static const char *const kScript = "import sys, openpyxl\n"
                                       "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                       "for ws in wb.worksheets:\n"
                                       "    print('== sheet ' + ws.title)\n"
                                       "    for row in ws.iter_rows():\n"
                                       "        for c in row:\n"
                                       "            if c.value is not None:\n"
                                       "                print(c.coordinate + '=' + repr(c.value))\n";
    const std::string scriptPath = path + ".dump.py";
    std::FILE *script = std::fopen(scriptPath.c_str(), "wb");
    if (script == nullptr)
        return "cannot write the dump script";
    std::fputs(kScript, script);
    std::fclose(script);
    // Debian's interpreter has openpyxl; the first python3 on PATH may not.
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1";
    std::string out;
    // The pipe is read until it is empty before it is closed, so output longer than the buffer
    // arrives complete.
    if (std::FILE *pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    std::filesystem::remove(scriptPath);
    return out;
}

// Splits at every semicolon and knows no quoting, which fits the unquoted output the environment
// selects. Empty fields are kept: "a;;b" gives three fields.
std::vector<std::vector<std::string>> ReadSheetCells(const std::string &path)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(TempTree::read(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t at; (at = line.find(';', start)) != std::string::npos; start = at + 1)
            fields.push_back(line.substr(start, at - start));
        // The rest behind the last separator is a field too, so "a;" gives "a" and an empty field,
        // and a blank line one empty field.
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

std::string SheetCell(const std::vector<std::vector<std::string>> &cells, int row, int column)
{
    // Rows may differ in length, so the column is checked against its own row, and only after the
    // row number has proved valid.
    if (row < 1 || row > static_cast<int>(cells.size()) || column < 1 ||
        column > static_cast<int>(cells[static_cast<std::size_t>(row - 1)].size()))
        return {};
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

} // namespace vexhaul::test

#include "common/appservices.h"
#include "convert/workbook/numberlocale.h"

using namespace convert;

using common::App;
using common::AppServices;

namespace vexhaul::test {

// The raw pointer is taken before ownership moves away, so the test can still ask the installed
// prompter what it showed.
ConversionEnvironment::ConversionEnvironment()
{
    auto prompter = std::make_unique<ui::ScriptedPrompter>();
    m_Prompter = prompter.get();
    m_Previous = ui::setPrompter(std::move(prompter));
    AppServices &app = App();
    app.m_LastResult = "OK";
    app.m_VersionText = "1.0.0.1";
    app.SeparatorType = "Semicolon";
    app.Separate = false;
    app.Decimals = "default";
    SetUserNumberLocale(NumberLocale{});
}

// Sets fixed defaults instead of the values found at construction, so two environments should not
// be nested: the inner one would reset the separator and locale under the outer one.
ConversionEnvironment::~ConversionEnvironment()
{
    SetUserNumberLocale(std::nullopt);
    AppServices &app = App();
    app.SeparatorType = "Tab";
    app.m_LastResult = "OK";
    ui::setPrompter(std::move(m_Previous));
}

} // namespace vexhaul::test
