/*
 * Runs Vex407 raw files through the converter, either directly or by way of FileConverter, and
 * checks the sheets, the result string and the prompted messages. The parameterised suite takes
 * fx::AllFixtures() and holds both routes to one set of golden files, so the two must agree byte
 * for byte. The single tests build files with FileBuilder, change a few bytes by offset and look
 * for particular rows. A TestBench supplies the temp folder the files are written to and collects
 * the messages, so it has to exist before the conversion and outlive the reading of the sheets.
 */
#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/conversionrequest.h"
#include "convert/fileconverter.h"
#include "convert/showtr407error.h"
#include "convert/vex407/vex407convertxl.h"
#include "support/temptree.h"
#include "vex407fixture.h"
#include "vex407testbench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace convert;

using common::App;

namespace fx = vex407fixture;
using vexhaul::test::TempTree;

namespace {

std::string GoldenPath(const std::string &name)
{
    return vexhaul::test::fixturePath("convert/vex407/" + name + ".expected.txt");
}

// Compares with the golden file; VEXHAUL_UPDATE_GOLDEN=1 rewrites it instead.
void ExpectGolden(const std::string &name, const std::string &actual)
{
    const std::string path = GoldenPath(name);
    // The variable's presence decides, not its value: an empty or 0 setting rewrites too. In that
    // mode the function returns before the comparison, so a run with it set proves nothing about
    // the sheets.
    if (std::getenv("VEXHAUL_UPDATE_GOLDEN") != nullptr) {
        // Binary mode keeps the \r\n line ends of the sheets as they are, which the byte
        // comparison depends on.
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, TempTree::read(path)) << "golden file " << path;
}

class Vex407Golden : public testing::TestWithParam<fx::Fixture> {};

} // namespace

// Every mode, data kind and version gate, converted to text sheets and compared byte for byte.
// Each case has a converter of its own, as the conversion driver makes one per file.
TEST_P(Vex407Golden, SheetsMatchTheGoldenText)
{
    const fx::Fixture &fixture = GetParam();
    fx::TestBench bench;
    const std::string result = bench.Convert<Vex407ConvertXl>(fixture.name + ".vbf", fixture.bytes);
    EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
    const std::string stem = bench.tree.root() + "/" + fixture.name;
    // rfind with position 0 can match only at the very beginning, so this is a starts-with test:
    // the result opens with the save path, escaped as list text, and a comma.
    EXPECT_EQ(result.rfind(EscapeListText(stem) + ",", 0), 0u) << result;
    // The written files follow in braces after the output kind, Data before Setup.
    EXPECT_NE(result.find(",txt,{" + EscapeListText(stem + "_Data.txt") + "," +
                          EscapeListText(stem + "_Setup.txt") + "}"),
              std::string::npos)
        << result;
    ExpectGolden(fixture.name + "_Data", bench.Sheet(fixture.name, "Data"));
    ExpectGolden(fixture.name + "_Setup", bench.Sheet(fixture.name, "Setup"));
}

// The conversion driver opens the file once and hands the converter its open file: the sheets
// are the same golden bytes.
TEST_P(Vex407Golden, DriverWritesTheSameSheetsThroughItsOneOpen)
{
    const fx::Fixture &fixture = GetParam();
    fx::TestBench bench;
    const std::string path =
        bench.tree.write(fixture.name + ".vbf", std::string(fixture.bytes.begin(), fixture.bytes.end()));
    const std::string result = FileConverter().ConvertFile(path, false);
    EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
    EXPECT_NE(result, "");
    // SheetsMatchTheGoldenText uses these golden names as well. Under VEXHAUL_UPDATE_GOLDEN both
    // tests write them, so a difference between the two routes shows up only in a later run
    // without the variable.
    ExpectGolden(fixture.name + "_Data", bench.Sheet(fixture.name, "Data"));
    ExpectGolden(fixture.name + "_Setup", bench.Sheet(fixture.name, "Setup"));
}

