// A workbook saved on several threads is the workbook one writer makes: every member of the zip
// but the time stamp is the same, whatever its sheets hold (cells, none, two imports, an
// import at an offset, a deleted sheet), and an import keeps the file it read, so the file's
// name may go before the save. The save threads share no time buffer, and a workbook of many
// imported sheets saves within a small descriptor limit. Small imports are held in memory and
// large ones in a temporary folder made only for them, their lines read back the same way.

#include "platform/excel/excel.h"
#include "platform/excel/textimport_p.h"
#include "platform/excel/xlsxread.h"
#include "support/scopedenv.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace excel;
using vexhaul::test::readXlsx;
using vexhaul::test::ScopedEnv;
using vexhaul::test::TempTree;

namespace {

void import(Worksheet &sheet, const std::string &path, const std::string &cell = "A1", int startRow = 1)
{
    auto table = sheet.QueryTablesAdd("TEXT;" + path, sheet.Range(cell));
    table->Put(QueryTableProperty::TextFileTextQualifier, 1);
    table->Put(QueryTableProperty::TextFileTabDelimiter, 1);
    table->Put(QueryTableProperty::TextFileSemicolonDelimiter, 1);
    table->Put(QueryTableProperty::TextFileStartRow, startRow);
    table->Refresh();
    table->Delete();
}

/// Rows of numbers, texts, Latin-1 and quoted fields; @p seed makes sheets differ.
std::string rowsText(int rows, int seed)
{
    std::string text;
    for (int r = 1; r <= rows; ++r) {
        text += std::to_string(r * seed) + "." + std::to_string(r % 10) + ";T" + std::to_string(r + seed) +
                ";\"a;b " + std::to_string(r) + "\";" + (r % 7 == 0 ? "dB\xb5Pa" : "") + ";;" +
                std::to_string(-r) + "\r\n";
    }
    return text;
}

/// Saves the same workbook at @p path with @p threads threads.
void saveBook(TempTree &tree, const std::string &path, int threads)
{
    SetSaveThreadsOverride(threads);
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto data = book->ActiveSheet();
    data->SetName("Data");
    // The file's name goes after the import: the import keeps what it read.
    const std::string data1 = tree.write("data1.csv", rowsText(3000, 3));
    import(*data, data1);
    ::unlink(data1.c_str());
    book->SheetsAdd()->SetName("Empty");
    auto gone = book->SheetsAdd();
    gone->SetName("Gone");
    import(*gone, tree.write("gone.csv", rowsText(500, 5)));
    auto twice = book->SheetsAdd();
    twice->SetName("Twice");
    import(*twice, tree.write("twice1.csv", rowsText(800, 7)));
    import(*twice, tree.write("twice2.csv", "over;;x\r\n\r\nthird\r\n"), "B2");
    auto offset = book->SheetsAdd();
    offset->SetName("Offset");
    import(*offset, tree.write("offset.csv", rowsText(1200, 11)), "C5", 3);
    gone->Delete();
    book->SheetsAdd()->SetName("Last");
    book->SaveAs(path, kAccessExclusive);
    book->Close();
    SetSaveThreadsOverride(0);
}

/// The members of the zip at @p a that differ from those of @p b (the names, when the lists differ).
std::string differingMembers(const std::string &a, const std::string &b)
{
    const std::string command = "/usr/bin/python3 -c 'import sys, zipfile\n"
                                "a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])\n"
                                "na, nb = a.namelist(), b.namelist()\n"
                                "print(\" \".join(n for n in na if n not in nb or a.read(n) != b.read(n)) if "
                                "na == nb else \"names\", end=\"\")' '" +
                                a + "' '" + b + "'";
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

} // namespace

TEST(ParallelSave, PartsMakeTheWorkbookOneWriterMakes)
{
    TempTree tree;
    saveBook(tree, tree.path("one.xlsx"), 1);
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        const std::string path = tree.path("parts" + std::to_string(threads) + ".xlsx");
        saveBook(tree, path, threads);
        // Only the creation time may differ.
        const std::string differing = differingMembers(tree.path("one.xlsx"), path);
        EXPECT_TRUE(differing == "" || differing == "docProps/core.xml") << differing;
    }
    const auto x = readXlsx(tree.path("parts4.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.sheetNames, (std::vector<std::string>{"Data", "Empty", "Twice", "Offset", "Last"}));
    EXPECT_EQ(x.cell("Data", 1, 1), "float:3.1");
    EXPECT_EQ(x.cell("Data", 7, 4), "str:\"dB\xc2\xb5Pa\"");
    EXPECT_EQ(x.cell("Data", 3000, 3), "str:\"a;b 3000\"");
    EXPECT_EQ(x.cellCount("Empty"), 0);
    EXPECT_EQ(x.cell("Twice", 2, 2), "str:\"over\"");
    // An empty field of the second import leaves the cell of the first.
    EXPECT_EQ(x.cell("Twice", 2, 3), "str:\"a;b 2\"");
    EXPECT_EQ(x.cell("Twice", 2, 4), "str:\"x\"");
    EXPECT_EQ(x.cell("Twice", 4, 2), "str:\"third\"");
    // The third line of the file lands in C5.
    EXPECT_EQ(x.cell("Offset", 5, 3), "float:33.3");
    EXPECT_EQ(x.cell("Offset", 4, 3), "");
    EXPECT_EQ(x.cellCount("Last"), 0);
    // The imported files were kept by the imports only: nothing is left beside the workbooks.
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"gone.csv", "offset.csv", "one.xlsx", "parts2.xlsx",
                                                       "parts4.xlsx", "twice1.csv", "twice2.csv"}));
}

