// A joined file holds every part: files of each family are joined with Concatenate, two and three
// at a time, and the joined file's text sheets, .xlsx workbook and overview hold every part's
// data in order; where the parts cannot make one file that converts whole, Concatenate says so
// and writes nothing. Never the first part alone with "OK".

#include "common/listtext.h"
#include "convert/conversion_helper.h"
#include "convert/fileconverter.h"
#include "overview/overviewdriver.h"
#include "overviewfiles.h"
#include "platform/measreader/measbuilder.h"
#include "powerfixtures.h"
#include "bafixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

namespace of = overviewfiles;
using namespace vexhaul::test;
using common::App;
using convert::FileConverter;

namespace {

using overviewfiles::functions::kLAeq;

/// A level measurement of part @p part: a GLOBAL of one hour from 08:00 + part hours with LAeq
/// 61.5 + 11 × part, and a PROFILE of four periods of @p periodLength whose values tell the
/// parts apart. @p otherFunction measures LAF(max) besides; @p type is the instrument type.
void WriteLevelPart(const std::string &path, int part, dur_t periodLength = {0, 1, 0, 0},
                    bool otherFunction = false, int type = 12)
{
    measreader::MeasFile file;
    file.info.instrumentType = type;
    file.info.mode = 1;
    file.info.names = {"Harbour", "Gate", "01"};
    measreader::Channel &channel = file.addChannel(1);
    measreader::ReportObject &global = channel.addObject(0);
    global.info.triggerTime = of::Time(2024, 3, 5, 8 + part, 0, 0);
    global.info.duration = dur_t{1, 0, 0, 0};
    global.broadband(kLAeq, {61.5f + 11.0f * static_cast<float>(part)});
    if (otherFunction)
        global.broadband(CFunction(5, 2, 3), {90.0f});
    measreader::ReportObject &profile = channel.addObject(6, 4); // global is no longer valid
    profile.info.triggerTime = of::Time(2024, 3, 5, 8 + part, 0, 0);
    profile.info.periodLength = periodLength;
    const float base = 40.0f + 10.0f * static_cast<float>(part);
    profile.broadband(kLAeq, {base, base + 1, base + 2, base + 3});
    file.write(path);
}

enum class Family { Level, LevelOtherFunctions, LevelAndSTIPA, STIPA, FFT, SoundPower, Reverberation, BASurvey };
enum class Output { Text, Xlsx, Overview };

struct JoinCase {
    Family family;
    int parts;
    Output output;
};

std::string FamilyName(Family family)
{
    switch (family) {
    case Family::Level:
        return "Level";
    case Family::LevelOtherFunctions:
        return "LevelOtherFunctions";
    case Family::LevelAndSTIPA:
        return "LevelAndSTIPA";
    case Family::STIPA:
        return "STIPA";
    case Family::FFT:
        return "FFT";
    case Family::SoundPower:
        return "SoundPower";
    case Family::Reverberation:
        return "Reverberation";
    case Family::BASurvey:
        return "BASurvey";
    }
    return "?";
}

/// Writes part @p part of the family's join.
void WritePart(Family family, const std::string &path, int part)
{
    switch (family) {
    case Family::Level:
        return WriteLevelPart(path, part);
    case Family::LevelOtherFunctions:
        return WriteLevelPart(path, part, {0, 1, 0, 0}, part == 1);
    case Family::LevelAndSTIPA:
        if (part == 1)
            return WriteSTIPAMeasurement(path, true, 0.5f + 0.1f * static_cast<float>(part));
        return WriteLevelPart(path, part, {0, 1, 0, 0}, false, 7); // the STIPA file's type
    case Family::STIPA:
        return WriteSTIPAMeasurement(path, true, 0.5f + 0.1f * static_cast<float>(part));
    case Family::FFT:
        return WriteFFTMeasurement(path, 4 + part);
    case Family::SoundPower:
        return WritePowerMeasurement(path, part % 2 == 0);
    case Family::Reverberation:
        return WriteReverberationMeasurement(path);
    case Family::BASurvey:
        return WriteBAMeasurement(path, "Survey,Airborne", 2 + part);
    }
}

/// The data rows of the text sheets of @p folder (period number, time, values), by sheet name;
/// the period number is left out, as it counts from each report's trigger.
std::map<std::string, std::vector<std::string>> PeriodRows(const std::string &folder)
{
    static const std::regex row(R"(^-?\d+\t(\(\d{4}-.*)$)");
    std::map<std::string, std::vector<std::string>> sheets;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".txt" || name.find("-Stat") != std::string::npos)
            continue;
        std::vector<std::string> &rows = sheets[name];
        for (const std::string &line : ConverterBench::Lines(entry.path().string())) {
            std::smatch match;
            if (std::regex_match(line, match, row))
                rows.push_back(match[1]);
        }
    }
    return sheets;
}

