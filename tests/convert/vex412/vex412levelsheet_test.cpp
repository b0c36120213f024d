// The "Data" sheet of Level files: overall rows, percentiles, markers, distribution and the
// period table, with the expected lines worked out from the file layout by hand.

#include "convert/vex412/vex412convertxl.h"
#include "vex412fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace convert;

namespace fx = vex412fixture;

namespace {

using fx::Converted;
using fx::kReadError;

Converted ConvertLevel(fx::LevelFile &level)
{
    return fx::ConvertData("lvl", level.bytes());
}

// The rows of the period table (below its heading); empty when there is no heading.
std::vector<std::string> PeriodRows(const std::vector<std::string> &data)
{
    const std::size_t heading = fx::LineIndex(data, "Period#");
    if (heading == data.size())
        return {};
    return std::vector<std::string>(data.begin() + static_cast<std::ptrdiff_t>(heading) + 1, data.end());
}

bool HasHeading(const std::vector<std::string> &data)
{
    return fx::LineIndex(data, "Period#") < data.size();
}

// The Mrk column of each period row, one character per row.
std::string MarkerColumn(const std::vector<std::string> &rows)
{
    std::string column;
    // The marker is the last field, after the final TAB. An unmarked row has a space there, which
    // keeps the column string in step with the rows.
    for (const std::string &row : rows)
        column += row.substr(row.rfind('\t') + 1);
    return column;
}

} // namespace

TEST(Vex412LevelSheet, WholeDataSheetOfALevelFile)
{
    fx::LevelFile level = fx::StandardLevelFile();
    const Converted out = ConvertLevel(level);
    EXPECT_EQ(out.messages, std::vector<std::string>{});

    std::vector<std::string> expected = {
        "NOISE1 0003 LEV  DATA   15\\03\\99 13.45.07",
        "Calibration factor\t28.0\tdB",
        "Measurement time\t010000\t01.00.00",
        "Ovl status\t1.0\tOvl!",
    };
    const char *names[] = {"Leq",      "Leq Impulse", "Max Fast",     "Max Slow", "Max Impulse",
                           "Min Fast", "Min Slow",    "Min Impulse",  "SEL",      "SEL Impulse",
                           "Peak",     "Tmax5 Fast",  "Tmax5 Impulse"};
    // Row i of a network shows level word fileOrder[i]: Leq comes first in the sheet but is word 6
    // in the file, so it reads 66.0 for A and 86.0 for C.
    const int fileOrder[] = {6, 7, 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12};
    for (const char *network : {"A", "C"}) {
        for (int i = 0; i < 13; ++i) {
            const int base = network[0] == 'A' ? 60 : 80;
            const bool noValue = network[0] == 'A' && fileOrder[i] == 4;
            char line[96];
            std::snprintf(line, sizeof line, "%s-weighted %s\t%d.0\tdB", network, names[i],
                          noValue ? 0 : base + fileOrder[i]);
            expected.push_back(line);
        }
    }
    for (const char *line : {"L 1.0\t50.0\tdB", "L 5.0\t51.0\tdB", "L10.0\t52.0\tdB", "L50.0\t53.0\tdB",
                             "L90.0\t54.0\tdB", "L95.0\t55.0\tdB", "L99.0\t56.0\tdB", "L99.5\t0.0\tdB"})
        expected.push_back(line);
    expected.push_back("Distribution counter\t1234.0");
    expected.push_back("Class <=\t20.0\tdB\t0.0");
    // Class 0 has the "<=" row above; from there classes are 0.5 dB apart, so class 1 is 20.5 dB
    // and class 160, the last, 100.0 dB.
    for (int k = 1; k < 161; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "Class\t%.1f\tdB\t%d.0", 20.0 + 0.5 * k, k);
        expected.push_back(line);
    }
    expected.push_back("");
    expected.push_back("Period#\tOVL\t  A FSPL\t  A  Leq\tMrk");
    // The first row's period and flag come before any level value: format "0".
    expected.push_back("5\t1\t40.0\t41.0\t ");
    // One character for each of the periods 6 to 14: 'A' covers 6 and 7, 'B' sits on 9, and the
    // others are blank.
    const char marks[] = "AA B     ";
    for (int p = 6; p <= 14; ++p) {
        char line[64];
        // Period p shows sample words 2 * (p - 5) and the one after it: period 6 gives 42.0 and
        // 43.0, period 14 gives 58.0 and 59.0.
        std::snprintf(line, sizeof line, "%d.0\t0.0\t%d.0\t%d.0\t%c", p, 40 + 2 * (p - 5), 41 + 2 * (p - 5),
                      marks[p - 6]);
        expected.push_back(line);
    }
    EXPECT_EQ(out.data, expected);
}

