// Names of conversion outputs: made from a measurement's internal names and function names, which
// a hostile or careless file can fill with anything; every output must still be a visible file
// in the file's folder, and the result must name exactly the files written.

#include "convert/workbook/outputnames.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "conversion_helper.h"
#include "convert/fileconverter.h"
#include "convert/workbook/conversionresult.h"
#include "platform/measreader/measbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <unistd.h>

using namespace convert;

using namespace vexhaul::test;

namespace {

TEST(OutputNames, UnsafeCharactersAreMappedAndSafeNamesKept)
{
    const struct {
        const char *stem;
        const char *name;
    } cases[] = {
        {"Site_Meas_001_Ch1-GLOBAL", "Site_Meas_001_Ch1-GLOBAL"},
        {"Harbour_North gate_0001_GLOBAL", "Harbour_North gate_0001_GLOBAL"},
        {"._._._Ch1-GLOBAL", "__._._Ch1-GLOBAL"},   // hidden
        {".._.._x_GLOBAL", "_._.._x_GLOBAL"},       // hidden; ".." inside a name is harmless
        {"a\nb\rc\td", "a_b_c_d"},                 // control characters
        {"del\x7f", "del_"},
        {"b_Lf(1/4s)eq", "b_Lf(1_4s)eq"},           // a time weighting in a function name
        {"x/../../escaped", "x_.._.._escaped"},
        {"", "_"},
        {"M\xe9sure", "M\xe9sure"},                 // bytes that are no UTF-8 stay as they are
        {"back\\slash, {braces} \"q\"", "back\\slash, {braces} \"q\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_EQ(SafeOutputName(c.stem), c.name);
    }
}

TEST(OutputNames, OneCommandNeverGivesAPathTwice)
{
    TempTree tree;
    const std::string folder = tree.mkdir("out");
    ::symlink(folder.c_str(), tree.path("alias").c_str());

    // Outside a command a name is simply taken again.
    EXPECT_EQ(ClaimOutputPath(folder, "m_GLOBAL", ".xlsx"), folder + "/m_GLOBAL.xlsx");
    EXPECT_EQ(ClaimOutputPath(folder, "m_GLOBAL", ".xlsx"), folder + "/m_GLOBAL.xlsx");
    {
        OutputNameScope command;
        EXPECT_EQ(ClaimOutputPath(folder, "m_GLOBAL", ".xlsx"), folder + "/m_GLOBAL.xlsx");
        EXPECT_EQ(ClaimOutputPath(folder + "/", "m_GLOBAL", ".xlsx"), folder + "/m_GLOBAL(2).xlsx");
        {
            OutputNameScope inner; // joins the command
            EXPECT_EQ(ClaimOutputPath(tree.path("alias"), "m_GLOBAL", ".xlsx"),
                      tree.path("alias") + "/m_GLOBAL(3).xlsx");
        }
        EXPECT_EQ(ClaimOutputPath(tree.path("out/."), "m_GLOBAL", ".xlsx"), tree.path("out/.") + "/m_GLOBAL(4).xlsx");
        // Another extension, another folder, or a name made safe only now are other paths.
        EXPECT_EQ(ClaimOutputPath(folder, "m_GLOBAL", ".txt"), folder + "/m_GLOBAL.txt");
        EXPECT_EQ(ClaimOutputPath(tree.root(), "m_GLOBAL", ".xlsx"), tree.root() + "/m_GLOBAL.xlsx");
        EXPECT_EQ(ClaimOutputPath(folder, ".m_GLOBAL", ".xlsx"), folder + "/_m_GLOBAL.xlsx");
        EXPECT_EQ(ClaimOutputPath(folder, "_m_GLOBAL", ".xlsx"), folder + "/_m_GLOBAL(2).xlsx");
    }
    // The next command starts afresh: it replaces what the last one wrote.
    OutputNameScope next;
    EXPECT_EQ(ClaimOutputPath(folder, "m_GLOBAL", ".xlsx"), folder + "/m_GLOBAL.xlsx");
}

/// A level measurement named by @p names, with a function whose name holds "/" ("(1/4s)").
void WriteNamedMeasurement(const std::string &path, const std::array<std::string, 3> &names)
{
    measreader::MeasFile file;
    file.info.instrumentType = 7;
    file.info.mode = 1;
    file.info.names = names;
    measreader::ReportObject &global = file.addChannel(1).addObject(0, 1, 0);
    global.broadband(CFunction(5, 0, 2), {55.5f});  // LAeq
    global.broadband(CFunction(5, 3, 3), {61.25f}); // LA(1/4s)max
    file.write(path);
}

/// The files a list of ConversionResult texts names: workbooks (Excel) and sheet files.
std::set<std::string> NamedFiles(const std::string &results, bool toExcel)
{
    std::set<std::string> files;
    CMultiArray list(results);
    for (int i = 0; i < list.GetCount(); ++i) {
        CMultiArray result = list.GetAt(i);
        if (toExcel) {
            files.insert(UnescapeListText(result.GetAt(0).GetValue()) + "." + result.GetAt(4).GetValue());
            continue;
        }
        CMultiArray sheets = result.GetAt(5);
        for (int s = 0; s < sheets.GetCount(); ++s)
            files.insert(UnescapeListText(sheets.GetAt(s).GetValue()));
    }
    return files;
}

struct HostileNames {
    const char *name;
    std::array<std::string, 3> names;
};

void PrintTo(const HostileNames &c, std::ostream *os)
{
    *os << c.name;
}

class HostileInternalNames : public testing::TestWithParam<HostileNames> {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

// Two files whose measurements carry the same hostile names, converted in one command, to text
// sheets and to workbooks: every output is a visible file of the folder, none replaces another,
// and the results name exactly the files that were written.
TEST_P(HostileInternalNames, OutputsAreVisibleUniqueAndNamedByTheResult)
{
    const std::string folder = tree.mkdir("meas");
    WriteNamedMeasurement(tree.path("meas/first.vbf"), GetParam().names);
    WriteNamedMeasurement(tree.path("meas/second.vbf"), GetParam().names);
    for (const bool toExcel : {false, true}) {
        SCOPED_TRACE(toExcel ? "excel" : "text");
        const std::vector<std::string> before = tree.list("meas");
        std::set<std::string> named;
        {
            FileConverter converter;
            for (const char *file : {"first.vbf", "second.vbf"}) {
                const std::string results = converter.ConvertFile(tree.path(std::string("meas/") + file), toExcel);
                ASSERT_FALSE(results.empty()) << file << ": " << env.prompter().texts().size();
                const std::set<std::string> files = NamedFiles(results, toExcel);
                for (const std::string &path : files)
                    EXPECT_TRUE(named.insert(path).second) << path << " was named twice";
            }
        }
        std::set<std::string> written;
        for (const std::string &name : tree.list("meas")) {
            if (std::find(before.begin(), before.end(), name) != before.end())
                continue;
            SCOPED_TRACE(name);
            EXPECT_NE(name.front(), '.');
            EXPECT_TRUE(std::none_of(name.begin(), name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
            written.insert(folder + "/" + name);
        }
        EXPECT_EQ(written, named);
        EXPECT_EQ(tree.list(""), std::vector<std::string>{"meas"}) << "nothing is written outside the folder";
    }
}

const HostileNames kHostileNames[] = {
    {"Dots", {".", ".", "."}},
    {"ParentFolders", {"..", "..", "x"}},
    {"Slashes", {"a/b", "/", "c/../d"}},
    {"ControlCharacters", {"line\nbreak", "tab\there", "\x7f"}},
    {"Empty", {"", "", ""}},
    {"Ordinary", {"Harbour", "North gate", "0001"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileInternalNames, testing::ValuesIn(kHostileNames),
                         [](const testing::TestParamInfo<HostileNames> &info) { return std::string(info.param.name); });

class FunctionSheetNames : public testing::Test {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

// A function whose name holds "/" keeps its sheet: the file name maps the "/", the sheet's
// contents keep the function's own name.
TEST_F(FunctionSheetNames, SlashInAFunctionNameOnlyChangesTheFileName)
{
    WriteNamedMeasurement(tree.path("m.vbf"), {"Site", "Meas", "001"});
    const std::string results = FileConverter().ConvertFile(tree.path("m.vbf"), false);
    const std::set<std::string> files = NamedFiles(results, false);
    const auto quarter = std::find_if(files.begin(), files.end(),
                                      [](const std::string &path) { return path.find("(1_4s)") != std::string::npos; });
    ASSERT_NE(quarter, files.end()) << results;
    EXPECT_NE(TempTree::read(*quarter).find("(1/4s)"), std::string::npos) << TempTree::read(*quarter);
    EXPECT_TRUE(env.prompter().texts().empty());
}

// From one command to the next, outputs of the same name replace the earlier ones.
TEST_F(FunctionSheetNames, ALaterCommandReplacesTheEarlierOutputs)
{
    WriteNamedMeasurement(tree.path("m.vbf"), {"Site", "Meas", "001"});
    const std::string first = FileConverter().ConvertFile(tree.path("m.vbf"), true);
    const std::vector<std::string> after = tree.list();
    const std::string second = FileConverter().ConvertFile(tree.path("m.vbf"), true);
    EXPECT_EQ(second, first);
    EXPECT_EQ(tree.list(), after);
}

} // namespace
