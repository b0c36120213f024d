// Sound-power, FFT and STIPA conversions through the conversion driver: the sheets against
// reference files and cell by cell, the STI rating, and hostile files.

#include "powerfixtures.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/conversion_helper.h"
#include "convert/conversionrequest.h"
#include "convert/fileconverter.h"
#include "convert/power/powerconvert.h"
#include "platform/measreader/measbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

class ResultConvertTest : public testing::Test {
protected:
    /// Converts @p name of the tree and returns the one workbook's path without extension.
    std::string ConvertOne(const std::string &name, bool toExcel)
    {
        const std::string results = FileConverter().ConvertFile(tree.path(name), toExcel);
        CMultiArray list(results);
        EXPECT_EQ(list.GetCount(), 1) << results;
        return list.GetCount() == 1 ? UnescapeListText(list[0][0].GetValue()) : std::string();
    }
    std::vector<std::vector<std::string>> Sheet(const std::string &file)
    {
        return ReadSheetCells(tree.path(file));
    }

    ConversionEnvironment env;
    TempTree tree;
};

// An overloaded, background-corrected sound-power file: the Setup rows with the surface, the
// overload row before the 40 positions, and the summary with integers, "m²" and "0.00" for LwA.
TEST_F(ResultConvertTest, SoundPowerToTextSheetsMatchesReference)
{
    WritePowerMeasurement(tree.path("pump.vbf"), true, true);
    const std::string results = FileConverter().ConvertFile(tree.path("pump.vbf"), false);
    EXPECT_TRUE(env.prompter().shown().empty());
    ExpectMatchesReference("power_text", DescribeOutput(tree, results));
}

// Without overload the position header is on row 3; without background correction the
// background level and K2 are missing values.
TEST_F(ResultConvertTest, SoundPowerWithoutBackgroundCorrection)
{
    WritePowerMeasurement(tree.path("pump.vbf"), false);
    EXPECT_EQ(ConvertOne("pump.vbf", false), tree.path("Plant_Pump_3_Power"));
    const auto cells = Sheet("Plant_Pump 3_Power_Power.txt");
    EXPECT_EQ(SheetCell(cells, 1, 1), "Power");
    EXPECT_EQ(SheetCell(cells, 3, 1), "Pos");
    EXPECT_EQ(SheetCell(cells, 4, 1), "1.0");
    EXPECT_EQ(SheetCell(cells, 4, 2), "70.1");
    EXPECT_EQ(SheetCell(cells, 4, 5), "-");
    EXPECT_EQ(SheetCell(cells, 43, 1), "40.0");
    EXPECT_EQ(SheetCell(cells, 43, 2), "74.0");
    EXPECT_EQ(SheetCell(cells, 44, 1), "Surface");
    EXPECT_EQ(SheetCell(cells, 44, 2), "10");
    EXPECT_EQ(SheetCell(cells, 48, 1), "BGN");
    EXPECT_EQ(SheetCell(cells, 48, 2), "-");
    EXPECT_EQ(SheetCell(cells, 49, 2), "0.0"); // K1
    EXPECT_EQ(SheetCell(cells, 50, 2), "-");   // K2
    EXPECT_EQ(SheetCell(cells, 51, 2), "1");   // Imp
    EXPECT_EQ(SheetCell(cells, 53, 1), "LwA");
    EXPECT_EQ(SheetCell(cells, 53, 2), "91.38");
    EXPECT_EQ(cells.size(), 53u);
}

// Excel output: the Setup sheet has no delimiter row, every cell reads back typed.
TEST_F(ResultConvertTest, SoundPowerToWorkbookReadsBack)
{
    WritePowerMeasurement(tree.path("pump.vbf"), true);
    const std::string path = ConvertOne("pump.vbf", true) + ".xlsx";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    ExpectMatchesReference("power_xlsx", DumpWorkbook(path));
}

// The user's Decimals setting replaces every sheet's own decimals.
TEST_F(ResultConvertTest, DecimalsSettingReplacesSheetDecimals)
{
    App().Decimals = "3";
    WritePowerMeasurement(tree.path("pump.vbf"), true);
    ConvertOne("pump.vbf", false);
    const auto cells = Sheet("Plant_Pump 3_Power_Power.txt");
    EXPECT_EQ(SheetCell(cells, 4, 2), "70.100");
    EXPECT_EQ(SheetCell(cells, 44, 2), "10");
    EXPECT_EQ(SheetCell(cells, 53, 2), "91.375");
}

// A report converted before does not put its name into the next workbook's name.
TEST_F(ResultConvertTest, EarlierReportNameStaysOut)
{
    WritePowerMeasurement(tree.path("pump.vbf"), true);
    WriteLevelMeasurement(tree.mkdir("earlier") + "/site.vbf");
    ASSERT_NE(ConvertReport(tree.path("earlier"), "site.vbf"), "");
    CMultiArray result(ConvertOpened(
        tree.root() + "/", "pump.vbf", WorkBookText, OpenMessages::WithCode,
        [](const ConversionRequest &request) { return PowerConvert(request).ConvertPower(17); }));
    EXPECT_EQ(UnescapeListText(result[0].GetValue()), tree.path("Plant_Pump_3_Power"));
    EXPECT_FALSE(IsOpenInProcess(tree.path("pump.vbf")));
}