// The fixture name becomes the test name, where googletest takes just letters, digits and
// underscores and no duplicates. A new fixture needs a name that fits and a golden file for both
// sheets.
INSTANTIATE_TEST_SUITE_P(AllModes, Vex407Golden, testing::ValuesIn(fx::AllFixtures()),
                         [](const testing::TestParamInfo<fx::Fixture> &info) { return info.param.name; });

TEST(ShowTr407Error, ShowsTheTitleLineAndTheEntryWithItsDetail)
{
    fx::TestBench bench;
    // The flag picks the title line: false gives WARNING, true gives ERROR MESSAGE. The number
    // decides what becomes of the detail: 24 puts it after the text and 18 before it, 3 drops it,
    // 2 called without one ends at the colon, and 27 falls back to showing its own number and
    // drops the detail.
    EXPECT_EQ(ShowTr407Error(24, false, "156"), 0);
    EXPECT_EQ(ShowTr407Error(3, true, "x"), 0);
    ShowTr407Error(18, true, "M0012.VBF");
    ShowTr407Error(2, true);
    ShowTr407Error(27, false, "x");
    EXPECT_EQ(bench.TakeMessages(),
              (std::vector<std::string>{
                  "WARNING\nThis file originates from: 156", "ERROR MESSAGE\nCommunication error with TR407!",
                  "ERROR MESSAGE\nM0012.VBF exists in current PC directory!",
                  "ERROR MESSAGE\nError when  reading from file, size = 0: ", "WARNING\nError number: 27"}));
    // m_LastResult holds the last message shown, title line included.
    EXPECT_EQ(App().m_LastResult, "WARNING\nError number: 27");
}

TEST(Vex407ConvertXl, FormatLevelMarksNoValueAndOverRangeByKind)
{
    fx::TestBench bench;
    fx::FileBuilder file(1, 1, 0x3010);
    file.setup.i16(37, 24);
    bench.tree.write("f24.vbf", file.str());
    // FormatLevel reads the fullscale of the file its converter converted.
    const ConversionRequest request = RawFileRequest(bench.tree.root(), "f24.vbf", 2);
    Vex407ConvertXl converter(request);
    converter.Convert();
    struct Case {
        int kind;
        uint16_t word;
        const char *text;
    };
    // A word holds hundredths of a dB from 64 dB in 15 bits: 0x17D4 is 6100, so 61.0 + 64 = 125.0.
    // Kind 1 prints that, while kind 2 gives OR at this fullscale but still prints 0x1194, which
    // is 4500, as 109.0. 0x4054 is -16300 as a signed 15-bit number, or -99.0 dB: kind 0 prints
    // it, kind 1 shows a dash. 0xBFAC and 0xC054 are the two no-value words with the overload bit
    // set, and they still give a dash.
    for (const Case &c :
         {Case{2, 0x17D4, "          OR"}, Case{1, 0x17D4, "       125.0"}, Case{0, 0x4054, "       -99.0"},
          Case{1, 0x4054, "           -"}, Case{3, 0xBFAC, "           -"}, Case{2, 0xC054, "           -"},
          Case{2, 0x1194, "       109.0"}, Case{0, 0x0000, "        64.0"}}) {
        std::string out;
        converter.FormatLevel(out, c.kind, c.word);
        EXPECT_EQ(out, c.text) << c.kind << " " << std::hex << c.word;
    }
}