TEST(Vex412LevelSheet, MarkerListsKeepStepWithTheFile)
{
    struct Case {
        const char *name;
        std::vector<fx::Marker> markers;
        std::optional<int16_t> markerBytes;
        int32_t a, c;
        std::string column; // Mrk of each period from a - b on
    };
    std::vector<fx::Marker> many;
    std::string manyColumn;
    for (int k = 0; k < 120; ++k) {
        many.push_back({static_cast<unsigned>('a' + k % 26), k, k});
        // Marker k sits on period k alone, so the column shows directly which markers were kept:
        // period 99 has 'v', while period 100 stays blank.
        manyColumn += k < kVex412MaxMarkers ? static_cast<char>('a' + k % 26) : ' ';
    }
    // With a = 10, b = 0 and two words a period, the first row is period 5, and the c - a = 10
    // rows run to period 14. That is why marker 'Z' over 14 to 20 shows in the last column alone.
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt, 10, 20, "          "},
        {"two", {{0xC1, 6, 7}, {'B', 9, 9}}, std::nullopt, 10, 20, " AA B     "},
        // n = 45: three records and 83 filler bytes.
        {"three", {{'X', 5, 5}, {'Y', 6, 6}, {'Z', 14, 20}}, std::nullopt, 10, 20, "XY       Z"},
        // A character of 0 (bit 7 is not part of it) ends the list.
        {"terminated", {{'A', 5, 5}, {0x80, 6, 6}, {'C', 7, 7}}, std::nullopt, 10, 20, "A         "},
        // 120 markers: the first 100 show, all 1800 bytes are read past.
        {"more_than_kept", many, std::nullopt, 0, 120, manyColumn},
        {"negative_size", {}, int16_t{-15}, 10, 20, "          "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::LevelFile level = fx::StandardLevelFile();
        level.markers = c.markers;
        // A value here replaces the size of 15 bytes per marker; -15 makes the builder write no
        // list area, so the distribution starts right after the level block.
        level.markerBytes = c.markerBytes;
        level.a = c.a;
        level.c = c.c;
        // Two words for each of the c - a periods, so the samples last to the end of the table; 0
        // to 120 needs 240 words.
        level.samples.assign(2 * static_cast<std::size_t>(c.c - c.a), fx::LevelWord(70));
        const Converted out = ConvertLevel(level);
        EXPECT_EQ(out.messages, std::vector<std::string>{});
        // The distribution right after the list reads its own counts.
        EXPECT_EQ(fx::LineOf(out.data, "Class <="), "Class <=\t20.0\tdB\t0.0");
        // Counts equal class numbers in the fixture, so a count of 1 in class 1 means that reading
        // resumed at the right place. The 120 markers, for example, take 1800 bytes, padded to
        // 1920.
        EXPECT_EQ(fx::LineOf(out.data, "Class"), "Class\t20.5\tdB\t1.0");
        EXPECT_EQ(MarkerColumn(PeriodRows(out.data)), c.column);
    }
}

