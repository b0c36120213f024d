// No conversion leaves a descriptor open, whatever its sheets hold: every family converted to
// text sheets and to .xlsx, among them files whose sheets stay empty (a Vex412 file of only a
// setup, Vex407 setups and damaged files), and workbooks of empty sheets on one thread and in
// parts.

#include "common/appservices.h"
#include "convert/conversion_helper.h"
#include "convert/converterbench.h"
#include "convert/fileconverter.h"
#include "convert/power/powerfixtures.h"
#include "convert/vex407/vex407fixture.h"
#include "convert/vex412/vex412fixture.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/excel/excel.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

int openDescriptors()
{
    int n = 0;
    DIR *dir = ::opendir("/proc/self/fd");
    while (const dirent *entry = ::readdir(dir))
        n += entry->d_name[0] != '.';
    ::closedir(dir);
    return n - 1; // the listing's own
}

struct DescriptorCase {
    std::string label;
    /// Writes the measurement into @p tree and returns its name.
    std::function<std::string(const TempTree &tree)> write;
};

std::vector<DescriptorCase> families()
{
    auto bytesCase = [](const std::string &label, const std::string &file,
                        const std::vector<uint8_t> &bytes) {
        return DescriptorCase{label, [file, bytes](const TempTree &t) {
                                  t.write(file, std::string(bytes.begin(), bytes.end()));
                                  return file;
                              }};
    };
    std::vector<DescriptorCase> cases;
    for (const vex407fixture::Fixture &f : vex407fixture::AllFixtures())
        cases.push_back(bytesCase("Vex407_" + f.name, "m407.vbf", f.bytes));
    cases.push_back(bytesCase("Vex412SetupOnly", "setup412.vbf", vex412fixture::FileBuilder(1, 1).bytes()));
    cases.push_back(bytesCase("Vex412Level", "level412.vbf", vex412fixture::StandardLevelFile().bytes()));
    const std::vector<uint8_t> level = vex412fixture::StandardLevelFile().bytes();
    cases.push_back(
        bytesCase("Vex412Damaged", "cut412.vbf", std::vector<uint8_t>(level.begin(), level.begin() + 300)));
    cases.push_back({"Level", [](const TempTree &t) {
                         WriteLevelMeasurement(t.path("site.vbf"));
                         return std::string("site.vbf");
                     }});
    cases.push_back({"SoundPower", [](const TempTree &t) {
                         WritePowerMeasurement(t.path("pump.vbf"), true);
                         return std::string("pump.vbf");
                     }});
    cases.push_back({"FFT", [](const TempTree &t) {
                         WriteFFTMeasurement(t.path("fft.vbf"), 8);
                         return std::string("fft.vbf");
                     }});
    cases.push_back({"STIPA", [](const TempTree &t) {
                         WriteSTIPAMeasurement(t.path("sti.vbf"), true);
                         return std::string("sti.vbf");
                     }});
    return cases;
}

} // namespace

TEST(Descriptors, NoConversionLeavesOneOpenInEitherFormat)
{
    ConverterBench bench;
    App().m_Excel = excel::CreateApplication();
    // A first conversion of each kind makes whatever the program keeps for good.
    WriteLevelMeasurement(bench.tree.path("warm.vbf"));
    FileConverter().ConvertFile(bench.tree.path("warm.vbf"), false);
    FileConverter().ConvertFile(bench.tree.path("warm.vbf"), true);
    for (const DescriptorCase &c : families()) {
        for (const bool toExcel : {false, true}) {
            SCOPED_TRACE(c.label + (toExcel ? " to .xlsx" : " to text"));
            const std::string name = c.write(bench.tree);
            const int before = openDescriptors();
            FileConverter().ConvertFile(bench.tree.path(name), toExcel);
            EXPECT_EQ(openDescriptors(), before);
        }
    }
    bench.TakeMessages();
    App().m_Excel.reset();
}

TEST(Descriptors, WorkbooksOfEmptySheetsLeaveNoneOpen)
{
    ConverterBench bench;
    App().m_Excel = excel::CreateApplication();
    // One thread, and parts on several: empty sheets beside sheets with cells, and a workbook of
    // empty sheets only.
    for (const int threads : {1, 3}) {
        excel::SetSaveThreadsOverride(threads);
        for (const bool withCells : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) +
                         (withCells ? " threads, some cells" : " threads, no cells"));
            const int before = openDescriptors();
            CGenericWorkBook book;
            book.Create(WorkBookExcel);
            book.m_Folder = bench.tree.root();
            book.m_BaseName = "empty";
            for (int s = 1; s <= 4; ++s) {
                book.InsertSheets(s, 1);
                book.SetSheetName(s, "S" + std::to_string(s));
                book.SelectSheet(s);
                if (withCells && s % 2 == 0) {
                    for (int r = 1; r <= 50; ++r)
                        book.SetCellNumber(r, 1, r);
                }
            }
            EXPECT_NE(book.Save(bench.tree.path("empty_all.xlsx"), 4), "");
            book.Clear();
            EXPECT_EQ(openDescriptors(), before);
        }
    }
    excel::SetSaveThreadsOverride(0);
    App().m_Excel.reset();
}
