// A workbook that cannot be saved keeps nothing: the level converter writes a channel's report
// and then its statistics through one workbook object, and the statistics workbook saved after
// a failed report holds only its own sheets, with one message for the failed one.

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/conversion_helper.h"
#include "convert/converterbench.h"
#include "convert/fileconverter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

/// The sheet names of a workbook dump ("== sheet <name>" lines).
std::vector<std::string> SheetNames(const std::string &dump)
{
    std::vector<std::string> names;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("== sheet ", 0) == 0)
            names.push_back(line.substr(9));
    return names;
}

TEST(FailedWorkbookSave, TheNextWorkbookOfTheObjectHoldsOnlyItsOwnSheets)
{
    ConverterBench bench;
    const TempTree &tree = bench.tree;
    WriteLevelMeasurement(tree.path("site.vbf"));

    // The first conversion names the workbooks: the channel 1 GLOBAL report and its statistics.
    CMultiArray saved(FileConverter().ConvertFile(tree.path("site.vbf"), true));
    ASSERT_EQ(App().m_LastResult, "OK");
    std::string report;
    std::string statistics;
    for (int i = 0; i < saved.GetCount(); ++i) {
        const std::string path = UnescapeListText(saved[i][0].GetValue()) + ".xlsx";
        const std::string name = std::filesystem::path(path).filename().string();
        if (name.find("Ch1-GLOBAL") == std::string::npos)
            continue;
        (name.find("-Stat") != std::string::npos ? statistics : report) = path;
    }
    ASSERT_NE(report, "") << saved.ToString();
    ASSERT_NE(statistics, "") << saved.ToString();
    const std::vector<std::string> ownSheets = SheetNames(DumpWorkbook(statistics));
    ASSERT_FALSE(ownSheets.empty());
    for (const std::string &sheet : ownSheets)
        ASSERT_EQ(sheet.rfind("Period ", 0), 0u) << sheet;
    std::filesystem::remove(statistics);
    bench.TakeMessages();

    // A folder stands at the report's name: its save fails.
    std::filesystem::remove(report);
    std::filesystem::create_directory(report);
    FileConverter().ConvertFile(tree.path("site.vbf"), true);
    const std::vector<std::string> messages = bench.TakeMessages();
    ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind("File save error: " + report + ": ", 0), 0u) << messages[0];
    EXPECT_EQ(SheetNames(DumpWorkbook(statistics)), ownSheets);
}

} // namespace
