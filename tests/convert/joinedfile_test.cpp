// A joined file converts whole: three level measurements of 08:00, 09:00 and 10:00 are joined
// with Concatenate, and the joined file's sheets hold the periods of the three measurements in
// order, exactly as the three files converted one by one give them.

#include "common/appservices.h"
#include "common/listtext.h"
#include "conversion_helper.h"
#include "convert/fileconverter.h"
#include "platform/measreader/measjson.h"
#include "platform/measreader/measreader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

using namespace convert;
using namespace vexhaul::test;

using common::App;
namespace fileflags = common::fileflags;

namespace {

/// A level measurement started at @p hour: GLOBAL (ten minutes) and a PROFILE of twelve
/// one-minute periods, two of them before the trigger; its values tell the files apart.
/// @p withPeak adds a function the others do not measure.
std::string LevelJson(int hour, int base, bool withPeak = false)
{
    const std::string start =
        "2026-06-01 " + std::string(hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00.000";
    std::string globalFunctions = R"({"function": "LAeq", "values": [)" + std::to_string(base) + R"(.5]},
        {"function": "Lfeq", "values": [)" +
                                  std::to_string(base - 5) + ".0, " + std::to_string(base - 3) + ".0, " +
                                  std::to_string(base - 1) + ".0]}";
    if (withPeak)
        globalFunctions += R"(, {"function": [7, 0, 7], "values": [99.0]})";
    return R"({"instrumentType": 12, "mode": 1, "names": ["Harbour", "North gate", "0001"],
      "channels": [{"number": 1, "fullscale": 130, "bandwidth": 1, "lowerBand": 7, "upperBand": 9,
        "objects": [
          {"type": "GLOBAL", "triggerTime": ")" +
           start + R"(", "duration": "0:10:00.000",
           "functions": [)" +
           globalFunctions + R"(]},
          {"type": "PROFILE", "periodsBeforeTrigger": 2, "periodLength": "0:01:00.000",
           "triggerTime": ")" +
           start + R"(", "duration": "0:10:00.000",
           "markers": [{"type": 5, "first": 1, "last": 2, "name": "Overload"}],
           "functions": [{"function": "LAeq", "values": {"repeat": [)" +
           std::to_string(base) + ".0, " + std::to_string(base + 1) + R"(.0], "count": 12}}]}]}]})";
}

/// The data rows of every sheet file of @p folder without their period numbers (which count from
/// each report's trigger), by sheet name after the report's base name.
std::map<std::string, std::vector<std::string>> PeriodRows(const std::string &folder)
{
    static const std::regex row(R"(^-?\d+;(\(\d{4}-.*)$)");
    std::map<std::string, std::vector<std::string>> sheets;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".txt" || name.find("-Stat") != std::string::npos)
            continue;
        std::vector<std::string> &rows = sheets[name];
        std::istringstream text(TempTree::read(entry.path().string()));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::smatch match;
            if (std::regex_match(line, match, row))
                rows.push_back(match[1]);
        }
    }
    return sheets;
}

class JoinedFileTest : public testing::Test {
protected:
    FILE_ID Item(const std::string &relative)
    {
        FILE_ID item;
        item.m_Flags = fileflags::File | fileflags::PcItem;
        item.m_Path = EscapeListText(tree.path(relative));
        return item;
    }
    /// Writes the three measurements, each into a folder of its own, and joins them into out/.
    std::string Join(bool secondMeasuresMore = false)
    {
        const char *folders[] = {"one", "two", "three"};
        FileIdList items;
        for (int i = 0; i < 3; ++i) {
            tree.mkdir(folders[i]);
            measreader::fromJson(LevelJson(8 + i, 50 + 10 * i, secondMeasuresMore && i == 1))
                .write(tree.path(std::string(folders[i]) + "/m.vbf"));
            items.push_back(Item(std::string(folders[i]) + "/m.vbf"));
        }
        tree.mkdir("out");
        if (!secondMeasuresMore)
            return FileConverter().Concatenate(tree.path("out"), items, false);
        // Concatenate refuses parts that cannot be one report; the joiner itself (and earlier
        // versions) keep them as reports of their own.
        std::vector<std::string> sources;
        for (const char *folder : folders)
            sources.push_back(tree.path(std::string(folder) + "/m.vbf"));
        const std::string target = tree.path("out/joined.vbf");
        return MeasJoin(sources, target) == 0 ? target : std::string();
    }

    ConversionEnvironment env;
    TempTree tree;
};

TEST_F(JoinedFileTest, AJoinedFileConvertsWithThePeriodsOfItsPartsInOrder)
{
    const std::string joined = Join();
    ASSERT_NE(joined, "");
    const std::string results = FileConverter().ConvertFile(joined, false);
    ASSERT_NE(results, "");
    EXPECT_EQ(App().m_LastResult, "OK");
    EXPECT_TRUE(env.prompter().shown().empty());
    std::map<std::string, std::vector<std::string>> whole = PeriodRows(tree.path("out"));

    std::map<std::string, std::vector<std::string>> oneByOne;
    for (const char *folder : {"one", "two", "three"}) {
        ASSERT_NE(FileConverter().ConvertFile(tree.path(std::string(folder) + "/m.vbf"), false), "");
        for (auto &[sheet, rows] : PeriodRows(tree.path(folder)))
            oneByOne[sheet].insert(oneByOne[sheet].end(), rows.begin(), rows.end());
    }
    ASSERT_FALSE(oneByOne.empty());
    EXPECT_EQ(whole, oneByOne);

    // The profile runs from 07:58 to 10:09 in 36 periods; the global report has three.
    const std::vector<std::string> &profile = whole["Harbour_North gate_0001_PROFILE_LAeq.txt"];
    ASSERT_EQ(profile.size(), 36u) << testing::PrintToString(whole);
    EXPECT_EQ(profile.front().substr(0, 25), "(2026-06-01 07:58:00.000)");
    EXPECT_EQ(profile.back().substr(0, 25), "(2026-06-01 10:09:00.000)");
    const std::vector<std::string> &global = whole["Harbour_North gate_0001_GLOBAL_LAeq.txt"];
    EXPECT_EQ(global,
              (std::vector<std::string>{"(2026-06-01 08:00:00.000);;50.5", "(2026-06-01 09:00:00.000);;60.5",
                                        "(2026-06-01 10:00:00.000);;70.5"}));
}

// Parts that measured other functions cannot be one report: the conversion of such a file (joined
// by the joiner alone or by an earlier version) converts the first and says which it converted.
TEST_F(JoinedFileTest, PartsThatCannotBeConvertedTogetherAreNamed)
{
    const std::string joined = Join(true);
    ASSERT_NE(joined, "");
    EXPECT_NE(FileConverter().ConvertFile(joined, false), "");
    const std::string expected = std::filesystem::path(joined).filename().string() +
                                 " holds parts that cannot be converted together.\n"
                                 "Channel 1: 3 GLOBAL parts; the first (2026-06-01 08:00:00) was converted, "
                                 "the other 2 not.";
    EXPECT_EQ(App().m_LastResult, expected);
    // The profiles measured alike: they are one report of all periods.
    EXPECT_EQ(PeriodRows(tree.path("out"))["Harbour_North gate_0001_PROFILE_LAeq.txt"].size(), 36u);
}

} // namespace
