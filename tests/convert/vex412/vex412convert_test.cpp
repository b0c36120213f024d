/*
 * Checks the Vex412 converter on files built in memory: the Setup listing, the level format and
 * the files it refuses. RichSetupFile fills the setup block for a listing that is compared whole,
 * while the table tests change a few fields and look for single rows. Rows are TAB-separated, and
 * the blanks that pad a name count in the comparison. FormatLevel is tried after a conversion, as
 * it depends on a setting of the converted file.
 */
#include "convert/conversionrequest.h"
#include "convert/vex412/vex412convertxl.h"
#include "vex412fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace convert;

namespace fx = vex412fixture;

namespace {

// A setup that reaches every branch of the listing: a parallelepiped surface, K2 too high, one
// day period switched off, logged parameters named after the Slow weighting.
fx::FileBuilder RichSetupFile(unsigned mode, unsigned dataKind)
{
    // The order of two calls below matters: byte 82 is the first byte of the time 08001300, and
    // 0x88 has to be written after it. That sets the top bit of the byte, and both ends of period
    // 2 then print OFF. The other way round, the time would wipe the mark out. The 999 at offset
    // 74 is a radius, which this surface type does not list.
    fx::FileBuilder f(mode, dataKind);
    // Byte 29 is the main time constant, 1 for Slow, and it names the logged parameters here
    // because the options at 126 lack bit 0x40. A row number is 8 times the weighting plus the
    // slot, plus 24 for network C: slots 0 and 1 of A give 8 and 9, and slot 5 of C gives 24 + 8 +
    // 5 = 37.
    f.setup.u8(29, 1)
        .u8(30, 2)
        .u8(47, 0xC3) // A: slots 0 and 1; bits 6 and 7 are never looked at
        .u8(50, 0x20) // C: slot 5
        .u8(53, 1)
        .u8(65, 4)
        .i16(66, 250)
        .i16(68, 120)
        .i16(70, 80)
        .i16(72, 100)
        .i16(74, 999)
        .i16(76, 1000)
        .bcd(78, "07001200")
        .bcd(82, "08001300")
        .u8(82, 0x88) // period 2 off
        .bcd(102, "2200")
        .bcd(104, "0600")
        .u16(106, fx::LevelWord(3.0))
        .u16(108, fx::LevelWord(10.0))
        .u16(118, 0x2300)
        .u16(126, 0x0021);
    return f;
}

} // namespace