/// @p rows lines "<r>.5;T<r>;<seed>", about 20 bytes each.
std::string fillerText(int rows, int seed)
{
    std::string text;
    for (int r = 1; r <= rows; ++r)
        text += std::to_string(r) + ".5;T" + std::to_string(r) + ";" + std::to_string(seed) + "\r\n";
    return text;
}

TEST(ParallelSave, LargeTextChangedAfterItsImportFailsTheSave)
{
    // A large import is read again at the save, from the file it kept: a file changed since
    // then is not taken for what the import read.
    TempTree tree;
    tree.write("out.xlsx", "earlier");
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto sheet = book->ActiveSheet();
    const std::string large = fillerText(70000, 1);
    ASSERT_GT(large.size(), 1u << 20);
    const std::string csv = tree.write("in.csv", large);
    import(*sheet, csv);
    tree.write("in.csv", large + "1;2;3;4\r\n"); // the same file, rewritten in place
    try {
        book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
        ADD_FAILURE() << "saved cells the import never read";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::SaveFailed);
        EXPECT_NE(e.detail().find("changed after its import"), std::string::npos) << e.detail();
    }
    EXPECT_EQ(TempTree::read(tree.path("out.xlsx")), "earlier");
}

TEST(ParallelSave, SmallImportsAreHeldInMemoryAndLargeOnesInAFolderMadeForThem)
{
    TempTree tree;
    const std::string temp = tree.mkdir("tmp");
    ScopedEnv tmpdir("TMPDIR", temp);
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto small = book->ActiveSheet();
    small->SetName("Small");
    const std::string csv = tree.write("in.csv", "1;2\r\n");
    import(*small, csv);
    // The import holds what it read: no folder is made, and the file may change or go.
    EXPECT_EQ(tree.list("tmp"), std::vector<std::string>{});
    tree.write("in.csv", "1;2;3;4\r\n");
    ::unlink(csv.c_str());
    auto large = book->SheetsAdd();
    large->SetName("Large");
    import(*large, tree.write("large.csv", fillerText(70000, 2)));
    const std::vector<std::string> kept = tree.list("tmp");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("vexhaul-imports-", 0), 0u) << kept[0];
    book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
    book->Close();
    EXPECT_EQ(TempTree::files(temp), std::vector<std::string>{});
    const auto x = readXlsx(tree.path("out.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.cellCount("Small"), 2);
    EXPECT_EQ(x.cell("Small", 1, 2), "int:2");
    EXPECT_EQ(x.cell("Large", 70000, 2), "str:\"T70000\"");
}

TEST(ParallelSave, LinesOfATextInMemoryAreTheLinesOfItsFile)
{
    // A small import is read from memory at the save, a large one from its file: the lines the
    // save splits into cells are the same either way.
    TempTree tree;
    const std::string longLine(3 << 20, 'x');
    const std::vector<std::string> texts = {"",         "1;2\r\n",          "a\nb\n\nc",    "\r\n\r\n",
                                            "no end",   "x;y\r\nlast;\r\n", longLine + "\n" + "z"};
    for (std::size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE(t);
        const std::string path = tree.write("t" + std::to_string(t) + ".csv", texts[t]);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        TextLines fromFile(fd, texts[t].size());
        TextLines fromMemory{std::string_view(texts[t])};
        std::string_view a;
        std::string_view b;
        std::vector<std::string> fileLines;
        std::vector<std::string> memoryLines;
        while (fromFile.Next(a))
            fileLines.emplace_back(a);
        while (fromMemory.Next(b))
            memoryLines.emplace_back(b);
        ::close(fd);
        EXPECT_FALSE(fromFile.Failed());
        EXPECT_FALSE(fromMemory.Failed());
        EXPECT_TRUE(fileLines == memoryLines) << fileLines.size() << " " << memoryLines.size();
    }
}

TEST(ParallelSave, RowsAndFieldsBeyondTheWorksheetAreCutAndCounted)
{
    TempTree tree;
    std::string text;
    for (int r = 1; r <= 1048576 + 2; ++r)
        text += "1\n";
    const std::string csv = tree.write("long.csv", text);
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto sheet = book->ActiveSheet();
    try {
        import(*sheet, csv);
        ADD_FAILURE() << "no error for rows beyond the worksheet";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TooManyCells);
        EXPECT_EQ(e.detail(), csv + ": 1048576 of 1048578 rows");
    }
    // Fields beyond the last column: the rows are all there, the line is cut.
    std::string wide;
    for (int c = 1; c <= 16384 + 2; ++c)
        wide += "7;";
    const std::string wideCsv = tree.write("wide.csv", "1\n" + wide + "\n");
    auto second = book->SheetsAdd();
    try {
        import(*second, wideCsv);
        ADD_FAILURE() << "no error for fields beyond the worksheet";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::TooManyCells);
        EXPECT_EQ(e.detail(), wideCsv + ": fields beyond column 16384");
    }
    // The worksheets hold what fits: the save checks the number of cells written.
    EXPECT_NO_THROW(book->SaveAs(tree.path("long.xlsx"), kAccessExclusive));
}

