// Period times of report sheets: the text of each period, formatted once per report or where it
// is used, and times whose fields do not fit their widths.

#include "convert/longlevelfile.h"
#include "convert/vex421/report_p.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace convert;

using vexhaul::test::TempTree;

TEST(PeriodTimes, KeptOrFormattedWhereUsedTheTextsAreTheSame)
{
    TempTree tree;
    vexhaul::test::WriteLongLevelMeasurement(tree.path("m.vbf"), 5, 1);
    FileInterface_T reader(tree.path("m.vbf"), nullptr, false);
    ASSERT_EQ(reader.SetChannel(1), 0);
    // 5: every time kept at the first call; 0: none kept, each formatted when asked.
    for (const int kept : {5, 0}) {
        SCOPED_TRACE(kept);
        PeriodTimeTexts texts;
        for (int period : {0, 4, 1, 2, 3, 4})
            EXPECT_EQ(texts.Get(reader, period, kept), report::PeriodTime(reader, period));
    }
    EXPECT_EQ(report::PeriodTime(reader, 1), "(2026-03-14 00:00:01.000)");
    // A period the file does not hold has no time: zeros, as every caller has always shown.
    PeriodTimeTexts texts;
    EXPECT_EQ(texts.Get(reader, 7, 5), "(0000-00-00 00:00:00.000)");
}

TEST(PeriodTimes, EachTextMadeFromThePreviousIsTheTextOfItsOwnTime)
{
    // Over two blocks of kept texts and a part of a third, read as the sheets read them: in
    // order, once per sheet, and once out of order.
    const int periods = 2 * PeriodTimeTexts::kBlockPeriods + 5;
    // Regular periods of 1 h 1 min 0.5 s cross minutes, hours, days, months and years; stored
    // times go back, repeat, and have fields beyond their widths.
    std::vector<vex_time_t> stored;
    for (int p = 0; p < periods; ++p)
        stored.push_back(p % 7 == 3 ? vex_time_t{2026, 12, 31, 23, 59, static_cast<int16_t>(59 - p % 60), 999}
                         : p % 11 == 5 ? vex_time_t{static_cast<int16_t>(9998 + p % 3), 1, 1, 0, 0, 100, 0}
                                       : vex_time_t{2027, 1, 1, 0, 0, static_cast<int16_t>(p % 3), 0});
    for (const bool hasStoredTimes : {false, true}) {
        SCOPED_TRACE(hasStoredTimes);
        TempTree tree;
        measreader::MeasFile file;
        file.info.instrumentType = 7;
        file.info.mode = 1;
        measreader::ReportObject &global = file.addChannel(1).addObject(0, periods, 3);
        global.info.periodLength = dur_t{1, 1, 0, 500};
        global.info.triggerTime = vex_time_t{2026, 12, 31, 22, 58, 59, 500};
        if (hasStoredTimes)
            global.info.periodTimes = stored;
        global.broadband(CFunction(5, 0, 2), std::vector<float>(static_cast<std::size_t>(periods), 50.0f));
        file.write(tree.path("m.vbf"));
        FileInterface_T reader(tree.path("m.vbf"), nullptr, false);
        ASSERT_EQ(reader.SetChannel(1), 0);

        std::vector<std::string> expected;
        for (int p = 0; p < periods; ++p)
            expected.push_back(report::PeriodTime(reader, p));
        PeriodTimeTexts texts;
        for (int sheet = 0; sheet < 2; ++sheet) {
            for (int p = 0; p < periods; ++p)
                ASSERT_EQ(texts.Get(reader, p, periods), expected[p]) << "period " << p;
        }
        for (int p : {periods - 1, 0, PeriodTimeTexts::kBlockPeriods, PeriodTimeTexts::kBlockPeriods - 1, 17})
            EXPECT_EQ(texts.Get(reader, p, periods), expected[p]) << "period " << p;
        if (!hasStoredTimes) {
            EXPECT_EQ(expected[3], "(2026-12-31 22:58:59.500)");
            EXPECT_EQ(expected[4], "(2027-01-01 00:00:00.000)");
        }
    }
}

TEST(PeriodTimes, PeriodsBeyondTheKeptTextsComeBlockByBlock)
{
    // The texts of the first periods are kept up to a bound; later ones are made a block at a
    // time, for each sheet again. Both give each period its own time, in order and out of it.
    const int kept = static_cast<int>(PeriodTimeTexts::kKeptBytes / 25);
    const int periods = kept + 2 * PeriodTimeTexts::kBlockPeriods + 7;
    TempTree tree;
    vexhaul::test::WriteLongLevelMeasurement(tree.path("m.vbf"), periods, 1);
    FileInterface_T reader(tree.path("m.vbf"), nullptr, false);
    ASSERT_EQ(reader.SetChannel(1), 0);
    PeriodTimeTexts texts;
    for (int sheet = 0; sheet < 2; ++sheet) {
        for (int p = 0; p < periods; p += p < kept - 3 * PeriodTimeTexts::kBlockPeriods ? 997 : 1)
            ASSERT_EQ(texts.Get(reader, p, periods), report::PeriodTime(reader, p)) << "period " << p;
    }
    for (int p : {periods - 1, 0, kept + 5, kept - 1, periods - 2})
        EXPECT_EQ(texts.Get(reader, p, periods), report::PeriodTime(reader, p)) << "period " << p;
}

TEST(PeriodTimes, FieldsBeyondTheirWidthsAreWrittenWhole)
{
    const struct {
        vex_time_t time;
        const char *text;
    } cases[] = {
        {{2026, 3, 14, 9, 5, 7, 42}, "(2026-03-14 09:05:07.042)"},
        {{-1, 1, 1, 0, 0, 0, 0}, "(-001-01-01 00:00:00.000)"},
        {{12345, 1, 1, 0, 0, 0, 1000}, "(12345-01-01 00:00:00.1000)"},
        {{2026, 100, 1, 24, 60, 61, 999}, "(2026-100-01 24:60:61.999)"},
    };
    for (const auto &c : cases) {
        char text[64];
        EXPECT_EQ(std::string(text, report::FormatPeriodTime(c.time, text)), c.text);
    }
}