TEST(Vex412Setup, ListingFollowsTheSetupBlockRowByRow)
{
    fx::TestBench bench;
    const std::string result = bench.Convert<Vex412ConvertXl>("L0003.VBF", RichSetupFile(1, 1).bytes());
    EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
    EXPECT_NE(result, "");
    // The whole listing is compared, so a new, missing or moved row fails here. Lengths are stored
    // in hundredths of a metre, 250 giving 2.5. Six day periods of four bytes start at offset 78,
    // and the night period follows at 102. The night correction 0x2300 prints as 6.0, since its
    // part 0x0300 is 768 and 768 / 128 = 6; bit 0x2000 does not count towards the number.
    const std::vector<std::string> expected = {
        "NOISE1 0003 LEV  SETUP  15\\03\\99 13.45.07",
        "Directory name\t[NOISE1]",
        "File number\t[0003]",
        "Measurement mode\t1\tLEV ",
        "Data type\t1\tSETUP ",
        "Measurement date\t150399134507\t15\\03\\99 13.45.07",
        "Measurement end date\t150399144507\t15\\03\\99 14.45.07",
        "Fullscale\t100\tdB",
        "Gain\t20\tdB",
        "Networks\t2\tA & C-A",
        "Main time constant\t1\tSLOW",
        "Measurement time setting\t010000\t01.00.00",
        "Short period time\t1000\tms",
        "Long period time\t000100\t00.01.00",
        "Period time select\t0\t>= 1 sec",
        "Percentile 1\t1.0\t%",
        "Percentile 2\t5.0\t%",
        "Percentile 3\t10.0\t%",
        "Percentile 4\t50.0\t%",
        "Percentile 5\t90.0\t%",
        "Percentile 6\t95.0\t%",
        "Percentile 7\t99.0\t%",
        "Percentile 8\t99.5\t%",
        "Auto store\t1\tAutomatic",
        "Polarization voltage\t1\t200V",
        "Power mode: Surface type\t4\tParallelepiped (wall)  ",
        "Power mode: Surface length\t2.5\tm",
        "Power mode: Surface width\t1.2\tm",
        "Power mode: Surface height\t0.8\tm",
        "Power mode: Surface distance\t1.0\tm",
        "Power mode: Environmental correction, K2\t7.8\tdB ** TOO HIGH **",
        "Kommune mode: Day-time machine operating from\t0700",
        "Kommune mode: Day-time machine operating until\t1200",
        "Kommune mode: Day-time machine operating from\tOFF",
        "Kommune mode: Day-time machine operating until\tOFF",
        "Kommune mode: Day-time machine operating from\t0000",
        "Kommune mode: Day-time machine operating until\t0000",
        "Kommune mode: Day-time machine operating from\t0000",
        "Kommune mode: Day-time machine operating until\t0000",
        "Kommune mode: Day-time machine operating from\t0000",
        "Kommune mode: Day-time machine operating until\t0000",
        "Kommune mode: Day-time machine operating from\t0000",
        "Kommune mode: Day-time machine operating until\t0000",
        "Kommune mode: Night-time machine operating from\t2200",
        "Kommune mode: Night_time machine operating until\t0600",
        "Kommune mode: Day-time tone correction\t3.0\tdB",
        "Kommune mode: Day-time tone correction\t-\tdB",
        "Kommune mode: Day-time tone correction\t0.0\tdB",
        "Kommune mode: Day-time tone correction\t0.0\tdB",
        "Kommune mode: Day-time tone correction\t0.0\tdB",
        "Kommune mode: Day-time tone correction\t0.0\tdB",
        "Kommune mode: Night-time tone correction\t6.0\tdB",
        "Sample mode logged par\t8\tA SSPL",
        "Sample mode logged par\t9\tA  Leq",
        "Sample mode logged par\t37\tC Peak",
        "Data file software version\t0x2600",
        "Data file options\t0x0021\t1,6",
    };
    EXPECT_EQ(bench.SheetLines("L0003", "Setup"), expected);
    // A setup-only file writes nothing on "Data".
    EXPECT_EQ(bench.Sheet("L0003", "Data"), "\r\n");
}