TEST(ParallelSave, EachThreadTurnsTimesIntoItsOwnBuffer)
{
    // The library writes the creation time through gmtime on every save thread: a result
    // shared by the threads would be overwritten by another thread's call.
    const time_t early = 0;
    const time_t late = 2000000000;
    struct tm *mine = std::gmtime(&early);
    struct tm *theirs = nullptr;
    int theirYear = 0;
    std::thread([&] {
        theirs = std::gmtime(&late);
        theirYear = theirs ? theirs->tm_year : 0;
    }).join();
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine->tm_year, 70);
    EXPECT_EQ(theirYear, 133);
    // The library is opened only at the first save, so it finds the program's gmtime by name
    // among the program's offered functions, not through the link.
    using Gmtime = struct tm *(*)(const time_t *);
    EXPECT_EQ(reinterpret_cast<Gmtime>(::dlsym(RTLD_DEFAULT, "gmtime")), static_cast<Gmtime>(&::gmtime))
        << "the libraries the program opens would call the C library's gmtime";
}

TEST(ParallelSave, ManyImportedSheetsSaveWithinASmallDescriptorLimit)
{
    // A soft limit of 256 open files and 193 imported sheets: the writer holds a temporary file
    // per sheet while it writes, so the imports must not hold one each as well.
    constexpr int kSheets = 193;
    TempTree tree;
    const std::string target = tree.path("many.xlsx");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        try {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 256;
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(3);
            auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
            for (int s = 1; s <= kSheets; ++s) {
                auto sheet = s == 1 ? book->ActiveSheet() : book->SheetsAdd();
                sheet->SetName("S" + std::to_string(s));
                import(*sheet, tree.write("s" + std::to_string(s) + ".csv", rowsText(20, s)));
            }
            book->SaveAs(target, kAccessExclusive);
            book->Close();
        } catch (const AutomationError &e) {
            std::fprintf(stderr, "%s\n", e.what());
            code = 1;
        } catch (...) {
            code = 2;
        }
        std::fflush(stderr);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the save failed within the limit";
    const auto x = readXlsx(target);
    ASSERT_TRUE(x.ok) << x.error;
    ASSERT_EQ(x.sheetNames.size(), static_cast<std::size_t>(kSheets));
    EXPECT_EQ(x.cell("S1", 1, 1), "float:1.1");
    EXPECT_EQ(x.cell("S193", 20, 2), "str:\"T213\"");
}
