/*
 * Runs FileConverter on small measurement files built in a temporary folder and checks the list
 * text it returns, the files it leaves and the last result text. Derived fixtures add tables of
 * failures and outcomes, a project folder, and the joining of files. A test writes its input,
 * converts or joins, then takes the answer apart: each list element describes one saved workbook
 * by its path without extension, folder, two name parts, extension and sheet files. The last
 * result and the save file chooser are process-wide, so tests that depend on them set or clear
 * them.
 */
#include "convert/fileconverter.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "conversion_helper.h"
#include "convert/savefilechooser.h"
#include "platform/measreader/measbuilder.h"
#include "support/filesizelimit.h"
#include "support/scopedprocesslog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>

using namespace convert;

using common::App;
using namespace vexhaul::test;
namespace fileflags = common::fileflags;

namespace {

// Puts the two name parts back together: "rec" and "Ch1" give "rec_Ch1". Each part is unescaped on
// its own, as it was escaped when it entered the list.
std::string ElementName(CMultiArray &results, int i)
{
    return UnescapeListText(results[i][2].GetValue()) + "_" + UnescapeListText(results[i][3].GetValue());
}

// The environment is declared first, so it is built before the folder and outlives it.
class FileConverterTest : public testing::Test {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

// A level measurement of two channels becomes, per channel, the PROFILE report, then the GLOBAL
// report and its statistics; every sheet file is compared with the reference.
TEST_F(FileConverterTest, LevelFileToTextSheetsMatchesReference)
{
    WriteLevelMeasurement(tree.path("site.vbf"));
    const std::string results = FileConverter().ConvertFile(tree.path("site.vbf"), false);

    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 6) << results;
    EXPECT_EQ(ElementName(list, 0), "Site_Meas_001_Ch1-PROFILE");
    EXPECT_EQ(ElementName(list, 1), "Site_Meas_001_Ch2-PROFILE");
    EXPECT_EQ(ElementName(list, 2), "Site_Meas_001_Ch1-GLOBAL");
    EXPECT_EQ(ElementName(list, 3), "Site_Meas_001_Ch1-GLOBAL-Stat");
    EXPECT_EQ(ElementName(list, 4), "Site_Meas_001_Ch2-GLOBAL");
    EXPECT_EQ(ElementName(list, 5), "Site_Meas_001_Ch2-GLOBAL-Stat");
    EXPECT_EQ(list[0][4].GetValue(), "txt");
    // A complete conversion shows no message box.
    EXPECT_TRUE(env.prompter().shown().empty());
    ExpectMatchesReference("level_text", DescribeOutput(tree, results));
}

TEST_F(FileConverterTest, LevelFileToWorkbooksReadsBackInASpreadsheetReader)
{
    WriteLevelMeasurement(tree.path("site.vbf"));
    const std::string results = FileConverter().ConvertFile(tree.path("site.vbf"), true);

    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 6) << results;
    // The result text opens the dump, so a single reference covers both the description and the
    // contents of all workbooks.
    std::string dump = "== result\n" + results + "\n";
    for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(list[i][4].GetValue(), "xlsx");
        // The listed path has no extension, so it is added to find the file.
        const std::string path = UnescapeListText(list[i][0].GetValue()) + ".xlsx";
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        dump += "== workbook " + std::filesystem::path(path).filename().string() + "\n" + DumpWorkbook(path);
    }
    // Only the workbooks and the measurement remain: no sheet files are left behind.
    std::vector<std::string> names = tree.list();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string &n) { return n.ends_with(".csv") || n.ends_with(".txt"); }),
              0);
    // The temporary folder changes from run to run, so its path is replaced before the comparison.
    ExpectMatchesReference("level_xlsx", ReplaceAll(dump, tree.root(), "<ROOT>"));
}

