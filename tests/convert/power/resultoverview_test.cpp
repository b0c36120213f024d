// The reverberation, FFT and STIPA overview workbooks: heading rows from the first file, one row
// per file, and the files a layout refuses.

#include "powerfixtures.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversion_helper.h"
#include "convert/converterhelpers.h"
#include "convert/exceldouble.h"
#include "convert/power/powerconvert.h"
#include "platform/measreader/measbuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

class ResultOverviewTest : public testing::Test {
protected:
    void TearDown() override { App().m_Excel.reset(); }

    void AddPath(const std::string &path)
    {
        FILE_ID item;
        item.m_Flags = 0x21;
        item.m_Path = EscapeListText(path);
        files.push_back(item);
    }
    std::vector<std::vector<std::string>> Sheet(const std::string &kind, const std::string &sheet)
    {
        return ReadSheetCells(tree.path(kind + "(Overview)_" + GetDateStamp() + "_" + sheet + ".txt"));
    }

    ConversionEnvironment env;
    TempTree tree;
    FileIdList files;
};

/// A reverberation file of instrument @p type: REVERB with T (and the secondary T) over the
/// third octaves 500 Hz and 630 Hz on each channel of @p channels, @p periods periods (mean,
/// deviation, positions), and a broadband T.
void WriteReverb(const std::string &path, int type, std::vector<int> channels, int periods = 3,
                 bool secondary = true, bool overloaded = false)
{
    measreader::MeasFile file;
    file.info.instrumentType = type;
    file.info.mode = type == 3 ? 2 : 5;
    for (int number : channels) {
        measreader::Channel &channel = file.addChannel(number).bands(2, 27, 28);
        measreader::ReportObject &reverb = channel.addObject(9, periods);
        reverb.info.reverbPars = {-5, -25, -5, -35};
        reverb.info.triggerTime = {2026, 5, 4, 10, 0, 0, 0};
        std::vector<float> t, t2, broadband;
        for (int p = 0; p < periods; ++p) {
            const float base = p == 1 ? 0.05f : 0.8f + 0.1f * static_cast<float>(number);
            t.insert(t.end(), {base, p == 0 && number == 1 ? 0.0f : base + 0.01f});
            t2.insert(t2.end(), {base + 0.2f, base + 0.21f});
            broadband.push_back(base + 0.05f);
        }
        reverb.banded(CFunction(2, 0, 23), 27, 2, t).withStatus(std::vector<uint32_t>(t.size(), 1u));
        if (secondary)
            reverb.banded(CFunction(2, 0, 24), 27, 2, t2);
        reverb.broadband(CFunction(5, 0, 23), broadband);
        reverb.broadband(CFunction(4, 0, 8), std::vector<float>(static_cast<std::size_t>(periods), 0.0f));
        if (overloaded)
            reverb.marker(kMarkerOverload, 0, 0, "Overload");
    }
    file.write(path);
}

// Vex415 files: two-column groups (time, status) for the two bands and the broadband T; a file
// with another period count gets no row, the next file takes the next row.
TEST_F(ResultOverviewTest, ReverberationRowsFollowTheFirstFile)
{
    WriteReverb(tree.path("a.vbf"), 7, {1}, 3, true, true);
    WriteReverb(tree.path("b.vbf"), 7, {1}, 4);
    WriteReverb(tree.path("c.vbf"), 7, {1});
    for (const char *name : {"a.vbf", "b.vbf", "c.vbf"})
        AddPath(tree.path(name));
    CMultiArray result(
        BuildingAcousticsConvert::MakeReverberationOverview(files, tree.root(), WorkBookText, 7));
    ASSERT_EQ(result.GetCount(), 6);
    EXPECT_EQ(result[5].GetCount(), 2); // sheets T20 and T30(2)

    const auto t = Sheet("Reverberation", "T20");
    EXPECT_EQ(t[0], (std::vector<std::string>{"", "T20", "", "Channel: 1"}));
    EXPECT_EQ(t[1], (std::vector<std::string>{"Reverberation time - ", "T20", "", "500 Hz", "", "630 Hz", "",
                                               "T20"}));
    EXPECT_EQ(t[2], (std::vector<std::string>{"", "", "", "T20 (sec)", " Status", "T20 (sec)", " Status"}));
    EXPECT_EQ(t[3], (std::vector<std::string>{"a.vbf", "(2026/5/4 10:0:0.0)", "OVL", "0.90", "@", "N/A", "@",
                                               "0.95", " "}));
    EXPECT_EQ(SheetCell(t, 5, 1), "c.vbf");
    EXPECT_EQ(SheetCell(t, 5, 3), "");
    EXPECT_EQ(t.size(), 5u);
    const auto t2 = Sheet("Reverberation", "T30(2)");
    EXPECT_EQ(SheetCell(t2, 2, 1), "Reverberation time - ");
    EXPECT_EQ(SheetCell(t2, 4, 4), "1.10");
}

