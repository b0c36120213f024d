// Workbooks that cannot be made or saved: every conversion and overview family catches the
// spreadsheet's failure, says "File save error" (naming a workbook that was not saved, and
// why) and returns no result; overviews that would hold nothing save nothing and say why.

#include "bafixtures.h"
#include "common/listtext.h"
#include "convert/exceldouble.h"
#include "convert/fileconverter.h"
#include "overview/overviewdriver.h"
#include "overviewfiles.h"
#include "powerfixtures.h"

#include <gtest/gtest.h>

#include <functional>

using common::App;
using convert::FileConverter;

namespace of = overviewfiles;
namespace vt = vexhaul::test;

namespace {

using namespace overviewfiles::functions;

of::LevelSpec LevelFile(int type)
{
    of::LevelSpec spec;
    spec.type = type;
    spec.trigger = of::Time(2024, 3, 5, 10, 0, 0);
    spec.broadband = {{kLAeq, 70.0f}};
    return spec;
}

/// One family: writes its measurement into the folder and runs the conversion or overview.
struct FamilyCase {
    const char *name;
    std::function<void(const std::string &path)> write;
    bool overview;
};

const std::vector<FamilyCase> &Families()
{
    static const std::vector<FamilyCase> cases = {
        {"level_conversion", [](const std::string &p) { of::WriteLevelFile(p, LevelFile(7)); }, false},
        {"vex412_conversion", [](const std::string &p) { of::WriteVex412LevelFile(p, "050324100000", 70.0); },
         false},
        {"reverberation_conversion", [](const std::string &p) { vt::WriteReverberationMeasurement(p); },
         false},
        {"fft_conversion", [](const std::string &p) { vt::WriteFFTMeasurement(p, 8); }, false},
        {"stipa_conversion", [](const std::string &p) { vt::WriteSTIPAMeasurement(p, true); }, false},
        {"level_overview", [](const std::string &p) { of::WriteLevelFile(p, LevelFile(7)); }, true},
        {"vex412_overview", [](const std::string &p) { of::WriteVex412LevelFile(p, "050324100000", 70.0); },
         true},
        {"reverberation_overview", [](const std::string &p) { vt::WriteReverberationMeasurement(p); }, true},
        {"ba_overview", [](const std::string &p) { vt::WriteBAMeasurement(p, "Survey,Airborne"); }, true},
        {"fft_overview", [](const std::string &p) { vt::WriteFFTMeasurement(p, 8); }, true},
        {"stipa_overview", [](const std::string &p) { vt::WriteSTIPAMeasurement(p, true); }, true},
    };
    return cases;
}

std::string RunFamily(const FamilyCase &c, const std::string &folder, const std::string &path)
{
    if (!c.overview)
        return FileConverter().ConvertFile(path, true);
    return overview::OverviewDriver().Overview(folder, path, "", true, false);
}

} // namespace

TEST(WorkbookFailures, EveryFamilySaysFileSaveErrorWhenItsWorkbookCannotBeMadeOrSaved)
{
    struct Fault {
        const char *name;
        const char *failing;
    };
    // The spreadsheet cannot be reached, or the finished workbook cannot be written.
    const Fault faults[] = {{"no_spreadsheet", "Version"}, {"save_fails", "SaveAs"}};
    for (const FamilyCase &c : Families()) {
        for (const Fault &fault : faults) {
            SCOPED_TRACE(std::string(c.name) + " / " + fault.name);
            of::OverviewBench bench;
            auto excel = std::make_shared<vt::RecordingApplication>("16.0");
            excel->record->failing.insert(fault.failing);
            App().m_Excel = excel;
            const std::string path = bench.tree.path("m.vbf");
            c.write(path);

            std::string result;
            EXPECT_NO_THROW(result = RunFamily(c, bench.tree.root(), path));
            EXPECT_EQ(result, "");
            const std::vector<std::string> messages = bench.Messages();
            const std::string last = messages.empty() ? std::string("<no message>") : messages.back();
            if (std::string(fault.failing) == "SaveAs") {
                // A workbook that was made but not saved is named, with the reason.
                EXPECT_EQ(last.rfind("File save error: " + bench.tree.root() + "/", 0), 0u) << last;
                EXPECT_NE(last.find(".xlsx: "), std::string::npos) << last;
                EXPECT_NE(last.find("injected: SaveAs"), std::string::npos) << last;
            } else {
                EXPECT_EQ(last, "File save error");
            }
            EXPECT_EQ(App().m_LastResult, last);
            App().m_Excel.reset();
        }
    }
}

