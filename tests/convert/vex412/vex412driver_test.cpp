// The conversion driver sends raw Vex412 files to their converter, for text sheets and .xlsx.

#include "common/listtext.h"
#include "convert/fileconverter.h"
#include "platform/excel/xlsxread.h"
#include "vex412fixture.h"

#include <gtest/gtest.h>

using namespace convert;

namespace fx = vex412fixture;
using vexhaul::test::TempTree;

TEST(Vex412Driver, ConvertsARawLevelFileToTextSheets)
{
    fx::TestBench bench;
    const TempTree &tree = bench.tree;
    fx::LevelFile level = fx::StandardLevelFile();
    const std::vector<uint8_t> bytes = level.bytes();
    const std::string path = tree.write("L0003.VBF", std::string(bytes.begin(), bytes.end()));

    // The second argument picks the output: false gives text sheets here, true an .xlsx workbook
    // in the next test. The answer is a list in text form with one row for this file, where column
    // 0 is the escaped path without extension and column 4 the format.
    const std::string results = FileConverter().ConvertFile(path, false);
    EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
    CMultiArray list(results);
    ASSERT_EQ(list.GetSize(), 1) << results;
    EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path("L0003"));
    EXPECT_EQ(list[0][4].GetValue(), "txt");
    const std::string data = TempTree::read(tree.path("L0003_Data.txt"));
    // The fixture stores 60 + i dB in A level word i, and Leq is word 6, hence 66.0.
    EXPECT_NE(data.find("A-weighted Leq\t66.0\tdB\r\n"), std::string::npos) << data;
    // The first period is (a - b) / 2 = 5, and the overload bit of its first word makes OVL 1.
    // Marker 'A' starts at period 6, which leaves the Mrk column of period 5 blank.
    EXPECT_NE(
        data.find(
            "Period#\tOVL\t  A FSPL\t  A  Leq\tMrk\r\n5\t1\t40.0\t41.0\t \r\n6.0\t0.0\t42.0\t43.0\tA\r\n"),
        std::string::npos);
    EXPECT_NE(TempTree::read(tree.path("L0003_Setup.txt")).find("Directory name\t[NOISE1]\r\n"),
              std::string::npos);
}

TEST(Vex412Driver, ConvertsARawKommuneFileToAWorkbook)
{
    fx::TestBench bench;
    const TempTree &tree = bench.tree;
    fx::FileBuilder kommune(3, 2);
    kommune.body = fx::Bytes(119 + 127);
    kommune.body.u16(20, fx::LevelWord(55.5));
    const std::vector<uint8_t> bytes = kommune.bytes();
    const std::string path = tree.write("K1.vbf", std::string(bytes.begin(), bytes.end()));

    const std::string results = FileConverter().ConvertFile(path, true);
    EXPECT_EQ(bench.TakeMessages(), std::vector<std::string>{});
    CMultiArray list(results);
    ASSERT_EQ(list.GetSize(), 1) << results;
    EXPECT_EQ(list[0][4].GetValue(), "xlsx");
    const vexhaul::test::XlsxContent book = vexhaul::test::readXlsx(tree.path("K1.xlsx"));
    ASSERT_TRUE(book.ok) << book.error;
    EXPECT_EQ(book.sheetNames, (std::vector<std::string>{"Data", "Setup"}));
    // Date and time come from the BCD digits 150399134507 at setup offset 9. Four backslashes in
    // the literal are two in the compared text.
    EXPECT_EQ(book.cell("Data", 1, 1), "str:\"NOISE1 0003 KOM  DATA   15\\\\03\\\\99 13.45.07\"");
    EXPECT_EQ(book.cell("Data", 5, 1), "str:\"A-weighted Leq\"");
    EXPECT_EQ(book.cell("Data", 5, 2), "float:55.5");
    EXPECT_EQ(book.cell("Setup", 2, 2), "str:\"[NOISE1]\"");
    EXPECT_EQ(book.cell("Setup", 8, 1), "str:\"Fullscale\"");
    EXPECT_EQ(book.cell("Setup", 8, 2), "int:100");
}

// Through the driver, which opens the file once and hands the converter its open file, a raw
// file whole or cut gives the sheet and the messages the converter gives when it opens the file
// itself.
TEST(Vex412Driver, WholeAndCutFilesConvertAsTheConverterAloneConvertsThem)
{
    fx::LevelFile level = fx::StandardLevelFile();
    const std::vector<uint8_t> whole = level.bytes();
    ASSERT_GT(whole.size(), 300u);
    // The whole file, then cuts inside the last sample word, the level block (256 to 383), the
    // setup block (128 to 255) and the header.
    for (std::size_t size :
         {whole.size(), whole.size() - 1, std::size_t{300}, std::size_t{170}, std::size_t{7}}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        // Runs on a bench of its own, gone before the next one is created. Both runs use the base
        // name m, because a message can name the file.
        const fx::Converted alone = fx::ConvertData("m", bytes);

        fx::TestBench bench;
        const std::string path = bench.tree.write("m.vbf", std::string(bytes.begin(), bytes.end()));
        const std::string result = FileConverter().ConvertFile(path, false);
        EXPECT_EQ(bench.TakeMessages(), alone.messages);
        EXPECT_EQ(bench.SheetLines("m", "Data"), alone.data);
        // Just emptiness is compared, because the driver's answer holds the path of a temp folder,
        // which differs from run to run.
        EXPECT_EQ(result.empty(), alone.result.empty());
        // Equal messages would also hold if both runs stayed silent, so the count is checked too.
        if (size < whole.size()) {
            EXPECT_EQ(alone.messages.size(), 1u) << "a cut file is reported";
        }
    }
}
