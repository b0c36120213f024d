// The "Data" sheets of Power and Kommune files.

#include "convert/vex412/vex412convertxl.h"
#include "vex412fixture.h"

#include <gtest/gtest.h>

using namespace convert;

namespace fx = vex412fixture;

namespace {

using fx::kReadError;

// Raw words that differ between the power cases, as they go into the file. In lw, bit 15 is the
// overload flag: 0x4B00 shows as 86.0, and 0xCB00 as 86.0 with the Ovl mark. k1 counts in 1/128
// dB, so 384 is 3.0 and 100 is 0.78, shown as 0.8. k2 goes into the setup and has no row of its
// own in the "Data" sheet; it shows up just as a mark on Lw.
struct PowerCase {
    uint16_t lw, k1;
    int k2;
};

// Builds a complete file: the setup with k2, one fixed block, then a record of six words per
// position. LeqA rises by 0.5 dB with each position, so a row taken from a neighbouring record
// shows a wrong level, and the other fields differ from each other, so exchanged columns show too.
std::vector<uint8_t> PowerFile(const PowerCase &c, std::size_t positions = 41)
{
    fx::FileBuilder f(2, 2);
    f.setup.i16(76, c.k2);
    fx::Bytes block;
    block.u16(0, 0x4000).bcd(2, "000230").u8(6, 1).u16(7, c.lw).u16(9, c.k1).u32(11, 1234);
    std::vector<fx::PowerPosition> items;
    for (std::size_t i = 0; i < positions; ++i) {
        // LeqA, LeqAI, PeakC, BGN, DI, Imp. in file order
        items.push_back({fx::LevelWord(60 + 0.5 * i), fx::LevelWord(61), fx::LevelWord(90), fx::LevelWord(40),
                         fx::LevelWord(2), fx::LevelWord(1)});
    }
    // The highest index touched is 4, so at least five positions are needed. The two changes must
    // show up in rows 3 and 5 and nowhere else.
    if (positions > 4) {
        items[2][3] |= 0x8000; // position 3: BGN overloaded
        items[4][0] = 0;       // position 5: LeqA without value
    }
    return PowerFileBytes(f, block, items);
}

// The sheet orders the columns LeqA, BGN, PeakC, DI, LeqAI, Imp., not as the file does, so the
// fixed texts here are the constants of PowerFile rearranged. The caller gives the position as
// finished text, because numbers carry ".0" and "Sum" does not.
std::string PowerRow(const std::string &position, int overload, double leqA)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s\t%d.0\t%.1f\t40.0\t90.0\t2.0\t61.0\t1.0", position.c_str(), overload,
                  leqA);
    return text;
}

} // namespace

TEST(Vex412PowerSheet, ResultsAndFortyOnePositions)
{
    fx::TestBench bench;
    bench.Convert<Vex412ConvertXl>("pow.vbf", PowerFile({0x8000 | 0x4B00, 100, 0}));
    EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
    std::vector<std::string> expected = {
        "NOISE1 0003 POW  DATA   15\\03\\99 13.45.07",
        "Calibration factor\t28.0\tdB",
        "Measurement time\t000230\t00.02.30",
        "Power impulsive\t1.0\tYES",
        "Sound Power Value, Lw\t86.0\tdB ** Ovl **",
        "Background noise correction, K1\t0.8\tdB",
        "Surface area\t12.3\tm2",
        "",
        "Pos\tOVL\tLeqA\tBGN\tPeakC\tDI\tLeqAI\tImp.",
    };
    // Position numbers are written while the format "0.0" of the level values is in force.
    for (int i = 1; i <= 40; ++i)
        expected.push_back(
            PowerRow(std::to_string(i) + ".0", i == 3 ? 1 : 0, i == 5 ? 0.0 : 60 + 0.5 * (i - 1)));
    // The last of the 41 records is the sum, not a position: index 40 gives 60 + 0.5 * 40 = 80.0.
    expected.push_back(PowerRow("Sum", 0, 80.0));
    EXPECT_EQ(bench.SheetLines("pow", "Data"), expected);
}