namespace {

// The family number is stored low byte first at offsets 6 and 7. FileBuilder fills the low byte,
// so the high one is added here: tag 151 with high 2 reads as 2 * 256 + 151 = 663.
std::vector<uint8_t> WithTag(unsigned tag, unsigned high)
{
    fx::FileBuilder file(1, 2, 0x3010, tag);
    file.header.u8(7, high);
    return file.bytes();
}

// Taking the vector by value leaves the caller's bytes whole, so one file can serve several cuts.
// A size above the file's length would append zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST(Vex407ConvertXl, RefusedAndUnreadableFilesReportAndSaveAsThePartSays)
{
    const std::vector<uint8_t> level = fx::FileBuilder(1, 2, 0x3010).bytes();
    // The flag after the bytes says whether the file is put on disk, which is what tells
    // missing_file from empty_file, as both have no bytes; the last flag says whether a result is
    // saved. A name that is not a raw file name is refused without saving, while open, read and
    // family errors still save. setup_cut keeps the 128-byte header and 72 bytes of the setup.
    const std::vector<vexhaul::test::ConversionRefusal> cases = {
        {"not_a_raw_name",
         "noise.txt",
         level,
         true,
         {"WARNING\nIllegal directory or file type for CONVERT function!"},
         false},
        {"missing_file", "gone.vbf", {}, false, {"ERROR MESSAGE\nUnable to open file: gone.vbf"}, true},
        {"empty_file",
         "empty.vbf",
         {},
         true,
         {"ERROR MESSAGE\nError when  reading from file, size = 0: "},
         true},
        {"vex412_file", "v412.vbf", WithTag(156, 0), true, {"WARNING\nThis file originates from: 156"}, true},
        {"tag_with_high_byte",
         "v663.vbf",
         WithTag(151, 2),
         true,
         {"WARNING\nThis file originates from: 663"},
         true},
        // Shorter than its header: the missing bytes read as zeros (family 0), the setup is missing.
        {"five_bytes",
         "five.vbf",
         Cut(level, 5),
         true,
         {"ERROR MESSAGE\nError when  reading from file, size = 0: "},
         true},
        {"setup_cut",
         "cutsetup.vbf",
         Cut(level, 200),
         true,
         {"ERROR MESSAGE\nError when  reading from file, size = 0: "},
         true},
    };
    vexhaul::test::ExpectRefusals<Vex407ConvertXl>(cases);
}

// The driver types a raw file by its family tag (offset 6) alone, as the browser does, so the
// converter itself refuses a family number it does not know; a file too short for the tag is
// refused by the reader.
TEST(Vex407ConvertXl, DriverHandsRawFilesToTheConverterByTheirTag)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::string message;
        bool saved;
    };
    // Six bytes end just before the tag at offset 6, so the refusal comes before the converter has
    // a say and the result stays empty. The five-byte file handed straight to the converter in the
    // test above gets the read error and is saved. A zero low byte alone does not make family 0:
    // with high byte 1 the number is 256, which is refused.
    const std::vector<Case> cases = {
        {"tag_with_high_byte", WithTag(151, 2), "WARNING\nThis file originates from: 663", true},
        {"tag_zero_with_high_byte", WithTag(0, 1), "WARNING\nThis file originates from: 256", true},
        {"six_bytes", Cut(fx::FileBuilder(1, 2, 0x3010).bytes(), 6), "Error 102 connecting file interface",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TestBench bench;
        const std::string fileName = std::string(c.name) + ".vbf";
        bench.tree.write(fileName, std::string(c.bytes.begin(), c.bytes.end()));
        const std::string result = FileConverter().ConvertFile(bench.tree.path(fileName), false);
        EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(result.empty(), !c.saved) << result;
        if (c.saved) {
            // A refused file that is saved still leaves both sheets on disk, holding nothing but a
            // line end.
            EXPECT_EQ(bench.Sheet(c.name, "Data"), "\r\n");
            EXPECT_EQ(bench.Sheet(c.name, "Setup"), "\r\n");
        }
    }
}

TEST(Vex407ConvertXl, FamilyZeroConvertsExactlyAsVex407)
{
    fx::TestBench bench;
    for (unsigned tag : {151u, 0u}) {
        fx::FileBuilder file(6, 3, 0x3010, tag);
        // The level is there for the last check of the test: two empty sheets would also be equal,
        // so one known row, 95.5 dB, has to be found as well.
        file.body.block().u16(58, fx::LevelWord(95.5)).u8(69, 1);
        bench.Convert<Vex407ConvertXl>("tag" + std::to_string(tag) + ".vbf", file.bytes());
    }
    EXPECT_TRUE(bench.TakeMessages().empty());
    EXPECT_EQ(bench.Sheet("tag0", "Data"), bench.Sheet("tag151", "Data"));
    EXPECT_EQ(bench.Sheet("tag0", "Setup"), bench.Sheet("tag151", "Setup"));
    EXPECT_NE(bench.Sheet("tag0", "Data").find("Event max fast\t95.5\tdB"), std::string::npos);
}