// A failed function load shows missing values, never the values of the load before it.
TEST_F(FileConverterTest, FailedBandLoadWritesMissingValues)
{
    WriteLevelMeasurement(tree.path("site.vbf"), true);
    const std::string results = FileConverter().ConvertFile(tree.path("site.vbf"), false);
    ASSERT_FALSE(results.empty());
    // A text sheet's file is named after its element, then the sheet: "Site_Meas_001_Ch1-PROFILE"
    // and "LfF(max)".
    const std::string sheet = TempTree::read(tree.path("Site_Meas_001_Ch1-PROFILE_LfF(max).txt"));
    // If the sheet comes back empty, the failure prints the whole output, which shows what was
    // written in its place.
    ASSERT_FALSE(sheet.empty()) << DescribeOutput(tree, results);
    ExpectMatchesReference("failed_band_load", sheet);
}

// Writes a minimal file with data: channel 1 with one object of type 0. Type and mode are left to
// the caller because they decide how the converter treats the file.
void WriteMeasurement(const std::string &path, int type, int mode)
{
    measreader::MeasFile file;
    file.info.instrumentType = type;
    file.info.mode = mode;
    file.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {50.0f});
    file.write(path);
}

// A .vbf file that the reader types as a Vex407 file goes to the Vex407 converter, whose one
// workbook (sheets "Data" and "Setup") is the result.
TEST_F(FileConverterTest, Vex407FileGoesToItsConverter)
{
    WriteMeasurement(tree.path("m407.vbf"), 1, 1);
    CMultiArray list(FileConverter().ConvertFile(tree.path("m407.vbf"), false));
    ASSERT_EQ(list.GetCount(), 1) << list.ToString();
    EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path("m407"));
    // Field 5 lists the sheets, here "Data" and "Setup".
    EXPECT_EQ(list[0][5].GetCount(), 2);
}

// A file that converts to nothing. ConvertFailureTest runs each case twice, once through
// ConvertFile and once through Run, so a case has to hold for both.
struct FailureCase {
    const char *name;
    const char *file;
    // Creates the file in the tree; null where the case needs a file that does not exist, so it
    // has to be tested before the call.
    std::function<void(const TempTree &, const std::string &)> make;
    const char
        *message; ///< the last result text afterwards ("{path}": the file's); "OK" when nothing is shown
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

void WriteTruncated(const TempTree &tree, const std::string &file)
{
    WriteLevelMeasurement(tree.path("whole.vbf"));
    // Half of a valid file keeps a proper beginning, so the reader recognises the format and fails
    // only on the missing rest. Plain text, in contrast, gives error 102 instead of 104.
    const std::string bytes = TempTree::read(tree.path("whole.vbf"));
    tree.write(file, bytes.substr(0, bytes.size() / 2));
}

auto WriteText(const char *text)
{
    // Captures the pointer, not the characters, so the text must live as long as the test table.
    // String literals do.
    return [text](const TempTree &tree, const std::string &file) { tree.write(file, text); };
}

auto WriteOfType(int type, int mode)
{
    // Captured by value, since the function runs long after WriteOfType has returned.
    return [type, mode](const TempTree &tree, const std::string &file) {
        WriteMeasurement(tree.path(file), type, mode);
    };
}

class ConvertFailureTest : public FileConverterTest, public testing::WithParamInterface<FailureCase> {};

// A file that cannot be converted gives the empty text; where the user has something to learn,
// the reason is shown and becomes the last result text.
TEST_P(ConvertFailureTest, GivesEmptyText)
{
    const FailureCase &c = GetParam();
    if (c.make)
        c.make(tree, c.file);
    EXPECT_EQ(FileConverter().ConvertFile(tree.path(c.file), true), "");
    std::string message = c.message;
    // The tree's folder is known only while the test runs, so the table holds "{path}", six
    // characters, which is replaced here by the real path.
    if (const std::size_t at = message.find("{path}"); at != std::string::npos)
        message.replace(at, 6, tree.path(c.file));
    EXPECT_EQ(App().m_LastResult, message);
    // Every way out of a failed conversion has to give back the wait cursor it set.
    EXPECT_EQ(App().WaitCursorDepth(), 0);
    std::vector<std::string> names = tree.list();
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(), [](const std::string &n) { return n.ends_with(".xlsx"); }),
        0);
}

