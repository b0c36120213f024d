/*
 * Converts generated building-acoustics measurements through FileConverter and checks the saved
 * name, the sheets, their cell text and what remains on disk. A test writes its input with
 * WriteBAMeasurement into a temporary tree, converts it and, on success, goes by the returned list
 * text or straight to the expected sheet file. In that list an entry's element 0 is the escaped
 * save path without extension and element 5 its sheet list. The parameterised suite compares whole
 * outputs with stored references, while the other tests pin single lines, names and counts.
 */
#include "bafixtures.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/conversion_helper.h"
#include "convert/fileconverter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

// GoogleTest builds a new fixture for each test, so no files carry over; env is declared first and
// therefore outlives tree.
class BASurveyTest : public testing::Test {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

/// The lines of a text sheet without their line ends.
std::vector<std::string> SheetLines(const std::string &path)
{
    std::istringstream in(TempTree::read(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Sheets may end lines with CR LF and getline removes only the LF; the empty check comes
        // first because back() on an empty string is undefined.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

/// The fields of one line of a text sheet.
std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    // Empty fields between separators are kept, but one after a final separator is not: "a;;b"
    // gives three fields, "a;" only one.
    for (std::string field; std::getline(in, field, ';');)
        fields.push_back(field);
    return fields;
}

// The name becomes both the test's suffix and part of its reference names, so changing it means
// renaming the references too.
struct MethodCase {
    const char *name;
    const char *measType;
};

class BASurveyMethodTest : public BASurveyTest, public testing::WithParamInterface<MethodCase> {};

// Each method and excitation: Setup plus its sheet, compared with a reference; then the same
// file as a workbook read back.
TEST_P(BASurveyMethodTest, MatchesReferences)
{
    WriteBAMeasurement(tree.path("wall.vbf"), GetParam().measType, 2);
    const std::string results = FileConverter().ConvertFile(tree.path("wall.vbf"), false);
    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 1) << results;
    EXPECT_TRUE(env.prompter().shown().empty());
    ExpectMatchesReference(std::string("ba_") + GetParam().name + "_text", DescribeOutput(tree, results));

    // A second tree keeps the text sheets written above out of the workbook run.
    TempTree excel;
    WriteBAMeasurement(excel.path("wall.vbf"), GetParam().measType, 2);
    CMultiArray workbooks(FileConverter().ConvertFile(excel.path("wall.vbf"), true));
    ASSERT_EQ(workbooks.GetCount(), 1);
    const std::string path = UnescapeListText(workbooks[0][0].GetValue()) + ".xlsx";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    ExpectMatchesReference(std::string("ba_") + GetParam().name + "_xlsx", DumpWorkbook(path));
}

INSTANTIATE_TEST_SUITE_P(Methods, BASurveyMethodTest,
                         testing::Values(MethodCase{"survey_airborne", "Survey,Airborne"},
                                         MethodCase{"survey_impact", "Survey,Impact"},
                                         MethodCase{"engineering_airborne", "Engineering,Airborne"},
                                         MethodCase{"engineering_impact", "Engineering,Impact"}),
                         [](const testing::TestParamInfo<MethodCase> &info) {
                             // GoogleTest needs unique names of letters, digits and underscores
                             // here.
                             return std::string(info.param.name);
                         });

// The measurement type names the workbook and chooses its sheets.
TEST_F(BASurveyTest, MeasurementTypeChoosesNameAndSheets)
{
    // The counts include Setup. An empty type is still named Survey but gets no method sheet, and
    // braces group two methods, giving Setup plus two sheets.
    const struct {
        const char *measType;
        const char *savedName;
        int sheets;
    } cases[] = {
        {"", "Flats_Wall_0004_Survey", 1},
        {"Other,Airborne", "Flats_Wall_0004_Other", 1},
        {"Survey", "Flats_Wall_0004_Survey", 2},
        {"{Survey Engineering},Airborne", "Flats_Wall_0004_Survey_Engineering", 3},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.measType);
        // The first and third cases save under the same name, so each case needs its own folder.
        const std::string folder = "t" + std::to_string(n++);
        tree.mkdir(folder);
        WriteBAMeasurement(tree.path(folder + "/m.vbf"), c.measType, 1);
        CMultiArray list(FileConverter().ConvertFile(tree.path(folder + "/m.vbf"), false));
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path(folder + "/" + c.savedName));
        EXPECT_EQ(list[0][5].GetCount(), c.sheets);
    }
}