// Vex423 files: three-column groups (mean, deviation, status); the second channel's block starts
// 3 x (bands + 2) columns after the first.
TEST_F(ResultOverviewTest, Vex423ChannelsSideBySide)
{
    tree.mkdir("p");
    WriteReverb(tree.path("p/VEX-423.VPF"), 3, {1, 2});
    AddPath(tree.path("p"));
    BuildingAcousticsConvert::MakeReverberationOverview(files, tree.root(), WorkBookText, 3);
    const auto t = Sheet("Reverberation", "T20");
    EXPECT_EQ(SheetCell(t, 1, 4), "Channel: 1");
    EXPECT_EQ(SheetCell(t, 1, 16), "Channel: 2");
    EXPECT_EQ(SheetCell(t, 2, 1), "Primary reverberation time - ");
    EXPECT_EQ(SheetCell(t, 2, 10), "T20");
    EXPECT_EQ(SheetCell(t, 3, 4), "T20 mean (sec)");
    EXPECT_EQ(SheetCell(t, 3, 5), "T20 stdev (sec)");
    EXPECT_EQ(SheetCell(t, 3, 6), "Status");
    EXPECT_EQ(SheetCell(t, 3, 16), "T20 mean (sec)");
    EXPECT_EQ(SheetCell(t, 4, 1), "p");
    EXPECT_EQ(SheetCell(t, 4, 4), "0.90");
    EXPECT_EQ(SheetCell(t, 4, 5), "0.05");
    EXPECT_EQ(SheetCell(t, 4, 16), "1.00");
    EXPECT_EQ(SheetCell(t, 4, 22), "1.05"); // channel 2's broadband T
    EXPECT_EQ(SheetCell(Sheet("Reverberation", "T30(2)"), 2, 1), "Secondary reverberation time - ");
}

// A first file with only the primary T makes one sheet; later rows of the secondary T go
// nowhere.
TEST_F(ResultOverviewTest, FirstFileDecidesTheSheets)
{
    WriteReverb(tree.path("a.vbf"), 12, {1}, 3, false);
    WriteReverb(tree.path("b.vbf"), 12, {1});
    AddPath(tree.path("a.vbf"));
    AddPath(tree.path("b.vbf"));
    CMultiArray result(
        BuildingAcousticsConvert::MakeReverberationOverview(files, tree.root(), WorkBookText, 12));
    ASSERT_EQ(result.GetCount(), 6);
    EXPECT_EQ(result[5].GetCount(), 1);
    EXPECT_EQ(SheetCell(Sheet("Reverberation", "T20"), 5, 1), "b.vbf");
}

// The first file's 400 lines head the columns; an Excel older than 12.0 takes 250 of them.
TEST_F(ResultOverviewTest, FFTLinesAndTheOldSpreadsheetLimit)
{
    WriteFFTMeasurement(tree.path("a.vbf"), 400, true);
    WriteFFTMeasurement(tree.path("b.vbf"), 4);
    AddPath(tree.path("a.vbf"));
    AddPath(tree.path("b.vbf"));
    ASSERT_FALSE(PowerConvert::MakeFFTOverview(files, tree.root(), WorkBookText, 10).empty());
    const auto cells = Sheet("FFT", "Summary");
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(SheetCell(cells, 1, 1), "FFT");
    EXPECT_EQ(SheetCell(cells, 2, 5), "0.00 Hz");
    EXPECT_EQ(cells[1].size(), 404u);
    EXPECT_EQ(cells[2].size(), 404u);
    EXPECT_EQ(SheetCell(cells, 3, 2), "(2026/3/2 14:5:9.250)");
    EXPECT_EQ(SheetCell(cells, 3, 3), "OVL");
    EXPECT_EQ(SheetCell(cells, 3, 404), "59.9");
    EXPECT_EQ(cells[3], (std::vector<std::string>{"b.vbf", "(2026/3/2 14:5:9.250)", "", "", "20.0", "20.1",
                                                   "20.2", "20.3"}));

    auto app = std::make_shared<RecordingApplication>("11.0");
    App().m_Excel = app;
    ASSERT_FALSE(PowerConvert::MakeFFTOverview(files, tree.root(), WorkBookExcel, 10).empty());
    std::istringstream summary(app->record->imported.at("Summary"));
    std::string heading;
    std::getline(summary, heading); // "FFT"
    std::getline(summary, heading);
    // Lines 0 to 249 are written; the workbook folds what lies beyond its column 250 into it.
    EXPECT_EQ(std::count(heading.begin(), heading.end(), ';'), 249);
    EXPECT_TRUE(heading.ends_with("3112.50 Hz\"\r")) << heading.substr(heading.size() - 40);
    EXPECT_EQ(heading.find("3125.00 Hz"), std::string::npos);
}