// A ':' in the measurement name stays a '.' in the sheet files and becomes '_' in the workbook.
TEST_F(ResultConvertTest, NameWithColonKeepsAFullStopInSheetFiles)
{
    measreader::MeasFile file;
    file.info.instrumentType = 12;
    file.info.mode = 8;
    file.info.names = {"A:B", "", ""};
    file.addChannel(1).addObject(13);
    file.write(tree.path("colon.vbf"));
    EXPECT_EQ(ConvertOne("colon.vbf", false), tree.path("A_B_FFT"));
    EXPECT_TRUE(std::filesystem::is_regular_file(tree.path("A.B_FFT_FFT.txt")));
}

// Four hundred lines: one row each with the line's frequency, then an empty row and "OVL".
TEST_F(ResultConvertTest, FFTWithManyLines)
{
    WriteFFTMeasurement(tree.path("fan.vbf"), 400, true);
    EXPECT_EQ(ConvertOne("fan.vbf", false), tree.path("Fan_Shaft_FFT"));
    const auto setup = Sheet("Fan_Shaft_FFT_Setup.txt");
    EXPECT_EQ(SheetCell(setup, 5, 2), "FFT");
    EXPECT_EQ(SheetCell(setup, 6, 1), "Trig time");
    EXPECT_EQ(SheetCell(setup, 6, 2), "(2026/3/2 14:5:9.250)");
    EXPECT_EQ(SheetCell(setup, 7, 2), "16");
    const auto cells = Sheet("Fan_Shaft_FFT_FFT.txt");
    ASSERT_EQ(cells.size(), 403u);
    EXPECT_EQ(SheetCell(cells, 1, 1), "FFT");
    EXPECT_EQ(SheetCell(cells, 2, 1), "0.00 Hz");
    EXPECT_EQ(SheetCell(cells, 2, 2), "20.0");
    EXPECT_EQ(SheetCell(cells, 401, 1), "4987.50 Hz");
    EXPECT_EQ(SheetCell(cells, 401, 2), "59.9");
    EXPECT_EQ(SheetCell(cells, 402, 1), "");
    EXPECT_EQ(SheetCell(cells, 403, 1), "OVL");
}

TEST_F(ResultConvertTest, FFTWithoutLines)
{
    WriteFFTMeasurement(tree.path("fan.vbf"), 0, true);
    ConvertOne("fan.vbf", false);
    const auto cells = Sheet("Fan_Shaft_FFT_FFT.txt");
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(SheetCell(cells, 1, 1), "FFT");
    EXPECT_EQ(SheetCell(cells, 2, 1), "");
    EXPECT_EQ(SheetCell(cells, 3, 1), "OVL");
}

// With background noise: the noise column, "NCorr", the corrected STI with its rating and the
// corrected CIS.
TEST_F(ResultConvertTest, STIPAWithNoiseMatchesReference)
{
    WriteSTIPAMeasurement(tree.path("platform.vbf"), true);
    const std::string results = FileConverter().ConvertFile(tree.path("platform.vbf"), false);
    ExpectMatchesReference("stipa_text", DescribeOutput(tree, results));
}

TEST_F(ResultConvertTest, STIPAWithoutNoise)
{
    WriteSTIPAMeasurement(tree.path("platform.vbf"), false, 0.62f, 1.2f);
    EXPECT_EQ(ConvertOne("platform.vbf", false), tree.path("Station_Platform_1_STIPA"));
    const auto cells = Sheet("Station_Platform 1_STIPA_STIPA.txt");
    ASSERT_EQ(cells.size(), 35u);
    EXPECT_EQ(cells[1].size(), 4u); // no "B.G.Noise Ln(dB)"
    EXPECT_EQ(SheetCell(cells, 3, 1), "125Hz");
    EXPECT_EQ(SheetCell(cells, 3, 4), "68.0");
    EXPECT_EQ(cells[2].size(), 4u); // no Ln
    EXPECT_EQ(SheetCell(cells, 4, 1), "");
    EXPECT_EQ(SheetCell(cells, 5, 1), "250Hz");
    EXPECT_EQ(SheetCell(cells, 6, 2), "1 Hz");
    EXPECT_EQ(SheetCell(cells, 6, 3), "0.80");
    EXPECT_EQ(SheetCell(cells, 27, 2), "12.5 Hz");
    EXPECT_EQ(SheetCell(cells, 27, 3), "1.20");
    EXPECT_EQ(SheetCell(cells, 29, 1), "A");
    EXPECT_EQ(SheetCell(cells, 29, 3), "74.6");
    EXPECT_EQ(cells[30], std::vector<std::string>{""}); // no "NCorr"
    // An index of exactly 1.2 marks STI and CIS questionable.
    EXPECT_EQ(cells[31], (std::vector<std::string>{"STI", "", "0.62", "?"}));
    EXPECT_EQ(cells[32], (std::vector<std::string>{"", "", "Good"}));
    EXPECT_EQ(cells[34], (std::vector<std::string>{"CIS", "", "0.82", "?"}));
}