TEST(Vex412Setup, SurfaceRowsAndCodesOutsideTheirTables)
{
    struct Case {
        const char *name;
        unsigned surfaceType, mode, dataKind, networks;
        std::vector<std::string> present, absent;
    };
    // Offset 74 holds 150 in all three cases, the radius in hundredths of a metre. The hemisphere
    // prints it as 1.5 and leaves the length out; the corner box leaves the radius out and lists
    // the distance. Surface type 9 has no name but still gets the length row, so an unknown code
    // does not shorten the listing to nothing.
    const std::vector<Case> cases = {
        {"hemisphere",
         1,
         2,
         1,
         0,
         {"Power mode: Surface type\t1\tHemisphere (wall)      ", "Power mode: Surface radius\t1.5\tm",
          "Networks\t0\tA & C  "},
         {"Power mode: Surface length"}},
        {"corner_box",
         5,
         3,
         1,
         1,
         {"Power mode: Surface type\t5\tParallelepiped (corner)", "Power mode: Surface distance\t0.0\tm",
          "Measurement mode\t3\tKOM ", "Networks\t1\tC & A  "},
         {"Power mode: Surface radius"}},
        // Codes from a damaged file show "?" instead of reading past a name table.
        {"unknown_codes",
         9,
         2,
         9,
         7,
         {"Power mode: Surface type\t9\t?", "Data type\t9\t?", "Networks\t7\t?",
          "Power mode: Surface length\t0.0\tm"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TestBench bench;
        fx::FileBuilder f(c.mode, c.dataKind);
        f.setup.u8(65, c.surfaceType).i16(74, 150).u8(30, c.networks);
        bench.Convert<Vex412ConvertXl>("s.vbf", f.bytes());
        const auto lines = bench.SheetLines("s", "Setup");
        for (const std::string &line : c.present)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        // An index equal to the number of lines stands for not found.
        for (const std::string &label : c.absent)
            EXPECT_EQ(fx::LineIndex(lines, label), lines.size()) << label;
    }
}

TEST(Vex412Setup, LoggedParametersPerWeightingOrAfterTheMainWeighting)
{
    struct Case {
        const char *name;
        unsigned options, timeConstant;
        std::vector<unsigned> masks;
        std::vector<std::string> rows;
    };
    // The masks fill bytes 47 to 52, three for network A and three for C, and all six count when
    // option bit 0x40 is set. The 0x02 in C's Slow mask asks for Leq, which that group lacks, so
    // no row 33 appears. In main_weighting, A's 0x21 sets slots 0 and 5, rows 16 and 21: Peak is
    // offered there although the separate Impulse group has none. C's 0x02 gives 24 + 16 + 1 = 41.
    // Weighting code 7 leads to 8 * 7 = 56 and 24 + 56 = 80.
    const std::vector<Case> cases = {
        // The Slow groups offer SPL, Max and Min only, the Impulse groups all but Peak.
        {"per_weighting",
         0x41,
         0,
         {0x3F, 0x3F, 0x3F, 0x02, 0x02, 0x02},
         {"0\tA FSPL", "1\tA  Leq", "2\tA FMax", "3\tA FMin", "4\tA  SEL", "5\tA Peak", "8\tA SSPL",
          "10\tA SMax", "11\tA SMin", "16\tA ISPL", "17\tA ILeq", "18\tA IMax", "19\tA IMin", "20\tA ISEL",
          "25\tC  Leq", "41\tC ILeq"}},
        // Without the option only the first byte of each network counts, named after the main
        // weighting (Impulse here).
        {"main_weighting",
         0,
         2,
         {0x21, 0x3F, 0x3F, 0x02, 0x3F, 0x3F},
         {"16\tA ISPL", "21\tA Peak", "41\tC ILeq"}},
        // A main weighting code beyond the table gives indexes past the names: shown as "?".
        {"corrupt_weighting", 0, 7, {0x01, 0, 0, 0x01, 0, 0}, {"56\t?", "80\t?"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TestBench bench;
        fx::FileBuilder f(1, 1);
        f.setup.u16(126, c.options).u8(29, c.timeConstant);
        for (std::size_t k = 0; k < c.masks.size(); ++k)
            f.setup.u8(47 + k, c.masks[k]);
        bench.Convert<Vex412ConvertXl>("p.vbf", f.bytes());
        std::vector<std::string> rows;
        // The prefix with its TAB is 23 characters long, so substr(23) leaves the row number and
        // the name. Comparing the collected rows as a list also catches surplus ones.
        for (const std::string &line : bench.SheetLines("p", "Setup"))
            if (line.rfind("Sample mode logged par\t", 0) == 0)
                rows.push_back(line.substr(23));
        EXPECT_EQ(rows, c.rows);
    }
    // The options text numbers the bits from 1: 0x0041 has bits 0 and 6 set and lists 1,7.
    fx::TestBench bench;
    fx::FileBuilder f(1, 1);
    f.setup.u16(126, 0x41);
    bench.Convert<Vex412ConvertXl>("o.vbf", f.bytes());
    EXPECT_EQ(fx::LineOf(bench.SheetLines("o", "Setup"), "Data file options"),
              "Data file options\t0x0041\t1,7");
}

TEST(Vex412ConvertXl, FormatLevelByKind)
{
    fx::TestBench bench;
    fx::FileBuilder f(1, 1); // fullscale 100 dB
    const std::vector<uint8_t> bytes = f.bytes();
    bench.tree.write("f.vbf", std::string(bytes.begin(), bytes.end()));
    // FormatLevel reads the fullscale of the file its converter converted.
    const ConversionRequest request = RawFileRequest(bench.tree.root(), "f.vbf", 2);
    Vex412ConvertXl converter(request);
    converter.Convert();
    struct Case {
        int kind;
        uint16_t word;
        const char *text;
    };
    // Kinds 1, 2 and 3 read the lower 15 bits as 128ths of a dB above -64: 0x4000 is 128 - 64 =
    // 64.0. In kinds 1 and 2 a zero there gives a dash. Kind 2 prints 0x53C0, exactly 103.5 and so
    // 3.5 above fullscale, but shows OR one step higher; with the top bit set, that same level
    // prints as a number. Kind 0 takes off 100 instead, so 0x4000 is 28.0 and zero is a plain
    // -100.0. Kind 5 takes off nothing: 0x0180 is 384 / 128 = 3.0.
    for (const Case &c : {
             Case{1, 0x4000, "        64.0"},
             Case{1, 0x0000, "         \"-\""},
             Case{1, 0x8000, "         \"-\""},
             Case{3, 0xC000, "        64.0"},
             Case{2, 0x53C1, "        \"OR\""},
             Case{2, 0x53C0, "       103.5"},
             Case{2, 0x8000, "         \"-\""},
             Case{2, 0xD3C1, "       103.5"},
             Case{0, 0x4000, "        28.0"},
             Case{0, 0x0000, "      -100.0"},
             Case{5, 0x0180, "         3.0"},
             Case{5, 0x0000, "         0.0"},
             Case{1, 0x0001, "       -64.0"},
             Case{1, 0x7FFF, "       192.0"},
         }) {
        std::string out;
        converter.FormatLevel(out, c.kind, c.word);
        EXPECT_EQ(out, c.text) << "kind " << c.kind << " word " << std::hex << c.word;
    }
}

TEST(Vex412ConvertXl, RefusedAndUnreadableFilesReportAndSave)
{
    auto cut = [](std::vector<uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const std::vector<uint8_t> setupOnly = fx::FileBuilder(1, 1).bytes();
    // Tag 0 is reported as family 151, in line with the Vex407 converter, which treats the two
    // alike. Modes 0 and 9 have an empty message list and are still saved, so silence here does
    // not mean that rows were written. setup_cut ends 72 bytes into the setup block and gets the
    // same read error as a file cut within its header.
    const std::vector<vexhaul::test::ConversionRefusal> cases = {
        {"not_a_raw_name",
         "noise.txt",
         setupOnly,
         true,
         {"WARNING\nIllegal directory or file type for CONVERT function!"},
         false},
        {"missing_file",
         "gone.vbf",
         {},
         false,
         {"ERROR MESSAGE\nUnable to open file: gone.vbf"},
         true},
        {"five_bytes", "five.vbf", cut(setupOnly, 5), true, {fx::kReadError}, true},
        {"vex407_file",
         "v407.vbf",
         fx::FileBuilder(1, 1, 151).bytes(),
         true,
         {"WARNING\nThis file originates from: 151"},
         true},
        {"tag_zero",
         "v0.vbf",
         fx::FileBuilder(1, 1, 0).bytes(),
         true,
         {"WARNING\nThis file originates from: 151"},
         true},
        {"setup_cut", "cutsetup.vbf", cut(setupOnly, 200), true, {fx::kReadError}, true},
        // Mode 0 and modes this program does not know write nothing and say nothing.
        {"mode_none", "none.vbf", fx::FileBuilder(0, 2).bytes(), true, {}, true},
        {"mode_unknown", "nine.vbf", fx::FileBuilder(9, 2).bytes(), true, {}, true},
        // A name longer than any fixed buffer is shown whole.
        {"long_name",
         std::string(200, 'n') + ".vbf",
         {},
         false,
         {"ERROR MESSAGE\nUnable to open file: " + std::string(200, 'n') + ".vbf"},
         true},
    };
    vexhaul::test::ExpectRefusals<Vex412ConvertXl>(cases);
}