// With and without background noise: the corrected values and the noise levels stay empty in
// the row of a file without noise; the CIS is rated with the STI words.
TEST_F(ResultOverviewTest, STIPARows)
{
    WriteSTIPAMeasurement(tree.path("a.vbf"), true, 0.62f);
    WriteSTIPAMeasurement(tree.path("b.vbf"), false, 0.45f, 1.25f);
    AddPath(tree.path("a.vbf"));
    AddPath(tree.path("b.vbf"));
    ASSERT_FALSE(PowerConvert::MakeSTIPAOverview(files, tree.root(), WorkBookText, 7).empty());
    const auto cells = Sheet("STIPA", "STIPA");
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], (std::vector<std::string>{"", "", "", "Overload", "Status", "STI", "Assesment",
                                                   "STI(NCorr)", "CIS", "Assesment", "CIS(NCorr)",
                                                   "Speech Level(A)", "Speech Ls(dB)", "", "", "", "", "", "",
                                                   "B.G.Noise Ln(dB)", "", "", "", "", "", "", "Mod. 1 Hz",
                                                   "Mod. 5 Hz", "Mod. 0.63 Hz", "Mod. 3.15 Hz", "Mod. 2 Hz",
                                                   "Mod. 10 Hz", "Mod. 1.25 Hz", "Mod. 6.3 Hz", "Mod. 0.8 Hz",
                                                   "Mod. 4 Hz", "Mod. 2.5 Hz", "Mod. 12.5 Hz"}));
    EXPECT_EQ(SheetCell(cells, 2, 13), "125Hz");
    EXPECT_EQ(SheetCell(cells, 2, 26), "8.0kHz");
    EXPECT_EQ(cells[2], (std::vector<std::string>{
                            "a.vbf", "(2026/6/4 9:15:0.0)", "", "", "", "0.62", "Good", "0.57", "0.82",
                            "Excellent", "0.77", "74.6", "68.0", "70.5", "72.1", "70.0", "66.3", "60.2", "54.8",
                            "52.0", "50.0", "48.0", "46.0", "44.0", "42.0", "40.0", "0.80", "0.78", "0.76", "0.74",
                            "0.72", "0.70", "0.68", "0.66", "0.64", "0.62", "0.60", "0.90"}));
    EXPECT_EQ(SheetCell(cells, 4, 5), "?");
    EXPECT_EQ(SheetCell(cells, 4, 6), "0.45");
    EXPECT_EQ(SheetCell(cells, 4, 7), "Poor");
    EXPECT_EQ(SheetCell(cells, 4, 10), "Good"); // CIS 0.65
    for (int column : {8, 11, 20, 26})
        EXPECT_EQ(SheetCell(cells, 4, column), "") << column;
    EXPECT_EQ(SheetCell(cells, 4, 38), "1.25");
}

// A file that cannot be opened is named and left out: the rows of the others are saved.
TEST_F(ResultOverviewTest, UnreadableFileIsLeftOutAndTheOthersAreSaved)
{
    WriteSTIPAMeasurement(tree.path("a.vbf"), true);
    tree.write("bad.vbf", "not a measurement");
    WriteSTIPAMeasurement(tree.path("c.vbf"), true);
    for (const char *name : {"a.vbf", "bad.vbf", "c.vbf"})
        AddPath(tree.path(name));
    ASSERT_FALSE(PowerConvert::MakeSTIPAOverview(files, tree.root(), WorkBookText, 7).empty());
    const auto cells = Sheet("STIPA", "STIPA");
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(SheetCell(cells, 3, 1), "a.vbf");
    EXPECT_EQ(SheetCell(cells, 4, 1), "c.vbf");
}

} // namespace