TEST(Vex412LevelSheet, DistributionFlagsChooseItsRows)
{
    struct Case {
        const char *name;
        unsigned stored, present;
        bool counterRow;
        int classes;
    };
    const std::vector<Case> cases = {
        {"not_stored", 0, 1, false, 0},
        {"stored_without_classes", 1, 0, true, 0},
        {"stored_with_classes", 1, 1, true, 161},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::LevelFile level = fx::StandardLevelFile();
        level.file.setup.u8(62, c.stored);
        level.leq.u8(58, c.present);
        // The builder writes the classes whenever the vector is not empty and does not look at the
        // flags. Counts left in place would sit where the samples are expected.
        if (c.stored == 0 || c.present == 0)
            level.distribution.clear();
        const Converted out = ConvertLevel(level);
        EXPECT_EQ(out.messages, std::vector<std::string>{});
        // The counter itself lies in the level block, so its row depends on the stored flag and
        // not on whether classes follow.
        EXPECT_EQ(fx::LineIndex(out.data, "Distribution counter") < out.data.size(), c.counterRow);
        const auto classes = std::count_if(out.data.begin(), out.data.end(),
                                           [](const std::string &l) { return l.rfind("Class", 0) == 0; });
        EXPECT_EQ(classes, c.classes);
        // The samples follow wherever the distribution ended.
        const auto rows = PeriodRows(out.data);
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[0], "5\t1\t40.0\t41.0\t ");
    }
}