/// The overview rows of @p joined (one per global period), made in the new folder @p folder.
std::vector<std::string> OverviewRows(of::OverviewBench &bench, const std::string &joined, const std::string &folder)
{
    bench.chosen = std::vector<CFunction>{kLAeq};
    std::vector<CFunction> functions;
    CMultiArray list(overview::OverviewDriver().MakeOverview(bench.tree.mkdir(folder), {of::FileEntry(joined)},
                                                             functions, false, true));
    if (list.GetSize() != 1)
        return {};
    std::vector<std::string> rows;
    for (const std::string &line :
         of::OverviewBench::Lines(UnescapeListText(list[0][5][list[0][5].GetSize() - 1].GetValue())))
        if (line.find("\t(2024/03/05 ") != std::string::npos)
            rows.push_back(line);
    return rows;
}

class JoinedFamilies : public testing::TestWithParam<JoinCase> {
protected:
    of::OverviewBench bench;
    std::vector<std::string> parts;
    std::string out;
};

TEST_P(JoinedFamilies, EveryPartIsConvertedOrNothingIsJoined)
{
    const JoinCase &c = GetParam();
    const std::string joined = [&] {
        FileIdList items;
        for (int part = 0; part < c.parts; ++part) {
            const std::string folder = bench.tree.mkdir("part" + std::to_string(part));
            WritePart(c.family, folder + "/m.vbf", part);
            parts.push_back(folder + "/m.vbf");
            items.push_back(of::FileEntry(parts.back()));
        }
        out = bench.tree.mkdir("out");
        return FileConverter().Concatenate(out, items, false);
    }();
    const std::vector<std::string> joinMessages = bench.TakeMessages();

    if (c.family != Family::Level) {
        // Refused up front: one message saying why, naming a file; nothing written.
        EXPECT_EQ(joined, "");
        ASSERT_EQ(joinMessages.size(), 1u) << testing::PrintToString(joinMessages);
        EXPECT_EQ(joinMessages[0].rfind("The selected files cannot be joined into one file that converts whole: ", 0),
                  0u)
            << joinMessages[0];
        const std::string named = c.family == Family::LevelOtherFunctions || c.family == Family::LevelAndSTIPA
                                      ? parts[1]
                                      : parts[0];
        EXPECT_NE(joinMessages[0].find(named), std::string::npos) << joinMessages[0];
        EXPECT_EQ(TempTree::files(out), std::vector<std::string>{});
        return;
    }
    ASSERT_NE(joined, "") << testing::PrintToString(joinMessages);
    EXPECT_TRUE(joinMessages.empty()) << testing::PrintToString(joinMessages);

    const std::vector<float> laeq = {61.5f, 72.5f, 83.5f};
    switch (c.output) {
    case Output::Text: {
        ASSERT_NE(FileConverter().ConvertFile(joined, false), "");
        EXPECT_EQ(App().m_LastResult, "OK");
        EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
        // The joined file's rows are the parts' rows, part after part.
        std::map<std::string, std::vector<std::string>> oneByOne;
        for (const std::string &part : parts) {
            ASSERT_NE(FileConverter().ConvertFile(part, false), "");
            for (auto &[sheet, rows] : PeriodRows(std::filesystem::path(part).parent_path().string()))
                oneByOne[sheet].insert(oneByOne[sheet].end(), rows.begin(), rows.end());
        }
        const std::map<std::string, std::vector<std::string>> whole = PeriodRows(out);
        ASSERT_EQ(whole.size(), oneByOne.size());
        EXPECT_EQ(whole, oneByOne);
        for (const auto &[sheet, rows] : whole)
            EXPECT_EQ(rows.size() % static_cast<std::size_t>(c.parts), 0u) << sheet;
        break;
    }
    case Output::Xlsx: {
        CMultiArray saved(FileConverter().ConvertFile(joined, true));
        EXPECT_EQ(App().m_LastResult, "OK");
        EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
        std::string global;
        for (int i = 0; i < saved.GetSize(); ++i) {
            const std::string stem = UnescapeListText(saved[i][0].GetValue());
            if (stem.size() > 6 && stem.compare(stem.size() - 6, 6, "GLOBAL") == 0)
                global = stem + ".xlsx";
        }
        ASSERT_NE(global, "") << saved.ToString();
        // Every part's LAeq, in the order of the parts.
        const std::string dump = DumpWorkbook(global);
        std::size_t at = 0;
        for (int part = 0; part < c.parts; ++part) {
            std::ostringstream value;
            value << "=" << laeq[static_cast<std::size_t>(part)] << "\n";
            const std::size_t found = dump.find(value.str(), at);
            ASSERT_NE(found, std::string::npos) << "part " << part << "\n" << dump;
            at = found;
        }
        break;
    }
    case Output::Overview: {
        const std::vector<std::string> rows = OverviewRows(bench, joined, "overview");
        EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.parts)) << testing::PrintToString(rows);
        for (int part = 0; part < c.parts; ++part) {
            std::ostringstream expected;
            expected << "\t(2024/03/05 " << (8 + part < 10 ? "0" : "") << 8 + part << ":00:00.00)\t(1:0:0.0)\t\t";
            const std::string &row = rows[static_cast<std::size_t>(part)];
            EXPECT_NE(row.find(expected.str()), std::string::npos) << row;
            std::ostringstream value;
            value.setf(std::ios::fixed);
            value.precision(2);
            value << "\t" << laeq[static_cast<std::size_t>(part)];
            EXPECT_EQ(row.substr(row.size() - value.str().size()), value.str()) << row;
        }
        break;
    }
    }
}