TEST_F(ResultConvertTest, STIPAToWorkbookReadsBack)
{
    WriteSTIPAMeasurement(tree.path("platform.vbf"), true);
    const std::string path = ConvertOne("platform.vbf", true) + ".xlsx";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    ExpectMatchesReference("stipa_xlsx", DumpWorkbook(path));
}

// Each threshold rates from its value on; STI values come as floats, so a float 0.45 lies just
// below the threshold and a float 0.6 just above it.
TEST(STIRating, EveryThreshold)
{
    const struct {
        double value;
        const char *word;
    } cases[] = {
        {1.0, "Excellent"},   {0.75, "Excellent"},  {0.7499, "Good"},         {0.6, "Good"},
        {0.5999, "Fair"},     {0.45, "Fair"},       {0.4499, "Poor"},         {0.3, "Poor"},
        {0.2999, "Bad"},      {0.0, "Bad"},         {double(0.75f), "Excellent"}, {double(0.6f), "Good"},
        {double(0.45f), "Poor"}, {double(0.3f), "Poor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GetSTIRating(c.value), c.word);
    }
}

struct HostileCase {
    const char *name;
    const char *file;
    std::function<void(const TempTree &, const std::string &)> make;
    const char *message; ///< the message before the file's name and "is truncated or damaged"
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

class HostileResultFileTest : public ResultConvertTest, public testing::WithParamInterface<HostileCase> {};

auto Truncated(void (*write)(const std::string &))
{
    return [write](const TempTree &tree, const std::string &file) {
        write(tree.path("whole.tmp"));
        const std::string bytes = TempTree::read(tree.path("whole.tmp"));
        std::filesystem::remove(tree.path("whole.tmp"));
        tree.write(file, bytes.substr(0, bytes.size() * 2 / 3));
    };
}

// A truncated or damaged file shows the reader's reason and leaves no sheet or workbook behind,
// for text and for Excel output.
TEST_P(HostileResultFileTest, ShowsReasonAndWritesNothing)
{
    const HostileCase &c = GetParam();
    c.make(tree, c.file);
    for (bool toExcel : {false, true}) {
        SCOPED_TRACE(toExcel);
        EXPECT_EQ(FileConverter().ConvertFile(tree.path(c.file), toExcel), "");
        EXPECT_EQ(App().m_LastResult,
                  std::string(c.message) + ": the file " + tree.path(c.file) + " is truncated or damaged");
        EXPECT_EQ(App().WaitCursorDepth(), 0);
        EXPECT_EQ(tree.list(), std::vector<std::string>{c.file});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileResultFileTest,
    testing::Values(
        HostileCase{"TruncatedPower", "p.vbf",
                    Truncated([](const std::string &path) { WritePowerMeasurement(path, true); }),
                    "Error 104 connecting file interface"},
        HostileCase{"TruncatedFFT", "f.vbf",
                    Truncated([](const std::string &path) { WriteFFTMeasurement(path, 300); }),
                    "Error 104 connecting file interface"},
        HostileCase{"TruncatedSTIPA", "s.vbf",
                    Truncated([](const std::string &path) { WriteSTIPAMeasurement(path, true); }),
                    "Error 104 connecting file interface"}),
    [](const testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

// Records of the wrong size load nothing: the rows that depend on them are left out, and
// nothing of another load fills them.
TEST_F(ResultConvertTest, RecordsOfTheWrongSizeLeaveTheirRowsOut)
{
    measreader::MeasFile file;
    file.info.instrumentType = 11;
    file.info.mode = 2;
    measreader::ReportObject &object = file.addChannel(1).addObject(17);
    object.record(CFunction(5, 0, 56), 300, std::vector<float>(300, 50.0f)); // more than the buffer
    object.record(CFunction(1, 0, 56), 4, {measreader::intBits(3), 12.0f, 0.1f, 0.2f});
    file.write(tree.path("odd.vbf"));
    ConvertOne("odd.vbf", false);
    const auto cells = Sheet("_Power_Power.txt");
    EXPECT_EQ(SheetCell(cells, 3, 1), "Surface");
    EXPECT_EQ(SheetCell(cells, 3, 2), "3");
    EXPECT_EQ(SheetCell(cells, 5, 1), "LAeq");
    EXPECT_EQ(SheetCell(cells, 5, 2), "-");
    EXPECT_EQ(SheetCell(cells, 12, 2), "-"); // LwA

    measreader::MeasFile stipa;
    stipa.info.instrumentType = 11;
    stipa.info.mode = 7;
    stipa.addChannel(1).bands(1, 7, 13).addObject(18).record(CFunction(5, 0, 57), 40,
                                                                std::vector<float>(40, 0.5f));
    stipa.write(tree.path("odd2.vbf"));
    ConvertOne("odd2.vbf", false);
    EXPECT_EQ(Sheet("_STIPA_STIPA.txt"), (std::vector<std::vector<std::string>>{{"STIPA"}}));
}

} // namespace
