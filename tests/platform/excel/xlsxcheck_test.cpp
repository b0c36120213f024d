// A saved workbook is read back before it replaces anything: parts cut short by failed writes
// into the writer's temporary files are refused, and the file that stood there stays.

#include "platform/excel/excel.h"
#include "platform/excel/xlsxcheck_p.h"
#include "platform/excel/xlsxread.h"
#include "support/filesizelimit.h"
#include "support/scopedenv.h"
#include "support/smalldisk.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace excel;
using vexhaul::test::readXlsx;
using vexhaul::test::ScopedEnv;
using vexhaul::test::ScopedFileSizeLimit;
using vexhaul::test::TempTree;

namespace {

struct XmlCase {
    const char *label;
    const char *text;
    long long cells; ///< -1: not counted
    bool isWhole;
};

class XmlWhole : public testing::TestWithParam<XmlCase> {};

TEST_P(XmlWhole, FaultsAreFoundWhateverThePieces)
{
    const XmlCase &c = GetParam();
    const std::string text = c.text;
    XmlCompleteness whole;
    whole.Feed(text.data(), text.size());
    EXPECT_EQ(whole.Finish(c.cells).empty(), c.isWhole) << whole.Finish(c.cells);
    // The same text arriving one byte at a time (parts are inflated in pieces).
    XmlCompleteness bytes;
    for (char ch : text)
        bytes.Feed(&ch, 1);
    EXPECT_EQ(bytes.Finish(c.cells), whole.Finish(c.cells));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlWhole,
    testing::Values(
        XmlCase{"Whole", "<?xml version=\"1.0\"?>\r\n<a x=\"1\"><b/><c r=\"A1\" t=\"s\">t</c></a>\n", 1, true},
        XmlCase{"CellsCountedNotColumns", "<a><cols><col/></cols><c r=\"A1\">1</c><c>2</c><c/></a>", 3, true},
        XmlCase{"RootClosesItself", "<?xml version=\"1.0\"?><a x=\"1\"/>\r\n", -1, true},
        XmlCase{"CutInsideATag", "<a><c r=\"A1\" s", -1, false},
        XmlCase{"CutInText", "<a><c><v>12", -1, false},
        XmlCase{"CutAfterAnEndTag", "<a><b></b>", -1, false},
        XmlCase{"CellsLostInTheMiddle", "<a><c r=\"A1\"/><c r=\"A3\"/></a>", 3, false},
        XmlCase{"WrongEndTag", "<a></b>", -1, false},
        XmlCase{"TextAfterTheRoot", "<a/>x", -1, false},
        XmlCase{"Nothing", "", -1, false}),
    [](const testing::TestParamInfo<XmlCase> &info) { return std::string(info.param.label); });

/// A workbook of one sheet "Data" of @p rows rows of five numbers, imported from a text file.
std::shared_ptr<Workbook> bookOfRows(const TempTree &tree, int rows)
{
    std::string text;
    for (int r = 0; r < rows; ++r)
        text += "1;2;3;4;5\r\n";
    const std::string csv = tree.write("rows.csv", text);
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto sheet = book->ActiveSheet();
    sheet->SetName("Data");
    auto table = sheet->QueryTablesAdd("TEXT;" + csv, sheet->Range("A1"));
    table->Put(QueryTableProperty::TextFileSemicolonDelimiter, 1);
    table->Refresh();
    table->Delete();
    return book;
}

/// Runs @p script with Debian's python3 and the arguments; true when it ended with status 0.
bool python(const std::string &script, const std::string &arguments)
{
    return std::system(("/usr/bin/python3 -c '" + script + "' " + arguments).c_str()) == 0;
}

} // namespace