std::vector<JoinCase> AllCases()
{
    std::vector<JoinCase> cases;
    for (Family family : {Family::Level, Family::LevelOtherFunctions, Family::LevelAndSTIPA, Family::STIPA,
                          Family::FFT, Family::SoundPower, Family::Reverberation, Family::BASurvey})
        for (int parts : {2, 3})
            for (Output output : {Output::Text, Output::Xlsx, Output::Overview})
                cases.push_back({family, parts, output});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<JoinCase> &info)
{
    static const char *const kOutputs[] = {"Text", "Xlsx", "Overview"};
    return FamilyName(info.param.family) + "_" + std::to_string(info.param.parts) + "Parts_" +
           kOutputs[static_cast<int>(info.param.output)];
}

INSTANTIATE_TEST_SUITE_P(FamiliesPartsOutputs, JoinedFamilies, testing::ValuesIn(AllCases()), CaseName);

// A joined file joins again whole: the global periods keep their durations in the overview.
TEST(JoinedPeriods, AJoinedFileJoinsAgainWithTheDurationsOfItsPeriods)
{
    of::OverviewBench bench;
    for (int part = 0; part < 3; ++part)
        WriteLevelPart(bench.tree.path("p" + std::to_string(part) + ".vbf"), part);
    const std::string first = FileConverter().Concatenate(
        bench.tree.mkdir("a"), {of::FileEntry(bench.tree.path("p0.vbf")), of::FileEntry(bench.tree.path("p1.vbf"))},
        false);
    ASSERT_NE(first, "");
    const std::string again =
        FileConverter().Concatenate(bench.tree.mkdir("b"), {of::FileEntry(first), of::FileEntry(bench.tree.path("p2.vbf"))},
                                    false);
    ASSERT_NE(again, "") << testing::PrintToString(bench.TakeMessages());
    const std::vector<std::string> rows = OverviewRows(bench, again, "overview");
    ASSERT_EQ(rows.size(), 3u) << testing::PrintToString(rows);
    for (const std::string &row : rows)
        EXPECT_NE(row.find(")\t(1:0:0.0)\t"), std::string::npos) << row;
}

// Parts of other lengths keep their own: the global periods' durations in the overview and the
// profile's period lengths in the report.
TEST(JoinedPeriods, EachPeriodKeepsItsOwnLength)
{
    of::OverviewBench bench;
    WriteLevelPart(bench.tree.path("p0.vbf"), 0, {0, 1, 0, 0});
    WriteLevelPart(bench.tree.path("p1.vbf"), 1, {0, 0, 10, 0});
    const std::string joined = FileConverter().Concatenate(
        bench.tree.mkdir("out"), {of::FileEntry(bench.tree.path("p0.vbf")), of::FileEntry(bench.tree.path("p1.vbf"))},
        false);
    ASSERT_NE(joined, "");
    // The merged profile's periods: four of one minute, then four of ten seconds.
    FileInterface_T reader(joined, nullptr, false);
    ASSERT_EQ(reader.SetChannel(1), 0);
    ASSERT_EQ(reader.SetA_Obj(6, 0, true), 0);
    for (int period = 0; period < 8; ++period) {
        dur_t length;
        ASSERT_EQ(reader.GetMeasPrdLength(length, period), 0);
        EXPECT_EQ(length.minutes, period < 4 ? 1 : 0) << period;
        EXPECT_EQ(length.seconds, period < 4 ? 0 : 10) << period;
    }
    dur_t stated;
    ASSERT_EQ(reader.GetMeasPrdLength(stated), 0);
    EXPECT_EQ(stated.minutes + stated.seconds, 0) << "no one length for every period";

    // The report says each length with its periods.
    ASSERT_NE(FileConverter().ConvertFile(joined, false), "");
    bool found = false;
    for (const auto &entry : std::filesystem::directory_iterator(bench.tree.path("out"))) {
        const std::string name = entry.path().filename().string();
        if (name.find("PROFILE_Setup") == std::string::npos)
            continue;
        for (const std::string &line : ConverterBench::Lines(entry.path().string()))
            if (line.rfind("Period length\t", 0) == 0) {
                EXPECT_EQ(line, "Period length\t(0:1:0.0) for periods 0 to 3; (0:0:10.0) for periods 4 to 7\tH:M:S.mS");
                found = true;
            }
    }
    EXPECT_TRUE(found) << testing::PrintToString(TempTree::files(bench.tree.path("out")));
}

} // namespace
