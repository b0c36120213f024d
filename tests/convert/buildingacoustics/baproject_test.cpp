#include "bafixtures.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversion_helper.h"
#include "convert/conversionrequest.h"
#include "convert/fileconverter.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/projectfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

class BAProjectTest : public testing::Test {
protected:
    ~BAProjectTest() override { App().OptionKalder = false; }

    ConversionEnvironment env;
    TempTree tree;
};

/// The whole project of @p folder as one workbook (ConvertBuildingAcoustics), from a request of
/// its own that shows the plain open message.
std::string ConvertProject(const std::string &folder)
{
    return ConvertOpened(folder, kProjectFileName, WorkBookText, OpenMessages::Plain,
                         [](const ConversionRequest &request) {
                             return BuildingAcousticsConvert(request).ConvertBuildingAcoustics();
                         });
}

/// One item of the project of @p folder (ConvertBAObject), from a request of its own.
std::string ConvertProjectItem(const std::string &folder, int type, int mode, int channel)
{
    return ConvertOpened(folder, kProjectFileName, WorkBookText, OpenMessages::WithCode,
                         [&](const ConversionRequest &request) {
                             return BuildingAcousticsConvert(request).ConvertBAObject(type, mode, channel);
                         });
}

/// Line @p line (0-based) of a text file, without its line end.
std::string LineOfSheet(const std::string &path, int line)
{
    std::istringstream in(TempTree::read(path));
    std::string text;
    for (int i = 0; i <= line && std::getline(in, text); ++i) {
    }
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

/// The sheet file names of a ConversionResult text, without their folder.
std::vector<std::string> SheetNames(const std::string &result)
{
    CMultiArray parsed(result);
    std::vector<std::string> names;
    CMultiArray sheets = parsed[5];
    for (int i = 0; i < sheets.GetCount(); ++i)
        names.push_back(std::filesystem::path(UnescapeListText(sheets[i].GetValue())).filename().string());
    return names;
}

// The whole project: Setup, Correction, then per channel the sheets of its objects; the saved
// name keeps the suffix's blank but not the base name's blank and full stop.
TEST_F(BAProjectTest, ProjectToTextSheetsMatchesReference)
{
    WriteBAProject(tree, "prj");
    const std::string results = FileConverter().ConvertFile(tree.path("prj/VEX-423.VPF"), false);
    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 1) << results;
    EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path("prj/P_1_2_B_423"));
    EXPECT_EQ(SheetNames(list[0].ToString()),
              (std::vector<std::string>{"P 1.2_B_Setup.txt", "P 1.2_B_Correction.txt",
                                        "P 1.2_B_Sending room(Leq).txt", "P 1.2_B_Sending room(LF(max)).txt",
                                        "P 1.2_B_Rating.txt", "P 1.2_B_Receiving room(Leq).txt",
                                        "P 1.2_B_Receiving room(LF(max)).txt", "P 1.2_B_Reverberation.txt",
                                        "P 1.2_B_BGN.txt"}));
    EXPECT_TRUE(env.prompter().shown().empty());
    ExpectMatchesReference("ba_project_text", DescribeOutput(tree, results, "prj"));
}

TEST_F(BAProjectTest, ProjectToWorkbookReadsBack)
{
    WriteBAProject(tree, "prj");
    const std::string results = FileConverter().ConvertFile(tree.path("prj/VEX-423.VPF"), true);
    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 1) << results;
    const std::string path = UnescapeListText(list[0][0].GetValue()) + ".xlsx";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    ExpectMatchesReference("ba_project_xlsx", DumpWorkbook(path));
}

// OptionKalder names the workbook "BA" and the room sheets differently, drops the status
// columns and shows band Leq as "Leq".
TEST_F(BAProjectTest, KalderOptionChangesNamesAndColumns)
{
    App().OptionKalder = true;
    WriteBAProject(tree, "prj");
    const std::string results = FileConverter().ConvertFile(tree.path("prj/VEX-423.VPF"), false);
    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 1) << results;
    EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path("prj/BA_423"));
    const std::string room = tree.path("prj/BA_Sending room.txt");
    EXPECT_EQ(LineOfSheet(room, 1), "Frequency (Hz);Leq mean (dB);Leq stdev (dB);Leq (1) (dB);Leq (2) (dB)");
    EXPECT_EQ(LineOfSheet(room, 2), "400 Hz;60.0;0.5;59.5;60.5");
    EXPECT_EQ(LineOfSheet(room, 6), "A-net;65.0;0.4;64.8;65.2");
    EXPECT_TRUE(std::filesystem::exists(tree.path("prj/BA_(LF(max))Sending room.txt")));
    // Reverberation rows of other functions carry no status texts.
    EXPECT_EQ(LineOfSheet(tree.path("prj/BA_Reverberation.txt"), 7), "T20;0.75;0.02;0.76");
}