TEST(WorkbookFailures, EveryFamilySavesItsWorkbookWhenTheSpreadsheetWorks)
{
    // The other side of the table above: the same files and calls give a result and no message.
    for (const FamilyCase &c : Families()) {
        SCOPED_TRACE(c.name);
        of::OverviewBench bench;
        auto excel = std::make_shared<vt::RecordingApplication>("16.0");
        App().m_Excel = excel;
        const std::string path = bench.tree.path("m.vbf");
        c.write(path);
        const std::string result = RunFamily(c, bench.tree.root(), path);
        EXPECT_NE(result, "");
        EXPECT_EQ(bench.Messages(), std::vector<std::string>{});
        App().m_Excel.reset();
    }
}

TEST(WorkbookFailures, AnOverviewThatWouldHoldNothingIsNotSavedAndSaysWhy)
{
    struct EmptyCase {
        const char *name;
        std::function<void(const vt::TempTree &tree)> write; // a.vbf and b.vbf in folder "set"
        const char *message;                                 // the start of the last message
    };
    const std::vector<EmptyCase> cases = {
        // Every file named is missing, or unreadable: the survey stops at the first.
        {"all_missing", [](const vt::TempTree &) {}, "No overview was made: the file "},
        {"all_unreadable",
         [](const vt::TempTree &tree) {
             tree.write("set/a.vbf", "not a measurement");
             tree.write("set/b.vbf", "VXMR");
         },
         "No overview was made: the file "},
        // Reverberation-mode files whose reverberation object is missing: no sheet at all.
        {"reverberation_without_data",
         [](const vt::TempTree &tree) {
             of::LevelSpec spec = LevelFile(7);
             spec.mode = 5;
             of::WriteLevelFile(tree.path("set/a.vbf"), spec);
             of::WriteLevelFile(tree.path("set/b.vbf"), spec);
         },
         "The overview was not saved: the selected files hold no data for it."},
    };
    for (const EmptyCase &c : cases) {
        SCOPED_TRACE(c.name);
        of::OverviewBench bench;
        const std::string folder = bench.tree.mkdir("set");
        c.write(bench.tree);
        const std::string names = EscapeListText(folder + "/a.vbf") + "," + EscapeListText(folder + "/b.vbf");
        const std::string result = overview::OverviewDriver().Overview(bench.tree.root(), names, "", false, false);
        EXPECT_EQ(result, "");
        ASSERT_FALSE(bench.Messages().empty());
        EXPECT_EQ(bench.Messages().back().rfind(c.message, 0), 0u) << bench.Messages().back();
        EXPECT_EQ(App().m_LastResult, bench.Messages().back());
        EXPECT_EQ(bench.tree.list(""), std::vector<std::string>{"set"}); // no workbook, no sheet file
    }

    // A folder without measurement files.
    of::OverviewBench bench;
    const std::string empty = bench.tree.mkdir("empty");
    bench.tree.write("empty/notes.txt", "x");
    EXPECT_EQ(overview::OverviewDriver().Overview(bench.tree.root(), EscapeListText(empty), "", true, false), "");
    EXPECT_EQ(bench.Messages(),
              std::vector<std::string>{"No overview was made: the selection holds no measurement files."});
    EXPECT_EQ(bench.tree.list("empty"), std::vector<std::string>{"notes.txt"});
}