// Lw carries at most one mark, while several conditions can hold at once. Overload wins over
// background, and background over environment. The K1 row is marked by its own value, whichever
// mark Lw got.
TEST(Vex412PowerSheet, LwAndK1MarksInOrderOfPrecedence)
{
    struct Case {
        const char *name;
        PowerCase power;
        const char *lwLine, *k1Line;
    };
    // The values sit on both sides of the limits: K1 is too high from 384 on and not yet at 383,
    // whereas K2 is still accepted at 896 and too high at 897. The first two cases also exceed the
    // K2 limit, which must not show while a stronger mark applies.
    const std::vector<Case> cases = {
        {"overloaded_before_background", {0xCB00, 384, 900}, "86.0\tdB ** Ovl **", "3.0\tdB ** TOO HIGH **"},
        {"background_too_high", {0x4B00, 384, 900}, "86.0\tdB ** BGN TOO HIGH **", "3.0\tdB ** TOO HIGH **"},
        {"environment_too_high", {0x4B00, 383, 897}, "86.0\tdB ** ENV CORR TOO HIGH **", "3.0\tdB"},
        {"sound", {0x4B00, 100, 896}, "86.0\tdB", "0.8\tdB"},
        {"no_value", {0x8000, 0, 0}, "0.0\tdB ** Ovl **", "0.0\tdB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TestBench bench;
        bench.Convert<Vex412ConvertXl>("pow.vbf", PowerFile(c.power));
        const auto lines = bench.SheetLines("pow", "Data");
        EXPECT_EQ(fx::LineOf(lines, "Sound Power Value, Lw"),
                  std::string("Sound Power Value, Lw\t") + c.lwLine);
        EXPECT_EQ(fx::LineOf(lines, "Background noise correction, K1"),
                  std::string("Background noise correction, K1\t") + c.k1Line);
    }
}

TEST(Vex412PowerSheet, ShortRecordsKeepTheRowsWrittenSoFar)
{
    const std::vector<uint8_t> whole = PowerFile({0x4B00, 100, 0});
    struct Case {
        const char *name;
        std::size_t size;
        std::size_t lines;
    };
    // The body starts at byte 256 with a block of 20 bytes, followed by 12 bytes per position. The
    // first cut ends inside the block, so just the title row is left. The second leaves 40 whole
    // positions and 5 bytes of the last, yet the sheet stops after "Surface area": no position row
    // is written unless all records can be read.
    for (const Case &c : {Case{"block_cut", 256 + 10, 1}, Case{"positions_cut", 256 + 20 + 12 * 40 + 5, 7},
                          Case{"setup_only_kind", 0, 0}}) {
        SCOPED_TRACE(c.name);
        fx::TestBench bench;
        // Size 0 stands for a different file, one with a setup and no results. It is not damaged,
        // so no message is expected and "Data" holds a bare line end, while "Setup" is still
        // filled. The lines member is not used for this case.
        if (c.size == 0) {
            bench.Convert<Vex412ConvertXl>("pow.vbf", fx::FileBuilder(2, 1).bytes());
            EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
            EXPECT_EQ(bench.Sheet("pow", "Data"), "\r\n");
            EXPECT_NE(bench.Sheet("pow", "Setup"), "\r\n");
            continue;
        }
        bench.Convert<Vex412ConvertXl>("pow.vbf",
                                       std::vector<uint8_t>(whole.begin(), whole.begin() + c.size));
        EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{kReadError});
        EXPECT_EQ(bench.SheetLines("pow", "Data").size(), c.lines);
    }
}

namespace {

// The defaults describe a file whose assessment is marked for background noise. ldiff counts in
// 1/128 dB: 256 is 2.0, which is too low, and 384 is 3.0, which is just enough for its own row. An
// lm0 of 0 means that period 1 was not measured.
struct KommuneCase {
    uint16_t assessment = fx::LevelWord(55);
    int16_t ldiff[7] = {640, 256, 384, 1280, 1280, 1280, 1280};
    uint16_t lm0 = 0;
};

// Seven periods: period 1 without measurement (Lm 0), period 2 with measured times missing,
// day period 3 switched off in the setup.
std::vector<uint8_t> KommuneFile(const KommuneCase &c, std::size_t cutAt = 0)
{
    fx::FileBuilder f(3, 2);
    // The second write replaces the first of the four bytes just written, and that 0x80 switches
    // the period off. With four bytes per period, offset 8 is the third period.
    f.setup.bcd(78 + 8, "08001000").u8(78 + 8, 0x80);
    fx::Bytes first(119);
    first.u16(0, 0x4000).bcd(2, "120000").u8(6, 1);
    for (int field = 0; field < 7; ++field)
        for (int p = 0; p < 7; ++p)
            first.u16(20 + 14 * field + 2 * p, fx::LevelWord(50 + 10 * field + p));
    fx::Bytes second(127);
    for (int p = 0; p < 7; ++p) {
        second.u16(2 * p, p == 0 ? c.lm0 : fx::LevelWord(45 + p));
        second.u16(14 + 2 * p, fx::LevelWord(40 + p));
        second.u16(28 + 2 * p, fx::LevelWord(1.0));
        second.i16(44 + 2 * p, c.ldiff[p]);
        // Twelve digits hold the start and the end of a period. Period 2 keeps zero bytes here,
        // which the sheet shows as "--.--.--".
        if (p != 1)
            second.bcd(58 + 6 * p, "070000080000");
    }
    second.u16(42, c.assessment);
    f.body = first;
    f.body.add(second.data());
    std::vector<uint8_t> bytes = f.bytes();
    // A cutAt of 0 keeps the whole file; another value counts from the start of the file,
    // including the 256 bytes before the body.
    if (cutAt != 0)
        bytes.resize(cutAt);
    return bytes;
}

std::vector<std::string> ConvertKommune(const std::vector<uint8_t> &bytes, std::vector<std::string> *messages)
{
    fx::Converted out = fx::ConvertData("kom", bytes);
    *messages = std::move(out.messages);
    return out.data;
}

} // namespace