struct ItemCase {
    const char *item;
    BAChannels channels;
    const char *savedName; ///< "" when nothing is saved
    std::vector<std::string> sheets;
};

// Each item of a project converts into its own workbook with its suffix; the rooms are items of
// their own channel.
TEST_F(BAProjectTest, ItemsConvertTheirOwnSheets)
{
    const std::vector<ItemCase> cases = {
        {"Sending room",
         BAChannels::Both,
         "P_1_2_B_Sending room",
         {"Setup", "Correction", "Sending room(Leq)", "Sending room(LF(max))"}},
        {"Receiving room",
         BAChannels::Both,
         "P_1_2_B_Receiving room",
         {"Setup", "Correction", "Receiving room(Leq)", "Receiving room(LF(max))"}},
        {"Reverberation",
         BAChannels::Both,
         "P_1_2_B_Reverberation",
         {"Setup", "Correction", "Reverberation"}},
        {"BGN", BAChannels::Both, "P_1_2_B_BGN", {"Setup", "Correction", "BGN"}},
        {"Rating", BAChannels::Both, "P_1_2_B_Rating", {"Setup", "Correction", "Rating"}},
        {"GLOBAL",
         BAChannels::Both,
         "P_1_2_B",
         {"Setup", "Correction", "Sending room(Leq)", "Sending room(LF(max))", "Receiving room(Leq)",
          "Receiving room(LF(max))"}},
        {"Receiving room", BAChannels::OnlyFirst, "P_1_2_B_Receiving room", {"Setup", "Correction"}},
        {"Receiving room",
         BAChannels::OnlySecond,
         "P_1_2_B_Receiving room",
         {"Setup", "Correction", "Receiving room(Leq)", "Receiving room(LF(max))"}},
    };
    int n = 0;
    for (const ItemCase &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " case " + std::to_string(n));
        const std::string folder = "p" + std::to_string(n++);
        WriteBAProject(tree, folder, c.channels);
        const std::string results = FileConverter().ConvertFile(tree.path(folder + "/" + c.item), false);
        CMultiArray list(results);
        ASSERT_EQ(list.GetCount(), 1) << results;
        EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path(folder + "/" + c.savedName));
        std::vector<std::string> expected;
        for (const std::string &sheet : c.sheets)
            expected.push_back("P 1.2_B_" + sheet + ".txt");
        EXPECT_EQ(SheetNames(list[0].ToString()), expected);
    }
    EXPECT_TRUE(env.prompter().shown().empty());
}

// A project whose only channel is channel 2 converts that channel's sheets.
TEST_F(BAProjectTest, ProjectWithOnlySecondChannelConvertsIt)
{
    WriteBAProject(tree, "prj", BAChannels::OnlySecond);
    const std::string results = FileConverter().ConvertFile(tree.path("prj/VEX-423.VPF"), false);
    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 1) << results;
    EXPECT_EQ(SheetNames(list[0].ToString()),
              (std::vector<std::string>{
                  "P 1.2_B_Setup.txt", "P 1.2_B_Correction.txt", "P 1.2_B_Receiving room(Leq).txt",
                  "P 1.2_B_Receiving room(LF(max)).txt", "P 1.2_B_Reverberation.txt", "P 1.2_B_BGN.txt"}));
    // The correction bands come from channel 2; only its 500 Hz entry exists.
    const std::string correction = tree.path("prj/P 1.2_B_Correction.txt");
    EXPECT_EQ(LineOfSheet(correction, 3), "400 Hz");
    EXPECT_EQ(LineOfSheet(correction, 4), "500 Hz;;0.5");
}

