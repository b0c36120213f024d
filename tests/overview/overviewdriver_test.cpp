// The overview driver: which files it reads, which functions it hands the dialog, which family
// and mode go to which builder, and what it refuses.

#include "common/listtext.h"
#include "convert/fileconverter.h"
#include "overview/overviewdialogdoor.h"
#include "overview/overviewdriver.h"
#include "overviewfiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using convert::FileConverter;

namespace of = overviewfiles;

namespace {

using namespace overviewfiles::functions;

of::LevelSpec Level(int type, int mode, std::vector<CFunction> functions, int day = 5)
{
    of::LevelSpec spec;
    spec.type = type;
    spec.mode = mode;
    spec.trigger = of::Time(2024, 3, day, 10, 0, 0);
    for (const CFunction &f : functions)
        spec.broadband.emplace_back(f, 70.0f);
    return spec;
}

struct DriverCase {
    const char *name;
    std::vector<of::LevelSpec> files; // written as f0.vbf, f1.vbf, ... into folder "set"
    bool asFolder;                    // select the folder instead of the files
    bool addMissingFile;
    bool showDialog;
    int answer;
    std::vector<int> dialogKinds; // the dialogs asked, with their instrument type below
    int dialogType;
    std::vector<CFunction> dialogFunctions;
    bool built;                 // one overview was saved
    const char *workbookPrefix; // its base name starts with this
    std::vector<std::string> messages;
};

const char *const kUnreadable = "No overview was made: the file <set>/gone.vbf cannot be read.";
const char *const kNoFamily =
    "No overview was made: the selected files are not all of one instrument family that has overviews.";
const char *const kNoData = "The overview was not saved: the selected files hold no data for it.";
const char *const kMixedModes = "The selected files hold measurements of different kinds; an overview needs "
                                "files of one measurement mode.";

} // namespace

TEST(OverviewDriver, FamiliesModesAndDialogsPickTheBuilder)
{
    using K = overview::OverviewDialogKind;
    const int d415 = static_cast<int>(K::Dialog415);
    // clang-format off
    const std::vector<DriverCase> cases = {
        // Two Vex415 files in one folder item: both read, merged, the 415 dialog with type 7.
        {"vex415_folder", {Level(7, 1, {kLAeq, kLAFmax}), Level(7, 1, {kLAeq, kLCpeak}, 4)}, true, false, true, 1,
         {d415}, 7, {kLCpeak, kLAFmax, kLAeq}, true, "Overview415_", {}},
        {"vex575_files", {Level(12, 1, {kLAeq})}, false, false, true, 1, {d415}, 12, {kLAeq}, true,
         "Overview575_", {}},
        {"cancelled", {Level(10, 1, {kLAeq})}, false, false, true, 2, {d415}, 10, {kLAeq}, false, "", {}},
        // Automation without a dialog builds with every merged function.
        {"no_dialog", {Level(11, 1, {kLAeq})}, false, false, false, 1, {}, 0, {}, true, "Overview564_", {}},
        {"mixed_types", {Level(7, 1, {kLAeq}), Level(12, 1, {kLAeq})}, false, false, true, 1, {}, 0, {}, false, "",
         {kNoFamily}},
        {"type_without_overview", {Level(4, 1, {kLAeq})}, false, false, true, 1, {}, 0, {}, false, "", {kNoFamily}},
        // One file that cannot be read leaves no overview, and says so.
        {"missing_file", {Level(7, 1, {kLAeq})}, false, true, true, 1, {}, 0, {}, false, "", {kUnreadable}},
        {"mixed_modes", {Level(7, 1, {kLAeq}), Level(7, 5, {kLAeq})}, false, false, true, 1, {}, 0, {}, false, "",
         {kMixedModes}},
        // Building-acoustics survey files go to their own builder, without a dialog (a file
        // without survey results gives it no row, so nothing is saved, and that is said).
        {"ba_survey", {Level(7, 6, {kLAeq})}, false, false, true, 1, {}, 0, {}, false, "", {kNoData}},
        // FFT files go to their builder without a dialog.
        {"fft", {Level(7, 8, {kLAeq})}, false, false, true, 1, {}, 0, {}, true, "FFT(Overview)_", {}},
    };
    // clang-format on
    for (const DriverCase &c : cases) {
        SCOPED_TRACE(c.name);
        of::OverviewBench bench;
        bench.answer = c.answer;
        bench.tree.mkdir("set");
        FileIdList selection;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const std::string path = bench.tree.path("set/f" + std::to_string(i) + ".vbf");
            of::WriteLevelFile(path, c.files[i]);
            if (!c.asFolder)
                selection.push_back(of::FileEntry(path));
        }
        if (c.asFolder)
            selection.push_back(of::FolderEntry(bench.tree.path("set")));
        if (c.addMissingFile)
            selection.push_back(of::FileEntry(bench.tree.path("set/gone.vbf")));

        std::vector<CFunction> functions = {CFunction(9, 9, 9)};
        const std::string out = bench.tree.mkdir("out");
        const std::string result =
            overview::OverviewDriver().MakeOverview(out, selection, functions, false, c.showDialog);

        std::vector<int> kinds;
        for (const of::DialogCall &call : bench.calls)
            kinds.push_back(call.kind);
        EXPECT_EQ(kinds, c.dialogKinds);
        if (!bench.calls.empty()) {
            EXPECT_EQ(bench.calls[0].type, c.dialogType);
            EXPECT_EQ(bench.calls[0].functions, c.dialogFunctions);
        }
        std::vector<std::string> messages = bench.Messages();
        for (std::string &message : messages) {
            const std::string set = bench.tree.path("set");
            if (message.find(set) != std::string::npos)
                message.replace(message.find(set), set.size(), "<set>");
        }
        EXPECT_EQ(messages, c.messages);
        CMultiArray list(result);
        EXPECT_EQ(list.GetSize(), c.built ? 1 : 0) << result;
        if (c.built) {
            const std::string stem = UnescapeListText(list[0][0].GetValue());
            EXPECT_EQ(stem.rfind(out + "/" + c.workbookPrefix, 0), 0u) << result;
        }
        EXPECT_EQ(bench.tree.list("out").empty(), !c.built);
    }
}