TEST(Vex407ConvertXl, CalibrationFileGivesTwoEmptySheetsWithoutMessage)
{
    fx::TestBench bench;
    const std::string result =
        bench.Convert<Vex407ConvertXl>("cal.vbf", fx::FileBuilder(9, 1, 0x3010).bytes());
    EXPECT_TRUE(bench.TakeMessages().empty());
    EXPECT_NE(result, "");
    // The listing is exact, so a stray extra file left in the folder fails the test too.
    EXPECT_EQ(bench.tree.list(), (std::vector<std::string>{"cal.vbf", "cal_Data.txt", "cal_Setup.txt"}));
}

TEST(Vex407ConvertXl, BlanksAndDotsOfTheNameBecomeUnderscoresInTheSavePathOnly)
{
    fx::TestBench bench;
    const std::string result =
        bench.Convert<Vex407ConvertXl>("A B.C.vbf", fx::FileBuilder(9, 1, 0x3010).bytes());
    const std::string root = EscapeListText(bench.tree.root());
    // For A B.C.vbf the save path ends in A_B_C, followed by the folder and then A_B and C as two
    // fields. The files in the braces keep the blank and the dot of the source name.
    EXPECT_EQ(result, root + "/A_B_C," + root + ",A_B,C,txt,{" +
                          EscapeListText(bench.tree.path("A B.C_Data.txt")) + "," +
                          EscapeListText(bench.tree.path("A B.C_Setup.txt")) + "}");
}

TEST(Vex407ConvertXl, OpensTheFileInItsFolderNotTheCurrentOne)
{
    // The test's current folder holds no such file; a trailing slash on the folder is dropped.
    fx::TestBench bench;
    bench.tree.write("sub/lvl.vbf", fx::FileBuilder(1, 1, 0x3010).str());
    // The static Convert takes folder, file name and output kind: 2 gives text sheets, 1 the
    // workbook of ExcelKindSavesOneWorkbookWithBothSheets.
    const std::string result = Vex407ConvertXl::Convert(bench.tree.path("sub") + "/", "lvl.vbf", 2);
    EXPECT_TRUE(bench.TakeMessages().empty());
    EXPECT_NE(TempTree::read(bench.tree.path("sub/lvl_Setup.txt")).find("Directory name\tROOM01"),
              std::string::npos);
    EXPECT_NE(result, "");
}

TEST(Vex407ConvertXl, CodesOutsideTheNameTablesShowTheFallbackText)
{
    fx::TestBench bench;
    fx::FileBuilder file(2, 1, 0x3010);
    // A code without a name is printed as its number with a question mark for the text: 99 in byte
    // 19 gives 99.0 and ?, and the 0xEE bytes of the scan block give 238.0 and ?. The data kind 9
    // turns the title row into FREQ ?.
    file.setup.u8(15, 200).u8(19, 99).u8(20, 250).u8(21, 9);
    file.header.u8(3, 9); // data kind beyond its table
    fx::BlockRef scan = file.body.block();
    for (int offset = 0; offset < 17; ++offset)
        if (offset != 4 && offset != 5 && offset != 6)
            scan.u8(offset, 0xEE);
    bench.Convert<Vex407ConvertXl>("codes.vbf", file.bytes());
    EXPECT_TRUE(bench.TakeMessages().empty());
    const std::string setup = bench.Sheet("codes", "Setup");
    EXPECT_NE(setup.find("ROOM01 0012 FREQ ?\t"), std::string::npos) << setup;
    EXPECT_NE(setup.find("Bandwidth/Network\t99.0\t?\r\n"), std::string::npos) << setup;
    EXPECT_NE(setup.find("Noise type\t238.0\t?\r\n"), std::string::npos) << setup;
    EXPECT_NE(setup.find("Scan bandwidth\t238.0\t?\r\n"), std::string::npos) << setup;
}