// The name of a report converted before (the level-report family's) does not reach the project's.
TEST_F(BAProjectTest, EarlierReportNameIsNotUsed)
{
    WriteBAProject(tree, "prj");
    WriteLevelMeasurement(tree.mkdir("earlier") + "/site.vbf");
    ASSERT_NE(ConvertReport(tree.path("earlier"), "site.vbf"), "");
    CMultiArray result(ConvertProject(tree.path("prj")));
    EXPECT_EQ(UnescapeListText(result[0].GetValue()), tree.path("prj/P_1_2_B_423"));
    EXPECT_FALSE(IsOpenInProcess(tree.path("prj/VEX-423.VPF")));
}

// A project of another mode is refused by the whole-project converter; an item asked for with
// mode 5 gets only the Setup and Correction sheets.
TEST_F(BAProjectTest, WrongModeIsRefused)
{
    WriteBAProject(tree, "prj", BAChannels::Both, 5);
    EXPECT_EQ(ConvertProject(tree.path("prj")), "");
    EXPECT_EQ(App().m_LastResult, "Please select one of the subitems");
    EXPECT_EQ(tree.list("prj"), std::vector<std::string>{"VEX-423.VPF"});
    EXPECT_EQ(ConvertProjectItem(tree.path("prj"), 0, 3, 0), "");

    const std::string result = ConvertProjectItem(tree.path("prj"), 9, 5, -1);
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(SheetNames(result), (std::vector<std::string>{"P 1.2_B_Setup.txt", "P 1.2_B_Correction.txt"}));
}

// Damaged project files give a message and leave nothing behind.
TEST_F(BAProjectTest, DamagedProjectLeavesNoWorkbook)
{
    WriteBAProject(tree, "whole");
    const std::string bytes = TempTree::read(tree.path("whole/VEX-423.VPF"));
    struct Damage {
        const char *name;
        std::string content;
    };
    const std::vector<Damage> damages = {{"truncated", bytes.substr(0, bytes.size() / 2)},
                                         {"garbage", std::string(300, '\x7f')},
                                         {"empty", ""}};
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string folder = std::string("bad_") + damage.name;
        tree.write(folder + "/VEX-423.VPF", damage.content);
        for (bool toExcel : {false, true}) {
            App().m_LastResult = "OK";
            EXPECT_EQ(FileConverter().ConvertFile(tree.path(folder + "/VEX-423.VPF"), toExcel), "");
            EXPECT_EQ(FileConverter().ConvertFile(tree.path(folder + "/Rating"), toExcel), "");
            EXPECT_NE(App().m_LastResult, "OK");
            EXPECT_EQ(tree.list(folder), std::vector<std::string>{"VEX-423.VPF"});
        }
    }
}

} // namespace

// A project file is found in any case of its name, wherever it is looked for: the items the
// browser lists convert as the whole project does, and the overview takes the folder as a
// project.
TEST_F(BAProjectTest, AProjectFileInAnyCaseOfItsNameServesItsItems)
{
    int n = 0;
    for (const char *spelling : {"vex-423.vpf", "Vex-423.Vpf", "VEX-423.VPF"}) {
        SCOPED_TRACE(spelling);
        const std::string folder = "c" + std::to_string(n++);
        WriteBAProject(tree, folder);
        if (std::string(spelling) != kProjectFileName)
            std::filesystem::rename(tree.path(folder + "/" + kProjectFileName), tree.path(folder + "/" + spelling));
        EXPECT_EQ(FindProjectFile(tree.path(folder)), tree.path(folder + "/" + spelling));
        EXPECT_TRUE(IsProjectFileName(spelling));
        const std::string results = FileConverter().ConvertFile(tree.path(folder + "/Sending room"), false);
        CMultiArray list(results);
        ASSERT_EQ(list.GetCount(), 1) << results;
        EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path(folder + "/P_1_2_B_Sending room"));
    }
    EXPECT_TRUE(env.prompter().shown().empty());
    // A folder of that name, or a file of another name, makes no project.
    tree.mkdir("notproject/vex-423.vpf");
    tree.write("notproject/vex-423.vpf.bak", "x");
    EXPECT_EQ(FindProjectFile(tree.path("notproject")), "");
    EXPECT_FALSE(IsProjectFileName("vex-423.vp"));
}