TEST(Vex412KommuneSheet, PeriodsAssessmentAndMeasuredTimes)
{
    std::vector<std::string> messages;
    const auto lines = ConvertKommune(KommuneFile({}), &messages);
    EXPECT_EQ(messages, std::vector<std::string>{});
    // The summary row, then 3 + 49 + 28 + 1 + 12 rows.
    ASSERT_EQ(lines.size(), 1u + 3 + 49 + 28 + 1 + 12);
    EXPECT_EQ(lines[0], "NOISE1 0003 KOM  DATA   15\\03\\99 13.45.07");
    EXPECT_EQ(lines[3], "Day/Night selection\t1.0\t2200-0600");
    // Block 1: seven rows per period, fields at 10 dB steps, periods at 1 dB steps.
    const char *labels[] = {"A-weighted Leq",      "A-weighted Leq Impulse", "A-weighted Tmax5 Fast",
                            "A-weighted Max Fast", "A-weighted Min Fast",    "A-weighted SEL",
                            "C-weighted Peak"};
    for (int p = 0; p < 7; ++p)
        for (int field = 0; field < 7; ++field)
            EXPECT_EQ(lines[4 + 7 * p + field],
                      std::string(labels[field]) + "\t" + std::to_string(50 + 10 * field + p) + ".0\tdB");
    const std::vector<std::string> secondBlock(lines.begin() + 53, lines.begin() + 53 + 12);
    EXPECT_EQ(secondBlock, (std::vector<std::string>{
                               "A-weighted Lm\t0.0\tdB", "A-weighted Lf\t40.0\tdB", "A-weighted Ldiff\t-\tdB",
                               "Background noise correction\t1.0\tdB", "A-weighted Lm\t46.0\tdB",
                               "A-weighted Lf\t41.0\tdB", "A-weighted Ldiff\t2.0\tdB",
                               "Background noise correction\t1.0\tdB ** TOO HIGH **",
                               "A-weighted Lm\t47.0\tdB", "A-weighted Lf\t42.0\tdB",
                               "A-weighted Ldiff\t3.0\tdB", "Background noise correction\t1.0\tdB"}));
    EXPECT_EQ(lines[81], "'Beurteilungs' Value\t55.0\tdB ** BGN TOO HIGH **");
    // The list has six pairs of rows. Period 3 has times in the file as well, but being switched
    // off in the setup takes precedence over them.
    const std::vector<std::string> measured(lines.begin() + 82, lines.end());
    EXPECT_EQ(measured, (std::vector<std::string>{
                            "Measured from\t070000\t07.00.00", "Measured until\t080000\t08.00.00",
                            "Measured from\t--.--.--", "Measured until\t--.--.--", "Measured from\t-\tOFF",
                            "Measured until\t-\tOFF", "Measured from\t070000\t07.00.00",
                            "Measured until\t080000\t08.00.00", "Measured from\t070000\t07.00.00",
                            "Measured until\t080000\t08.00.00", "Measured from\t070000\t07.00.00",
                            "Measured until\t080000\t08.00.00"}));
}

TEST(Vex412KommuneSheet, AssessmentMarks)
{
    struct Case {
        const char *name;
        KommuneCase file;
        const char *line;
    };
    // Just the assessment word changes, so period 2 still has its low Ldiff of 2.0 dB. The
    // overload mark must therefore win over the background mark.
    KommuneCase overloaded;
    overloaded.assessment = 0x8000 | fx::LevelWord(55);
    KommuneCase clear;
    clear.ldiff[1] = 500;
    clear.ldiff[2] = 500;
    // A period without measurement has no say, whatever its Ldiff.
    KommuneCase unmeasuredLow = clear;
    unmeasuredLow.ldiff[0] = 0;
    // Differs from the case before by the Lm of period 1 alone. Once that period counts as
    // measured, its Ldiff of 0 brings the mark back.
    KommuneCase measuredLow = unmeasuredLow;
    measuredLow.lm0 = fx::LevelWord(44);
    for (const Case &c :
         {Case{"overloaded", overloaded, "55.0\tdB ** Ovl **"}, Case{"clear", clear, "55.0\tdB"},
          Case{"unmeasured_period_low", unmeasuredLow, "55.0\tdB"},
          Case{"measured_period_low", measuredLow, "55.0\tdB ** BGN TOO HIGH **"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        const auto lines = ConvertKommune(KommuneFile(c.file), &messages);
        EXPECT_EQ(fx::LineOf(lines, "'Beurteilungs' Value"), std::string("'Beurteilungs' Value\t") + c.line);
    }
}

TEST(Vex412KommuneSheet, ShortRecordsKeepTheRowsWrittenSoFar)
{
    // Each block is read whole before its rows are written. A cut inside the first block of 119
    // bytes leaves the title; a second block of 127 bytes that lacks its last byte leaves 1 + 3 +
    // 49 = 53 lines.
    for (const auto &[size, lines] :
         {std::pair<std::size_t, std::size_t>{256 + 100, 1u}, {256 + 119 + 126, 53u}}) {
        SCOPED_TRACE(size);
        std::vector<std::string> messages;
        EXPECT_EQ(ConvertKommune(KommuneFile({}, size), &messages).size(), lines);
        EXPECT_EQ(messages, std::vector<std::string>{kReadError});
    }
}
