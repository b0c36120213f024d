/*
 * Checks the conversion of level measurements to text sheets, from small helpers up to whole
 * reports. Most conversion tests write a measurement into a temporary folder, convert it there and
 * read the sheets back line by line. Long measurements are checked around the places where one
 * block of periods ends and the next begins, since a slip there would shift or repeat rows. Other
 * tests check that the measurement file is closed again, both after a normal request and after an
 * exception.
 */
#include "convert/vex421/levelreportconvert.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "conversion_helper.h"
#include "convert/converterhelpers.h"
#include "platform/measreader/measbuilder.h"
#include "support/scopedprompter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

// The test framework builds a new fixture for each test, so files written into the tree by one
// test are not seen by the next.
class Vex421ConvertTest : public testing::Test {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

// Line @p line (0-based) of a text sheet, without its line end.
std::string LineOf(const std::string &sheet, int line)
{
    // The loop condition does the reading, hence the empty body. Asking for the line just past a
    // sheet that ends with a line end gives an empty text, because getline clears its target
    // before it fails; the tests use this to show that no further row follows.
    std::istringstream in(sheet);
    std::string text;
    for (int i = 0; i <= line && std::getline(in, text); ++i) {
    }
    // getline removes the "\n" alone, so the "\r" of a Windows line end is still there and would
    // break the ends_with checks.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

TEST_F(Vex421ConvertTest, HelpersOrderAndNumberFunctions)
{
    std::vector<CFunction> functions{CFunction(7, 2, 20), CFunction(2, 2, 20), CFunction(10, 2, 20),
                                     CFunction(5, 2, 20)};
    // position is both where the next function found goes and the count of those placed so far.
    // Functions 5, 7 and 10 come to the front in the order of the calls, and the missing 9 leaves
    // position unchanged, so it ends at 3.
    int position = 0;
    MoveFunction(functions, 5, position);
    MoveFunction(functions, 7, position);
    MoveFunction(functions, 9, position); // none: nothing moves
    MoveFunction(functions, 10, position);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(functions, (std::vector<CFunction>{CFunction(5, 2, 20), CFunction(7, 2, 20),
                                                 CFunction(10, 2, 20), CFunction(2, 2, 20)}));

    // The result is the index in the list: a new function is appended, and an equal one returns
    // its existing index. Equality covers more than the first number, as (5, 0, 2) and (5, 2, 3)
    // get separate entries.
    std::vector<CFunction> numbered;
    EXPECT_EQ(AddUniqueFunction(numbered, CFunction(5, 0, 2)), 0);
    EXPECT_EQ(AddUniqueFunction(numbered, CFunction(5, 2, 3)), 1);
    EXPECT_EQ(AddUniqueFunction(numbered, CFunction(5, 0, 2)), 0);
    EXPECT_EQ(FindFunction(numbered, CFunction(7, 0, 2)), -1);

    // The setting is free text. Leading blanks and a sign are accepted, reading stops at the first
    // character that does not fit, and text without a leading number counts as 0, so "+7.5" gives
    // 7.
    for (auto [text, expected] : std::vector<std::pair<std::string, int>>{
             {"default", 0}, {"  3", 3}, {"-2x", -2}, {"", 0}, {"+7.5", 7}}) {
        App().Decimals = text;
        EXPECT_EQ(GetDecimalsSetting(), expected) << text;
    }
    EXPECT_EQ(GetDateStamp().size(), 6u);
}

TEST_F(Vex421ConvertTest, ObjectListEndsAtMarkOrAfterLastEntry)
{
    // The array may be full and then has no end mark, so the size must bound the search. Types
    // repeat after 17 entries to show that a repeated type does not end the list; a type of -1
    // does, and the entries behind it are ignored even though they are filled.
    FIP_A_OBJ_T entries[kMaxReportObjects];
    for (int i = 0; i < kMaxReportObjects; ++i)
        entries[i] = FIP_A_OBJ_T{i % 17, 1};
    EXPECT_EQ(ReportObjectEntries(entries, kMaxReportObjects).size(), 21u);
    entries[2].m_Type = -1;
    EXPECT_EQ(ReportObjectEntries(entries, kMaxReportObjects).size(), 2u);
    entries[0].m_Type = -1;
    EXPECT_TRUE(ReportObjectEntries(entries, kMaxReportObjects).empty());
}

// An exception that leaves a request (here from the message box) still deletes the reader and
// ends the wait cursor.
TEST_F(Vex421ConvertTest, ExceptionLeavesNothingOpen)
{
    class ThrowingPrompter : public ui::Prompter {
    public:
        ui::Answer show(const ui::Message &) override { throw std::runtime_error("box"); }
    };
    // Held in an optional so that the throwing prompter can be removed before the checks that
    // follow, instead of staying until the end of the test.
    std::optional<vexhaul::test::ScopedPrompterOf<ThrowingPrompter>> throwing(std::in_place);
    tree.write("bad.vbf", "not a measurement");
    EXPECT_THROW(ConvertReport(tree.root(), "bad.vbf"), std::runtime_error);
    throwing.reset();
    EXPECT_FALSE(IsOpenInProcess(tree.path("bad.vbf")));
    EXPECT_EQ(App().WaitCursorDepth(), 0);
}

TEST_F(Vex421ConvertTest, NumberedObjectsAreNamedFromOne)
{
    measreader::MeasFile file;
    file.info.names = {"N", "", ""};
    measreader::Channel &channel = file.addChannel(1);
    for (int i = 0; i < 3; ++i)
        channel.addObject(7).broadband(CFunction(5, 0, 2), {50.0f + i});
    file.write(tree.path("events.vbf"));

    {
        std::optional<ConversionRequest> request =
            OpenConversionRequest(tree.root() + "/", "events.vbf", WorkBookText);
        ASSERT_TRUE(request.has_value());
        ASSERT_TRUE(IsOpenInProcess(tree.path("events.vbf")));
        LevelReportConvert run(*request);
        // The object index counts from 0 while the name counts from 1: index 2 is the third
        // object, named EVENT3, and its level is 50 + 2 = 52.0.
        const std::vector<std::string> results = run.Convert(7, 2, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(UnescapeListText(CMultiArray(results[0])[0].GetValue()), tree.path("N_EVENT3"));
        EXPECT_EQ(run.ReportName(), "EVENT3");
    }
    // Read after the inner scope has ended. The run refers to the request and is destroyed before
    // it, and the end of the request closes the measurement, which the last check confirms.
    const std::string sheet = TempTree::read(tree.path("N_EVENT3_LAeq.txt"));
    EXPECT_TRUE(LineOf(sheet, 9).starts_with("0;(") && LineOf(sheet, 9).ends_with(";;52.0")) << sheet;
    EXPECT_FALSE(IsOpenInProcess(tree.path("events.vbf")));
}

// The summary reads 1000 periods at a time; the last block holds only the periods that exist.
TEST_F(Vex421ConvertTest, SummaryBlocksCoverEveryPeriod)
{
    WriteLongLevelMeasurement(tree.path("long.vbf"), 2500, 2);
    CMultiArray results(ConvertReport(tree.root(), "long.vbf"));
    ASSERT_EQ(results.GetCount(), 1);
    const std::string summary = TempTree::read(tree.path("Long_Run_GLOBAL_Summary.txt"));
    // Four sheet lines, an empty line, the caption rows: period p is line 3 + 4 + 3 + p.
    const int first = 10;
    // Levels rise by 0.001 dB per period, so periods 999 and 1000 both round to 41.0, with the
    // second function 1 dB higher. Period 2499 has 42.499 and shows 42.5; it lies in the third
    // block, which holds just 500 periods.
    EXPECT_EQ(LineOf(summary, first + 999).substr(0, 4), "999;");
    EXPECT_TRUE(LineOf(summary, first + 999).ends_with(";;;41.0;42.0")) << LineOf(summary, first + 999);
    EXPECT_TRUE(LineOf(summary, first + 1000).ends_with(";;;41.0;42.0")) << LineOf(summary, first + 1000);
    EXPECT_TRUE(LineOf(summary, first + 2499).ends_with(";;;42.5;43.5")) << LineOf(summary, first + 2499);
    EXPECT_EQ(LineOf(summary, first + 2500), "");
}

// A function sheet reads its values a block of periods at a time; every period keeps its own
// value and time across the blocks.
TEST_F(Vex421ConvertTest, FunctionSheetBlocksCoverEveryPeriod)
{
    const int periods = 9000;
    WriteLongLevelMeasurement(tree.path("long.vbf"), periods, 1);
    CMultiArray results(ConvertReport(tree.root(), "long.vbf"));
    ASSERT_EQ(results.GetCount(), 1);
    std::string sheet;
    // The function sheet is found by leaving out the setup and summary sheets, so the test does
    // not depend on its exact name.
    for (const std::string &name : tree.list()) {
        if (name.ends_with(".txt") && name.find("_Setup") == std::string::npos &&
            name.find("_Summary") == std::string::npos)
            sheet = TempTree::read(tree.path(name));
    }
    ASSERT_FALSE(sheet.empty());
    // Eight rows before the periods (the caption row is the ninth); period p is line 9 + p.
    for (int p : {0, 4095, 4096, 4097, 8191, 8192, periods - 1}) {
        // The expected level is computed in float, as the stored values are, and widened just for
        // printing, so that both sides round the same number. Period 4096 gives 44.096, shown as
        // 44.1, at 01:08:16.
        char value[32];
        const auto end = std::to_chars(value, value + sizeof value,
                                       static_cast<double>(40.0f + 0.001f * static_cast<float>(p)),
                                       std::chars_format::fixed, 1)
                             .ptr;
        char time[64];
        std::snprintf(time, sizeof time, "(2026-03-14 %02d:%02d:%02d.000)", p / 3600, p / 60 % 60, p % 60);
        EXPECT_EQ(LineOf(sheet, 9 + p), std::to_string(p) + ";" + time + ";;" + std::string(value, end));
    }
    EXPECT_EQ(LineOf(sheet, 9 + periods), "");
}

// A level distribution (or overload function) takes one empty column in the summary whatever its
// bands, so a function after a banded distribution keeps its place before the column limit.
TEST_F(Vex421ConvertTest, SummaryGivesBandedDistributionOneEmptyColumn)
{
    measreader::MeasFile file;
    file.info.names = {"Dist", "", ""};
    const int bands = 120;
    measreader::ReportObject &global = file.addChannel(1).bands(2, 1, bands).addObject(0);
    global.info.distributionClasses = 2;
    global.info.distributionFirstClass = 40.0f;
    global.info.distributionClassWidth = 10.0f;
    global.broadband(CFunction(5, 0, 2), {55.5f});
    global.distribution(CFunction(2, 2, 20), 2, std::vector<float>(1 + 2 * bands, 1.0f), 1, bands);
    global.broadband(CFunction(7, 0, 2), {61.0f});
    file.write(tree.path("dist.vbf"));

    CMultiArray results(ConvertReport(tree.root(), "dist.vbf"));
    ASSERT_EQ(results.GetCount(), 2);
    const std::string summary = TempTree::read(tree.path("Dist_GLOBAL_Summary.txt"));
    // The bound is needed because LineOf returns empty texts past the end, so a summary without
    // the caption would otherwise keep the loop running forever.
    int header = 0;
    while (!LineOf(summary, header).starts_with("Period:") && header < 20)
        ++header;
    // The empty caption between LAeq and LCeq is the single column of the distribution. Had it
    // taken one column for each of its 120 bands, LCeq would stand far to the right or fall beyond
    // the limit.
    EXPECT_EQ(LineOf(summary, header), "Period:;Time:;Duration:;;;LAeq;;LCeq") << summary;
    EXPECT_TRUE(LineOf(summary, header + 3).ends_with(";;;55.5;;61.0")) << summary;
}

} // namespace
