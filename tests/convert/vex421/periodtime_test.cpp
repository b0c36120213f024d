// Period times of report sheets: the text of each period, formatted once per report or where it
// is used, and times whose fields do not fit their widths.

#include "convert/longlevelfile.h"
#include "convert/vex421/report_p.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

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