TEST(Vex412LevelSheet, PeriodNumbersAndRingsAtTheirLimits)
{
    struct Case {
        const char *name;
        // The table has c - a rows, and with two words a period it starts at period (a - b) / 2; b
        // is the position from which periods are numbered.
        int32_t a, b, c;
        uint8_t bytesPerPeriod;
        bool writeGap;
        std::vector<std::string> rows;
        std::vector<std::string> messages;
    };
    const std::string damaged =
        "ERROR MESSAGE\nThe period table of lvl.vbf is damaged (sample position %A, end position %C); it is "
        "left out.";
    auto damagedText = [&damaged](long long a, long long c) {
        std::string text = damaged;
        text.replace(text.find("%A"), 2, std::to_string(a));
        text.replace(text.find("%C"), 2, std::to_string(c));
        return text;
    };
    // Worked through: a = 2, b = 10, c = 5 gives three rows from (2 - 10) / 2 = -4. A period size
    // of 5 bytes holds two whole words, one of 1 byte holds none. With b = INT32_MIN the
    // difference 1 - b is 2147483649, which needs more than 32 signed bits; half of it is
    // 1073741824. With c = 0x7FFFFFFF the 20 stored words fill periods 0 to 9, and the row of
    // period 10 has begun when the read fails.
    const std::vector<Case> cases = {
        {"before_the_trigger",
         2,
         10,
         5,
         4,
         true,
         {"-4\t1\t40.0\t41.0\t ", "-3.0\t0.0\t42.0\t43.0\t ", "-2.0\t0.0\t44.0\t45.0\t "},
         {}},
        // (3 - 10) / 2 truncates toward zero.
        {"truncated_toward_zero", 3, 10, 4, 4, true, {"-3\t1\t40.0\t41.0\t "}, {}},
        {"one_word_a_period",
         0,
         0,
         3,
         2,
         true,
         {"0\t1\t40.0\t ", "1.0\t0.0\t41.0\t ", "2.0\t0.0\t42.0\t "},
         {}},
        {"odd_period_size", 0, 0, 1, 5, true, {"0\t1\t40.0\t41.0\t "}, {}},
        {"no_words_a_period", 0, 0, 10, 1, true, {}, {}},
        {"end_before_start", 10, 0, 5, 4, true, {}, {damagedText(10, 5)}},
        {"negative_sample_position", -1, 0, 5, 4, false, {}, {damagedText(-1, 5)}},
        {"equal_positions", 7, 0, 7, 4, true, {}, {}},
        // The file ends long before c: the table stops at the read error.
        {"end_far_beyond_the_file",
         0,
         0,
         0x7FFFFFFF,
         4,
         true,
         {"0\t1\t40.0\t41.0\t ", "1.0\t0.0\t42.0\t43.0\t ", "2.0\t0.0\t44.0\t45.0\t ",
          "3.0\t0.0\t46.0\t47.0\t ", "4.0\t0.0\t48.0\t49.0\t ", "5.0\t0.0\t50.0\t51.0\t ",
          "6.0\t0.0\t52.0\t53.0\t ", "7.0\t0.0\t54.0\t55.0\t ", "8.0\t0.0\t56.0\t57.0\t ",
          "9.0\t0.0\t58.0\t59.0\t ", "10.0\t0.0\t "},
         {kReadError}},
        {"start_far_beyond_the_file",
         0x7FFFFFF0,
         0,
         0x7FFFFFFF,
         4,
         false,
         {"1073741816\t0\t "},
         {kReadError}},
        {"trigger_at_the_other_end", 1, INT32_MIN, 2, 4, true, {"1073741824\t1\t40.0\t41.0\t "}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::LevelFile level = fx::StandardLevelFile();
        level.markers.clear();
        level.a = c.a;
        level.b = c.b;
        level.c = c.c;
        level.bytesPerPeriod = c.bytesPerPeriod;
        // Off where a is 0x7FFFFFF0: a gap of 2 * a bytes would make the file about 4 GB.
        level.writeGap = c.writeGap;
        const Converted out = ConvertLevel(level);
        EXPECT_EQ(out.messages, c.messages);
        // The heading is expected in the damaged cases too; what is left out there is the rows.
        EXPECT_TRUE(HasHeading(out.data));
        EXPECT_EQ(PeriodRows(out.data), c.rows);
    }
}

TEST(Vex412LevelSheet, BlockCountThatRunsOutLeavesThePeriodTableOut)
{
    // Header and level block use up two blocks; no markers, no distribution.
    for (int blocks : {2, 3}) {
        SCOPED_TRACE(blocks);
        fx::LevelFile level = fx::StandardLevelFile();
        level.file.setup.u8(62, 0);
        level.distribution.clear();
        level.markers.clear();
        // Overrides the count the builder would work out, which is 4 for these 444 bytes. The
        // samples are in the file in both cases, and the header's count alone decides whether the
        // table is written.
        level.file.blockCount = blocks;
        const Converted out = ConvertLevel(level);
        EXPECT_EQ(HasHeading(out.data), blocks == 3);
        EXPECT_EQ(PeriodRows(out.data).size(), blocks == 3 ? 10u : 0u);
        EXPECT_EQ(out.data.back(), blocks == 3 ? "14.0\t0.0\t58.0\t59.0\t " : "L99.5\t0.0\tdB");
    }
}

TEST(Vex412LevelSheet, ReadFailuresEndThePartTheyHit)
{
    fx::LevelFile whole = fx::StandardLevelFile();
    const std::vector<uint8_t> bytes = whole.bytes();
    // Offsets: level block 256, marker list 384 (one block), distribution 512 (644 bytes),
    // gap of 20 bytes at 1156, samples at 1176.
    struct Case {
        const char *name;
        std::size_t size;
        std::size_t dataLines; // lines of "Data"
        const char *lastLine;  // the last line written
        bool heading;          // the period table's heading is written
    };
    // A full sheet has 4 overall rows, 26 levels and 8 percentiles, 38 in all, then the counter
    // row, the classes, a blank line and the heading. Cut at 512 + 42, ten counts are whole and
    // the eleventh is cut, giving 11 class rows. Cut at 1176 + 15, three periods are whole and the
    // fourth has its first word, 46 dB, giving 202 + 4 lines.
    const std::vector<Case> cases = {
        {"level_block_cut", 300, 1, "NOISE1 0003 LEV  DATA   15\\03\\99 13.45.07", false},
        {"marker_list_cut", 390, 41, "Period#\tOVL\t  A FSPL\t  A  Leq\tMrk", true},
        // The class whose count is cut short is still written, with what was read.
        {"distribution_cut", 512 + 4 * 10 + 2, 38 + 1 + 11 + 2, "Period#\tOVL\t  A FSPL\t  A  Leq\tMrk",
         true},
        // The file ends inside the second word of the fourth period.
        {"samples_cut", 1176 + 4 * 3 + 2 + 1, 202 + 4, "8.0\t0.0\t46.0\t ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TestBench bench;
        bench.Convert<Vex412ConvertXl>("cut.vbf",
                                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.size));
        const auto data = bench.SheetLines("cut", "Data");
        // One message is expected even where later parts are still written, such as the heading
        // after a cut marker list.
        EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{kReadError});
        EXPECT_EQ(data.size(), c.dataLines);
        EXPECT_EQ(data.empty() ? "" : data.back(), c.lastLine);
        EXPECT_EQ(HasHeading(data), c.heading);
    }
}