TEST(OverviewDriver, MergeKeepsEachFunctionOnceNewestFirstWithoutOverload)
{
    // The merge puts each newly found function before the earlier ones, so one file's functions
    // come out in the reverse of the reader's order; overload functions never take part.
    of::OverviewBench bench;
    bench.answer = 2;
    FileIdList selection;
    for (int i = 0; i < 2; ++i) {
        const std::string path = bench.tree.path("m" + std::to_string(i) + ".vbf");
        of::WriteLevelFile(path, Level(7, 1, {kLAeq, kOverload, kLAFmax, kLCpeak}));
        selection.push_back(of::FileEntry(path));
    }
    std::vector<CFunction> functions;
    EXPECT_EQ(overview::OverviewDriver().MakeOverview(bench.tree.root(), selection, functions, false, true), "");
    EXPECT_EQ(functions, (std::vector<CFunction>{kLCpeak, kLAFmax, kLAeq}));

    std::list<CFunction> merge;
    FileConverter::MergeFunctions(merge, {kLAeq, kOverload});
    FileConverter::MergeFunctions(merge, {kLAeq, kLCpeak});
    std::vector<CFunction> array = {kLAFmax};
    FileConverter::FunctionsToArray(merge, array);
    EXPECT_EQ(array, (std::vector<CFunction>{kLCpeak, kOverload, kLAeq}));
}

TEST(OverviewDriver, AutomationEntryReadsNamesAndFolders)
{
    of::OverviewBench bench;
    const std::string a = bench.tree.path("a.vbf");
    of::WriteLevelFile(a, Level(7, 1, {kLAeq}, 6));
    bench.tree.mkdir("more");
    of::WriteLevelFile(bench.tree.path("more/b.vbf"), Level(7, 1, {kLAFmax}, 7));
    bench.tree.write("more/notes.txt", "x");
    const std::string out = bench.tree.mkdir("out");
    CMultiArray names;
    names.Add(EscapeListText(a));
    names.Add(EscapeListText(bench.tree.path("more")));
    names.Add(EscapeListText(bench.tree.path(".hidden")));

    const std::string result = overview::OverviewDriver().Overview(out, names.ToString(), "{LAeq}", false, false);
    CMultiArray list(result);
    ASSERT_EQ(list.GetSize(), 1) << result;
    const std::string sheet = UnescapeListText(list[0][5][0].GetValue());
    const auto lines = of::OverviewBench::Lines(sheet);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].substr(0, 6), "a.vbf ");
    EXPECT_EQ(lines[5].substr(0, 6), "b.vbf ");

    // A name that does not exist makes the whole overview empty.
    names.Add(EscapeListText(bench.tree.path("nothing.vbf")));
    EXPECT_EQ(overview::OverviewDriver().Overview(out, names.ToString(), "", false, false), "");
}

// Names in the list text's escaped form lose their escapes, the output folder's too: the
// overview reads "in,put" and writes into "ov,out", never into folders whose names hold the
// backslashes.
TEST(OverviewDriver, AutomationEntryTakesTheEscapesOutOfEveryName)
{
    of::OverviewBench bench;
    bench.tree.mkdir("in,put");
    of::WriteLevelFile(bench.tree.path("in,put/a,b.vbf"), Level(7, 1, {kLAeq}, 6));
    of::WriteLevelFile(bench.tree.path("in,put/q\"u{o}te\\.vbf"), Level(7, 1, {kLAeq}, 7));
    const std::string out = bench.tree.mkdir("ov,out");
    bench.tree.mkdir("ov\\,out");
    const std::string names = EscapeListText(bench.tree.path("in,put/a,b.vbf")) + "," +
                              EscapeListText(bench.tree.path("in,put/q\"u{o}te\\.vbf")) + "," +
                              EscapeListText(bench.tree.path("in,put"));
    const std::string result = overview::OverviewDriver().Overview(out, names, "", false, false);
    CMultiArray list(result);
    ASSERT_EQ(list.GetSize(), 1) << result << testing::PrintToString(bench.Messages());
    const std::string sheet = UnescapeListText(list[0][5][0].GetValue());
    EXPECT_EQ(sheet.rfind(out + "/", 0), 0u) << sheet;
    const auto lines = of::OverviewBench::Lines(sheet);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(bench.tree.list("ov\\,out"), std::vector<std::string>{});
}

TEST(OverviewDriver, HeadlessDefaultDialogAnswersCancel)
{
    overview::SetOverviewDialogRunner(nullptr);
    std::vector<CFunction> functions = {kLAeq};
    EXPECT_EQ(overview::RunOverviewDialog(overview::OverviewDialogKind::Dialog412, functions, 2), 2);
    EXPECT_EQ(functions, std::vector<CFunction>{kLAeq});
}