TEST(Vex407ConvertXl, OneConverterGivesTheSameSheetsAsFreshOnes)
{
    // Nothing of one file (records, markers, areas, selected columns, cursors) leaks into the next.
    const auto fixtures = fx::AllFixtures();
    FileConverter shared; // one driver serves every file of a command
    // An empty vector stands for the catalogue's order, a non-empty one for the reverse; its
    // content is not read. Going both ways puts a different file before each fixture, so a
    // leftover from either neighbour would show. The driver lives through both passes.
    for (const auto &order : {std::vector<std::size_t>{}, std::vector<std::size_t>{1}}) {
        for (std::size_t i = 0; i < fixtures.size(); ++i) {
            const fx::Fixture &a = fixtures[order.empty() ? i : fixtures.size() - 1 - i];
            fx::TestBench bench;
            shared.ConvertFile(bench.tree.write(a.name + ".vbf", std::string(a.bytes.begin(), a.bytes.end())),
                               false);
            const std::string data = bench.Sheet(a.name, "Data"), setup = bench.Sheet(a.name, "Setup");
            // The second bench has a folder of its own, so the same file name can be converted
            // again without touching the first sheets.
            fx::TestBench freshBench;
            freshBench.Convert<Vex407ConvertXl>(a.name + ".vbf", a.bytes);
            EXPECT_EQ(data, freshBench.Sheet(a.name, "Data")) << a.name;
            EXPECT_EQ(setup, freshBench.Sheet(a.name, "Setup")) << a.name;
        }
    }
}

namespace {

// Cells of one worksheet as "row,column=value" lines, read with Debian's python3-openpyxl.
std::string WorksheetCells(const std::string &path, const std::string &sheet)
{
    // With -c, sys.argv[1] is the path and sys.argv[2] the sheet name. Rows and columns count from
    // 1, and empty cells are left out. Values are printed with repr, so a text cell comes out
    // quoted, as in 2,3='ON', and a number bare, as in 3,2=95.5, which lets a test tell the two
    // cell types apart.
    const std::string command =
        "/usr/bin/python3 -c \"import openpyxl,sys\n"
        "ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]\n"
        "for row in ws.iter_rows():\n"
        "    for c in row:\n"
        "        if c.value is not None: print(f'{c.row},{c.column}={c.value!r}')\" '" +
        path + "' '" + sheet + "'";
    std::string out;
    // If the pipe cannot be opened or Python fails, the text stays empty or short. The exit status
    // is not looked at; the caller's search for a cell then fails and prints what came.
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

} // namespace

TEST(Vex407ConvertXl, ExcelKindSavesOneWorkbookWithBothSheets)
{
    fx::TestBench bench;
    const auto fixtures = fx::AllFixtures();
    // The index depends on the order of AllFixtures(), so the name is asserted next. A fixture
    // inserted before this one stops the test there instead of giving puzzling cell differences.
    const fx::Fixture &event = fixtures[8]; // event_edata
    ASSERT_EQ(event.name, "event_edata");
    bench.tree.write("ev.vbf", std::string(event.bytes.begin(), event.bytes.end()));
    const std::string result = Vex407ConvertXl::Convert(bench.tree.root(), "ev.vbf", 1);
    EXPECT_TRUE(bench.TakeMessages().empty());
    EXPECT_NE(result.find(",xlsx,{"), std::string::npos) << result;
    // Both sheets live in the one workbook, so no text file may appear beside it.
    EXPECT_EQ(bench.tree.list(), (std::vector<std::string>{"ev.vbf", "ev.xlsx"}));
    const std::string data = WorksheetCells(bench.tree.path("ev.xlsx"), "Data");
    EXPECT_NE(data.find("2,1='Event overload flag'\n2,2=1\n2,3='ON'\n"), std::string::npos) << data;
    EXPECT_NE(data.find("3,2=95.5\n"), std::string::npos) << data;
    const std::string setup = WorksheetCells(bench.tree.path("ev.xlsx"), "Setup");
    EXPECT_NE(setup.find("2,1='Directory name'\n2,2='ROOM01'\n"), std::string::npos) << setup;
}