TEST(XlsxCheck, CompleteWorkbookPassesAndDamagedCopiesAreRefused)
{
    TempTree tree;
    bookOfRows(tree, 300)->SaveAs(tree.path("good.xlsx"), kAccessExclusive);
    EXPECT_EQ(CheckXlsxFile(tree.path("good.xlsx"), {1500}), "");
    EXPECT_NE(CheckXlsxFile(tree.path("good.xlsx"), {1499}), "") << "a cell is missing";
    EXPECT_NE(CheckXlsxFile(tree.path("good.xlsx"), {1500, 0}), "") << "a worksheet part is missing";

    const std::string good = TempTree::read(tree.path("good.xlsx"));
    tree.write("cut.xlsx", good.substr(0, good.size() / 2));
    EXPECT_NE(CheckXlsxFile(tree.path("cut.xlsx"), {1500}), "");
    EXPECT_NE(CheckXlsxFile(tree.path("missing.xlsx"), {1500}), "");

    // A valid zip whose worksheet part ends mid-tag, as a failed temporary write leaves it.
    ASSERT_TRUE(python("import sys, zipfile\n"
                       "src = zipfile.ZipFile(sys.argv[1])\n"
                       "dst = zipfile.ZipFile(sys.argv[2], \"w\", zipfile.ZIP_DEFLATED)\n"
                       "for i in src.infolist():\n"
                       "    data = src.read(i.filename)\n"
                       "    if i.filename == \"xl/worksheets/sheet1.xml\": data = data[:len(data) // 2]\n"
                       "    dst.writestr(i, data)\n"
                       "dst.close()\n",
                       tree.path("good.xlsx") + " " + tree.path("halfsheet.xlsx")));
    const std::string fault = CheckXlsxFile(tree.path("halfsheet.xlsx"), {1500});
    EXPECT_NE(fault.find("xl/worksheets/sheet1.xml"), std::string::npos) << fault;
    // The same with a piece lost in the middle, the end intact.
    ASSERT_TRUE(python("import sys, zipfile\n"
                       "src = zipfile.ZipFile(sys.argv[1])\n"
                       "dst = zipfile.ZipFile(sys.argv[2], \"w\", zipfile.ZIP_DEFLATED)\n"
                       "for i in src.infolist():\n"
                       "    data = src.read(i.filename)\n"
                       "    n = len(data)\n"
                       "    if i.filename == \"xl/worksheets/sheet1.xml\": data = data[:n // 3] + data[n // 3 + 4096:]\n"
                       "    dst.writestr(i, data)\n"
                       "dst.close()\n",
                       tree.path("good.xlsx") + " " + tree.path("middle.xlsx")));
    const std::string middle = CheckXlsxFile(tree.path("middle.xlsx"), {1500});
    EXPECT_NE(middle.find("cells"), std::string::npos) << middle;

    // A flipped byte inside the compressed data: inflating or the checksum fails.
    std::string flipped = good;
    const std::size_t at = good.find("xl/worksheets/sheet1.xml") + 200;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
    tree.write("flipped.xlsx", flipped);
    EXPECT_NE(CheckXlsxFile(tree.path("flipped.xlsx"), {1500}), "");
}

TEST(XlsxCheck, WriteFailureInTemporaryFilesKeepsTheEarlierWorkbook)
{
    TempTree tree;
    const std::string temp = tree.mkdir("tmp");
    ScopedEnv tmpdir("TMPDIR", temp);
    bookOfRows(tree, 20)->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
    const std::string earlier = TempTree::read(tree.path("out.xlsx"));
    ASSERT_TRUE(readXlsx(tree.path("out.xlsx")).ok);

    // 4,000 rows: the worksheet's XML is far beyond 64 KB, its zip well below.
    auto book = bookOfRows(tree, 4000);
    {
        ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.isSet());
        try {
            book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
            ADD_FAILURE() << "a workbook cut short was saved";
        } catch (const AutomationError &e) {
            EXPECT_EQ(e.code(), ErrorCode::SaveFailed) << e.what();
        }
    }
    EXPECT_TRUE(TempTree::read(tree.path("out.xlsx")) == earlier) << "the earlier workbook was replaced";
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"out.xlsx", "rows.csv", "tmp"}));
    // Nothing of the failed save is left; the open workbook keeps its import.
    for (const std::string &file : TempTree::files(temp))
        EXPECT_EQ(file.rfind("vexhaul-imports-", 0), 0u) << file;

    // Without the limit the same workbook saves whole.
    book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
    const auto x = readXlsx(tree.path("out.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.cellCount("Data"), 20000);
    book.reset();
    EXPECT_EQ(TempTree::files(temp), std::vector<std::string>{});
}

// A temporary folder without room: a workbook saved in parts writes them there, and the message
// gives the system's reason ("No space left on device"), never the zip library's code for it.
TEST(XlsxCheck, AFullTemporaryFolderIsToldAsNoSpace)
{
    TempTree tree;
    const std::string temp = tree.mkdir("tmp");
    // The imports keep their text in a folder of their own; the save's temporary files go to
    // the small one.
    ScopedEnv tmpdir("TMPDIR", tree.mkdir("imports"));
    // Two sheets, so that the save writes two parts.
    auto book = bookOfRows(tree, 4000);
    auto second = book->SheetsAdd();
    second->SetName("More");
    auto table = second->QueryTablesAdd("TEXT;" + tree.path("rows.csv"), second->Range("A1"));
    table->Put(QueryTableProperty::TextFileSemicolonDelimiter, 1);
    table->Refresh();
    table->Delete();
    int reasons[2];
    ASSERT_EQ(::pipe(reasons), 0);
    const int result = vexhaul::test::OnASmallDisk(temp, "64k", [&] {
        ::close(reasons[0]);
        ::setenv("TMPDIR", temp.c_str(), 1);
        SetSaveThreadsOverride(2);
        std::string reason = "saved";
        try {
            book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
        } catch (const AutomationError &e) {
            reason = e.detail();
        }
        return ::write(reasons[1], reason.data(), reason.size()) == static_cast<ssize_t>(reason.size()) ? 0
                                                                                                        : 1;
    });
    ::close(reasons[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t got; (got = ::read(reasons[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(got));
    ::close(reasons[0]);
    if (result == vexhaul::test::kNoSmallDisk)
        GTEST_SKIP() << "no mount namespace can be made here";
    ASSERT_EQ(result, 0);
    EXPECT_EQ(reason, tree.path("out.xlsx") + ": No space left on device");
    EXPECT_FALSE(std::filesystem::exists(tree.path("out.xlsx")));
}