// A room object without positions adds no position columns; a file without channel 2 leaves
// the receiving room's columns empty rather than showing other values.
TEST_F(BASurveyTest, MissingPositionsAndChannelsLeaveNoColumns)
{
    WriteBAMeasurement(tree.path("none.vbf"), "Engineering,Airborne", 0);
    ASSERT_FALSE(FileConverter().ConvertFile(tree.path("none.vbf"), false).empty());
    std::vector<std::string> lines = SheetLines(tree.path("Flats_Wall_0004_Engineering_Engineering.txt"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "1/3-oct.;L1;L2;T;Lb;Dn;DnT;R'");
    // Eight fields also show that R' has a value, since Fields would drop an empty last cell.
    EXPECT_EQ(Fields(lines[2]).size(), 8u) << lines[2];

    tree.mkdir("one");
    WriteBAMeasurement(tree.path("one/m.vbf"), "Survey,Airborne", 2, BAChannels::OnlyFirst);
    ASSERT_FALSE(FileConverter().ConvertFile(tree.path("one/m.vbf"), false).empty());
    lines = SheetLines(tree.path("one/Flats_Wall_0004_Survey_Survey.txt"));
    ASSERT_GE(lines.size(), 3u);
    // The three empty fields after 90.0 belong to channel 2; the results after them come from
    // channel 1's rating.
    EXPECT_EQ(lines[2], "125Hz;90.0;;;;46.0;47.0;44.0");
}

// Positions x bands beyond 5000 values: every position keeps its own values.
TEST_F(BASurveyTest, ManyPositionsKeepTheirValues)
{
    const int positions = 450; // x 12 bands = 5400 values per group
    WriteBAMeasurement(tree.path("many.vbf"), "Engineering,Impact", positions);
    ASSERT_FALSE(FileConverter().ConvertFile(tree.path("many.vbf"), false).empty());
    const std::vector<std::string> lines =
        SheetLines(tree.path("Flats_Wall_0004_Engineering_Engineering.txt"));
    ASSERT_GE(lines.size(), 14u);
    const std::vector<std::string> header = Fields(lines[1]);
    // Six fixed columns come first, then three groups of 450, making 1356.
    ASSERT_EQ(header.size(), 6u + 3u * positions);
    EXPECT_EQ(header[6], "L 1 (21 -1)");
    // The first L position is at index 6, so the last is at 6 + 450 - 1 = 455.
    EXPECT_EQ(header[5 + positions], "L 450 (470 -450)");
    // The last band of the last L position: 60 + 11 + (450 + 1) / 10.
    const std::vector<std::string> lastBand = Fields(lines[13]);
    ASSERT_EQ(lastBand.size(), header.size());
    EXPECT_EQ(lastBand[0], "630 Hz");
    EXPECT_EQ(lastBand[5 + positions], "116.1");
}

TEST_F(BASurveyTest, DamagedFileLeavesNoWorkbook)
{
    WriteBAMeasurement(tree.path("whole.vbf"), "Survey,Airborne");
    const std::string bytes = TempTree::read(tree.path("whole.vbf"));
    tree.write("cut/m.vbf", bytes.substr(0, 200));
    for (bool toExcel : {false, true}) {
        EXPECT_EQ(FileConverter().ConvertFile(tree.path("cut/m.vbf"), toExcel), "");
        EXPECT_EQ(App().m_LastResult, "Error 104 connecting file interface: the file " +
                                          tree.path("cut/m.vbf") + " is truncated or damaged");
        // Only the input may remain, so a partly written sheet or workbook from either pass fails
        // here.
        EXPECT_EQ(tree.list("cut"), std::vector<std::string>{"m.vbf"});
    }
}

} // namespace