// The same conversion answered as its outcome: nothing saved, and the reason, where one was
// shown, among its messages as shown (the caller decides what becomes of it).
TEST_P(ConvertFailureTest, OutcomeHoldsTheMessageShown)
{
    const FailureCase &c = GetParam();
    if (c.make)
        c.make(tree, c.file);
    // Run hands back the messages and the saved files as values, while ConvertFile gives only the
    // list text. ResultText is that same text, empty here.
    const ConversionOutcome outcome = FileConverter().Run(tree.path(c.file), true);
    EXPECT_EQ(outcome.saved, std::vector<std::string>{});
    EXPECT_EQ(outcome.ResultText(), "");
    std::string message = c.message;
    if (const std::size_t at = message.find("{path}"); at != std::string::npos)
        message.replace(at, 6, tree.path(c.file));
    // "OK" in the table stands for a case without a message, so the expected list is then empty.
    EXPECT_EQ(outcome.messages, message == "OK" ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(outcome.messages, env.prompter().texts());
}

// The first four cases fail with an error the user is told about. "GLOBAL" has no extension and is
// taken for a project item, but no project file lies beside it. The last four are passed over in
// silence: a type this conversion does not take, two files that are no measurements by extension,
// and a name without extension that is no known item, although its content is a valid measurement.
INSTANTIATE_TEST_SUITE_P(
    Files, ConvertFailureTest,
    testing::Values(
        FailureCase{"Truncated", "cut.vbf", WriteTruncated,
                    "Error 104 connecting file interface: the file {path} is truncated or damaged"},
        FailureCase{"NotAMeasurement", "text.vbf", WriteText("plain text, not a measurement\r\n"),
                    "Error 102 connecting file interface"},
        FailureCase{"ProjectItemWithoutProject", "GLOBAL", nullptr, "Error 101 connecting file interface"},
        FailureCase{"Vex952NotAMeasurement", "m.sdf", WriteText("anything"),
                    "Error 102 connecting file interface"},
        FailureCase{"Vex423File", "m.vbf", WriteOfType(3, 1), "OK"},
        FailureCase{"TextFile", "m.txt", WriteText("a;b\r\n"), "OK"},
        FailureCase{"Spreadsheet", "m.xls", WriteText("x"), "OK"},
        FailureCase{"UnknownProjectItem", "Notes", WriteOfType(7, 1), "OK"}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// Every conversion leaves a line in the log with its result, also one that wrote nothing (after
// the line of the box that said why).
TEST_F(FileConverterTest, EveryConversionIsLoggedWithItsResult)
{
    // Created before the first conversion so that it holds the lines of both.
    ScopedProcessLog log;
    WriteLevelMeasurement(tree.path("site.vbf"));
    const std::string written = FileConverter().ConvertFile(tree.path("site.vbf"), false);
    ASSERT_NE(written, "");
    WriteTruncated(tree, "cut.vbf");
    EXPECT_EQ(FileConverter().ConvertFile(tree.path("cut.vbf"), true), "");

    // The failed conversion logs its message box and the answer to it first, and its own line
    // last, because the outcome is known only then. The successful one logs the same text it
    // returned.
    const std::vector<std::string> expected = {
        "convert: \"" + tree.path("site.vbf") + "\" to text sheets: " + written,
        "ui: message box \"Error 104 connecting file interface: the file " + tree.path("cut.vbf") +
            " is truncated or damaged\"",
        "ui: answer OK",
        "convert: \"" + tree.path("cut.vbf") + "\" to workbooks: nothing written",
    };
    EXPECT_EQ(log.lines(), expected);
}

} // namespace

namespace {

// What a conversion answers and leaves as the last result text: the channels that exist are
// converted whatever their numbers, and when nothing could be written the user is told why.
struct OutcomeCase {
    // Used as the test's name, so it must be unique and hold only letters, digits and underscores.
    const char *name;
    const char *file;
    int type;                        ///< instrument type (3 for a project file)
    // May be empty, which gives a file with no channel at all.
    std::vector<int> channels;       ///< channel numbers holding a GLOBAL object
    std::string measurementName;     ///< first name part of the measurement
    std::vector<std::string> names;  ///< element names of the result
    std::string lastResult;          ///< how the last result text starts
};

void PrintTo(const OutcomeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvertOutcomeTest : public FileConverterTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(ConvertOutcomeTest, ResultAndLastResultTellWhatWasWritten)
{
    const OutcomeCase &c = GetParam();
    measreader::MeasFile file;
    file.info.instrumentType = c.type;
    file.info.mode = 1;
    file.info.names = {c.measurementName, "", ""};
    // Each channel gets one object of type 0, the one that is reported as GLOBAL.
    for (int number : c.channels)
        file.addChannel(number).addObject(0).broadband(CFunction(5, 0, 2), {60.0f});
    file.write(tree.path(c.file));
    // A success leaves the last result alone, so it is set here to keep an earlier test's text
    // from deciding the check at the end.
    App().m_LastResult = "OK";

    CMultiArray list(FileConverter().ConvertFile(tree.path(c.file), false));
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) {
        names.push_back(ElementName(list, i));
        for (int s = 0; s < list[i][5].GetCount(); ++s) {
            const std::string sheet = UnescapeListText(list[i][5].GetAt(s).GetValue());
            // The listed sheets have to exist as files, since text sheets stay on disk, unlike the
            // staged sheets of a workbook.
            EXPECT_TRUE(std::filesystem::is_regular_file(sheet)) << sheet;
        }
    }
    EXPECT_EQ(names, c.names);
    // Only the beginning is compared, because the message about unsaved sheets goes on with
    // details that the table leaves out.
    EXPECT_TRUE(App().m_LastResult.starts_with(c.lastResult)) << App().m_LastResult;
}

// The channel appears in a name only when there are several: {2} gives "N_GLOBAL", {1, 3} gives
// "N_Ch1-GLOBAL" and "N_Ch3-GLOBAL", with the real numbers and no entry for the gap. In
// "SheetNamesTooLong" the 250 letters and "_GLOBAL" alone make 257 characters, more than the 255
// bytes common file systems allow in a name.
INSTANTIATE_TEST_SUITE_P(
    Files, ConvertOutcomeTest,
    testing::Values(
        OutcomeCase{"OnlyChannelTwo", "two.vbf", 7, {2}, "N", {"N_GLOBAL"}, "OK"},
        OutcomeCase{"ChannelsOneAndThree", "odd.vbf", 7, {1, 3}, "N", {"N_Ch1-GLOBAL", "N_Ch3-GLOBAL"}, "OK"},
        OutcomeCase{"ProjectOnlyChannelTwo", "VEX-423.VPF", 3, {2}, "P", {"P_GLOBAL"}, "OK"},
        OutcomeCase{"ProjectChannelsOneAndThree", "VEX-423.VPF", 3, {1, 3}, "P",
                    {"P_Ch1-GLOBAL", "P_Ch3-GLOBAL"}, "OK"},
        OutcomeCase{"NoChannel", "none.vbf", 7, {}, "N", {},
                    "No channel of none.vbf holds measurement data; nothing was converted."},
        OutcomeCase{"SheetNamesTooLong", "long.vbf", 7, {1}, std::string(250, 'L'), {},
                    "These sheets could not be saved:\n"}),
    [](const testing::TestParamInfo<OutcomeCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A project folder: its items convert from the folder's project file.
class ProjectTest : public FileConverterTest {
protected:
    // Builds a project of one channel with four objects: one of type 0, reported as GLOBAL, and
    // three of type 7, reported as EVENT1 to EVENT3 in the order they were added.
    void SetUp() override
    {
        measreader::MeasFile file;
        file.info.instrumentType = 3;
        file.info.mode = 1;
        file.info.names = {"Proj", "", ""};
        measreader::Channel &channel = file.addChannel(1);
        channel.addObject(0).broadband(CFunction(5, 0, 2), {60.0f});
        // The levels differ, 50, 51 and 52, so the events are not copies of each other.
        for (int i = 0; i < 3; ++i)
            channel.addObject(7).broadband(CFunction(5, 0, 2), {50.0f + i});
        tree.mkdir("p");
        file.write(tree.path("p/VEX-423.VPF"));
    }

    // Reduces a result text to its element names, in order; an empty result gives an empty list.
    std::vector<std::string> Names(const std::string &results)
    {
        CMultiArray list(results);
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i)
            names.push_back(ElementName(list, i));
        return names;
    }
};

TEST_F(ProjectTest, ItemNamesPickTheirReportObject)
{
    // The number in an item's name counts from zero and the one in the result from one, so "EVENT
    // 2" picks the third event. No file of that name exists; the path only selects an object in
    // the project file beside it.
    EXPECT_EQ(Names(FileConverter().ConvertFile(tree.path("p/EVENT 2"), false)),
              std::vector<std::string>{"Proj_EVENT3"});
    // The item name is matched without regard to case.
    EXPECT_EQ(Names(FileConverter().ConvertFile(tree.path("p/global"), false)),
              std::vector<std::string>{"Proj_GLOBAL"});
}

// An item is judged by its own name: the project folder's name may look like a file's.
TEST_F(ProjectTest, AnItemOfAProjectFolderNamedLikeAWorkbookConverts)
{
    // The last dot of the item's path now lies in the folder name. Taking the extension from the
    // whole path would give one starting with "xlsx", and the item would be passed over as a
    // spreadsheet.
    std::filesystem::rename(tree.path("p"), tree.path("Site.xlsx"));
    EXPECT_EQ(FileConverter::GetExtension(tree.path("Site.xlsx/global")), "");
    EXPECT_EQ(FileConverter::GetExtension(tree.path("Site.xlsx/VEX-423.VPF")), "VPF");
    EXPECT_EQ(Names(FileConverter().ConvertFile(tree.path("Site.xlsx/global"), false)),
              std::vector<std::string>{"Proj_GLOBAL"});
}

TEST_F(ProjectTest, ProjectFileConvertsEveryObject)
{
    // The project file itself stands for all its items: GLOBAL first, then the events.
    EXPECT_EQ(Names(FileConverter().ConvertFile(tree.path("p/VEX-423.VPF"), false)),
              (std::vector<std::string>{"Proj_GLOBAL", "Proj_EVENT1", "Proj_EVENT2", "Proj_EVENT3"}));
}

// Every object of a two-channel project file is converted once, for both channels.
TEST_F(ProjectTest, ObjectsOfSeveralChannelsConvertOnce)
{
    measreader::MeasFile file;
    file.info.instrumentType = 3;
    file.info.mode = 1;
    file.info.names = {"Two", "", ""};
    // Both channels hold the same two objects. The result goes object by object with the channels
    // inside, so four elements are expected; converting the objects once per channel would list
    // them twice.
    for (int number : {1, 2}) {
        measreader::Channel &channel = file.addChannel(number);
        channel.addObject(0).broadband(CFunction(5, 0, 2), {60.0f});
        channel.addObject(7).broadband(CFunction(5, 0, 2), {50.0f});
    }
    tree.mkdir("two");
    file.write(tree.path("two/VEX-423.VPF"));
    EXPECT_EQ(
        Names(FileConverter().ConvertFile(tree.path("two/VEX-423.VPF"), false)),
        (std::vector<std::string>{"Two_Ch1-GLOBAL", "Two_Ch2-GLOBAL", "Two_Ch1-EVENT1", "Two_Ch2-EVENT1"}));
}

// Helpers for joining measurement files into a folder "out", which each test creates itself.
class ConcatenateTest : public FileConverterTest {
protected:
    // The chooser is process-wide, and the ones set here capture the fixture or locals by
    // reference, so it must not outlive the test.
    void TearDown() override { SetSaveFileChooser({}); }

    FILE_ID Item(const std::string &relative, uint32_t flags = fileflags::File | fileflags::PcItem)
    {
        FILE_ID item;
        item.m_Flags = flags;
        // The path is kept as list text, so it is escaped like the fields of a result.
        item.m_Path = EscapeListText(tree.path(relative));
        return item;
    }

    int JoinedType(const std::string &path)
    {
        // Opens the joined file with the reader the converter uses, so a matching type also shows
        // that the file can be read. The 0 below stays if the reader supplies no type, and matches
        // none of the expected ones.
        FileInterface_T reader(path, nullptr, false);
        int type = 0;
        reader.GetInstrumentType(type);
        return type;
    }

    // Lists the files in "out" whose names start with "cn", the mark of a generated name. A chosen
    // name such as "joined.vbf" is not counted.
    std::vector<std::string> GeneratedFiles()
    {
        std::vector<std::string> names;
        for (const std::string &name : tree.list("out"))
            if (name.starts_with("cn"))
                names.push_back(name);
        return names;
    }
};

TEST_F(ConcatenateTest, FilesJoinIntoAGeneratedNameInTheTargetFolder)
{
    WriteSmallMeasurement(tree.path("a.vbf"), 12);
    WriteSmallMeasurement(tree.path("b.vbf"), 12);
    tree.mkdir("out");
    const std::string joined =
        FileConverter().Concatenate(tree.path("out"), {Item("a.vbf"), Item("b.vbf")}, false);
    ASSERT_EQ(GeneratedFiles().size(), 1u);
    const std::string name = GeneratedFiles()[0];
    EXPECT_EQ(joined, tree.path("out/" + name));
    // Only the length is compared, because the six characters after "cn" are generated: 2 + 6 + 4
    // = 12.
    EXPECT_EQ(name.size(), std::string("cn123456.vbf").size());
    EXPECT_TRUE(name.ends_with(".vbf"));
    EXPECT_EQ(JoinedType(joined), 12);
    EXPECT_EQ(App().m_LastResult, "OK");
}

TEST_F(ConcatenateTest, FolderOfMixedTypesJoinsNothing)
{
    tree.mkdir("in");
    WriteSmallMeasurement(tree.path("in/a.vbf"), 7);
    WriteSmallMeasurement(tree.path("in/b.VBF"), 7);
    // One file of another type is enough to refuse the whole folder; the two of type 7 are not
    // joined without it.
    WriteSmallMeasurement(tree.path("in/c.vbf"), 10);
    tree.mkdir("out");
    EXPECT_EQ(FileConverter().Concatenate(tree.path("out"),
                                          {Item("in", fileflags::Folder | fileflags::PcItem)}, false),
              "");
    EXPECT_TRUE(GeneratedFiles().empty());
    EXPECT_NE(App().m_LastResult, "OK");
}

// One answer of the save dialog and the target it should lead to.
struct ChooserCase {
    const char *name;
    /// The chooser's answer, relative to the tree; null: Cancel.
    const char *answer;
    /// The expected result, relative to the tree; "generated" for the generated name, "" none.
    const char *expected;
};

void PrintTo(const ChooserCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConcatenateChooserTest : public ConcatenateTest, public testing::WithParamInterface<ChooserCase> {};

TEST_P(ConcatenateChooserTest, DialogAnswerPicksTheTarget)
{
    const ChooserCase &c = GetParam();
    tree.mkdir("in");
    WriteSmallMeasurement(tree.path("in/a.vbf"), 11);
    WriteSmallMeasurement(tree.path("in/b.vbf"), 11);
    tree.mkdir("out");
    // Filled when Concatenate calls the chooser. The generated name differs from run to run, so
    // the test has to pick it up there to know which file to expect.
    std::string proposed;
    SetSaveFileChooser([&](const SaveFileRequest &request) -> std::optional<std::string> {
        proposed = request.proposedName;
        EXPECT_EQ(request.folder, tree.path("out"));
        EXPECT_EQ(request.defaultExtension, "vbf");
        // An empty answer means Cancel. It does not stop the join, which then goes to the proposed
        // name in the target folder.
        if (c.answer == nullptr)
            return std::nullopt;
        return tree.path(c.answer);
    });
    const std::string joined = FileConverter().Concatenate(
        tree.path("out"), {Item("in", fileflags::Folder | fileflags::PcItem)}, true);
    EXPECT_TRUE(proposed.starts_with("cn"));
    const std::string expected = c.expected;
    if (expected.empty()) {
        EXPECT_EQ(joined, "");
        EXPECT_NE(App().m_LastResult, "OK");
        // A chosen target that cannot be written ends the join; it does not fall back to the
        // generated name.
        EXPECT_TRUE(GeneratedFiles().empty());
        return;
    }
    if (expected == "generated") {
        EXPECT_EQ(joined, tree.path("out/" + proposed));
    } else {
        EXPECT_EQ(joined, tree.path(expected));
        // With a chosen name, nothing may appear under the proposed one as well.
        EXPECT_TRUE(GeneratedFiles().empty());
    }
    EXPECT_EQ(JoinedType(joined), 11);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConcatenateChooserTest,
                         testing::Values(ChooserCase{"CancelStillJoins", nullptr, "generated"},
                                         ChooserCase{"ChosenName", "out/joined.vbf", "out/joined.vbf"},
                                         ChooserCase{"UnwritableTarget", "missing/joined.vbf", ""}),
                         [](const testing::TestParamInfo<ChooserCase> &info) {
                             return std::string(info.param.name);
                         });

// A join that cannot write its file (a full folder, a file-size limit) names the file and the
// reason, and leaves nothing behind.
TEST_F(ConcatenateTest, AJoinThatCannotBeWrittenNamesTheFileAndTheReason)
{
    WriteSmallMeasurement(tree.path("a.vbf"), 12);
    WriteSmallMeasurement(tree.path("b.vbf"), 12);
    tree.mkdir("out");
    SetSaveFileChooser(
        [&](const SaveFileRequest &) -> std::optional<std::string> { return tree.path("out/joined.vbf"); });
    // Starts with a text that is not empty, so the empty one expected below can only come from
    // Concatenate.
    std::string joined = "not run";
    {
        // Set after the inputs are written, so that only the joined file meets the 200 bytes, and
        // lifted at the end of the block, before the checks.
        ScopedFileSizeLimit limit(200);
        ASSERT_TRUE(limit.isSet());
        joined = FileConverter().Concatenate(tree.path("out"), {Item("a.vbf"), Item("b.vbf")}, true);
    }
    EXPECT_EQ(joined, "");
    // Writing past a file-size limit fails with EFBIG. Its text has to reach the message
    // unchanged, so later cleanup must not overwrite the error number first.
    EXPECT_EQ(App().m_LastResult, "The joined file " + tree.path("out/joined.vbf") +
                                      " could not be made: " + std::strerror(EFBIG) + ".");
    EXPECT_TRUE(tree.list("out").empty());
}

TEST_F(ConcatenateTest, UnopenableOrEmptySelectionJoinsNothing)
{
    tree.mkdir("out");
    tree.mkdir("empty");
    // Nothing selected and a folder without measurement files both give the empty text.
    EXPECT_EQ(FileConverter().Concatenate(tree.path("out"), {}, false), "");
    EXPECT_EQ(FileConverter().Concatenate(tree.path("out"), {Item("empty", fileflags::Folder)}, false), "");
    WriteSmallMeasurement(tree.path("a.vbf"), 12);
    tree.write("b.vbf", "broken");
    // The first file is fine, but one that cannot be opened stops the whole join, with the same
    // error text a conversion of that file would give.
    EXPECT_EQ(FileConverter().Concatenate(tree.path("out"), {Item("a.vbf"), Item("b.vbf")}, false), "");
    EXPECT_EQ(App().m_LastResult, "Error 102 connecting file interface");
    EXPECT_TRUE(GeneratedFiles().empty());
}

} // namespace
