// Vex952 files (.sdf): one text workbook per channel through the conversion driver.

#include "powerfixtures.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/conversion_helper.h"
#include "convert/fileconverter.h"
#include "convert/vex952/vex952convert.h"
#include "platform/measreader/measbuilder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

class Vex952ConvertTest : public testing::Test {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

/// A Vex952 file of @p channels channels, each with a PROFILE of three periods, one before the
/// trigger: a third-octave Leq Fast spectrum over 500 Hz to 1 kHz and a C-weighted Max Slow.
measreader::MeasFile Vex952File(int channels)
{
    measreader::MeasFile file;
    file.info.instrumentType = 4;
    file.info.mode = 1;
    for (int number = 1; number <= channels; ++number) {
        measreader::ReportObject &profile =
            file.addChannel(number).bands(2, 27, 30).addObject(6, 3, 1);
        const float offset = 10.0f * static_cast<float>(number - 1);
        std::vector<float> spectrum;
        for (int p = 0; p < 3; ++p) {
            for (int b = 0; b < 4; ++b)
                spectrum.push_back(50.0f + offset + static_cast<float>(p + b));
        }
        profile.banded(CFunction(2, 2, 2), 27, 4, spectrum);
        profile.broadband(CFunction(7, 5, 3), {60.0f + offset, 61.0f + offset, 62.25f + offset});
    }
    return file;
}

// Two channels: the workbooks of channels 1 and 2 hold a sheet per function, with the channel in
// their names; the missing third channel is reported and all four workbooks are listed. The
// file's output choice of Excel is not followed: Vex952 files give text sheets.
TEST_F(Vex952ConvertTest, TwoChannelFileMatchesReference)
{
    Vex952File(2).write(tree.path("hall.sdf"));
    const std::string results = FileConverter().ConvertFile(tree.path("hall.sdf"), true);
    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 4) << results;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(UnescapeListText(list[i][0].GetValue()), tree.path("hall_Ch" + std::to_string(i + 1)));
        EXPECT_EQ(list[i][4].GetValue(), "txt");
        EXPECT_EQ(list[i][5].GetCount(), i < 2 ? 2 : 0);
    }
    EXPECT_EQ(env.prompter().texts(), std::vector<std::string>{"Error 1 setting Ch. No."});
    std::filesystem::remove(tree.path("hall.sdf"));
    ExpectMatchesReference("vex952_text", DescribeOutput(tree, results));
}

// 300 bands of 1/24 octave: the message, then 250 band columns named as the reader names them.
TEST_F(Vex952ConvertTest, WideSpectrumIsCutTo250Bands)
{
    measreader::MeasFile file;
    file.info.instrumentType = 4;
    measreader::ReportObject &global = file.addChannel(1).bands(4, -40, 259).addObject(0);
    global.banded(CFunction(2, 2, 2), -40, 300, std::vector<float>(300, 42.0f));
    file.write(tree.path("wide.sdf"));
    ASSERT_FALSE(FileConverter().ConvertFile(tree.path("wide.sdf"), false).empty());
    EXPECT_EQ(env.prompter().texts().front(),
              "Measurement frequency range to long to\nfit in the spreadsheet. Truncating to\n255 frequencies.");
    const auto cells = ReadSheetCells(tree.path("wide_Ch1_1_LeqFast.txt"));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].size(), 251u);
    EXPECT_EQ(cells[1].size(), 251u);
    EXPECT_EQ(SheetCell(cells, 2, 251), "42.0");
}

// A function of a network that is neither a spectrum nor broadband gets an empty sheet; blanks
// and full stops in the file name stay in the sheet files and become '_' in the workbook path.
TEST_F(Vex952ConvertTest, OtherNetworksAndNamesWithBlanks)
{
    measreader::MeasFile file;
    file.info.instrumentType = 4;
    measreader::ReportObject &global = file.addChannel(1).addObject(0, 2);
    global.broadband(CFunction(3, 0, 5), {1.0f, 2.0f});
    global.broadband(CFunction(16, 0, 2), {3.0f, 4.0f});
    file.write(tree.path("my run.2.sdf"));
    CMultiArray list(FileConverter().ConvertFile(tree.path("my run.2.sdf"), false));
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path("my_run_2_Ch1"));
    EXPECT_EQ(TempTree::read(tree.path("my run.2_Ch1_1_Spl.txt")), "\r\n");
    EXPECT_EQ(ReadSheetCells(tree.path("my run.2_Ch1_2_Leq.txt")),
              (std::vector<std::vector<std::string>>{{"Period", "HA_NET"}, {"0.0", "3.0"}, {"1.0", "4.0"}}));
}

// A damaged file: the reader's reason, no workbooks, no reader kept.
TEST_F(Vex952ConvertTest, DamagedFileWritesNothing)
{
    Vex952File(2).write(tree.path("whole.sdf"));
    const std::string bytes = TempTree::read(tree.path("whole.sdf"));
    tree.write("cut/hall.sdf", bytes.substr(0, bytes.size() - 20));
    EXPECT_EQ(Vex952Convert::Convert(tree.path("cut"), "hall.sdf"), "");
    EXPECT_EQ(App().m_LastResult, "Error 104 connecting file interface: the file " +
                                      tree.path("cut/hall.sdf") + " is truncated or damaged");
    EXPECT_EQ(tree.list("cut"), std::vector<std::string>{"hall.sdf"});
    // A converter lives for one request only, so no reader is kept: the file is closed.
    EXPECT_FALSE(IsOpenInProcess(tree.path("cut/hall.sdf")));
}

} // namespace
