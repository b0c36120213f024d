// The file list's measurement commands on a document whose list selection the test gives: the
// right-click classification and popup choice, the enable rules, and Convert, Overview,
// Concatenate and Generate report with the files they write and the messages they show.
#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/contextpopup.h"
#include "browser/commands/measurementcommands.h"
#include "browser/templates/reporttemplates.h"
#include "browser/vexroamdoc.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "convert/savefilechooser.h"
#include "instrument/instrumenthost.h"
#include "overview/overviewdialogdoor.h"
#include "platform/measreader/measjson.h"
#include "platform/measreader/measreader.h"
#include "platform/ui/ui.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using common::App;
using convert::SaveFileRequest;
using convert::SetSaveFileChooser;
using instrument::InstrumentHost;
using instrument::InstrumentProgress;
using instrument::ProgressRun;
using instrument::SetInstrumentHost;
using namespace browser;
using vexhaul::test::TempTree;
namespace fileflags = common::fileflags;

namespace {

// The flags a list row carries. The tests hand rows with these flags straight to the commands, so
// no list has to be filled from the disk first.
constexpr uint32_t kPcFile = fileflags::PcItem | fileflags::File;
constexpr uint32_t kPcMeasurementFile = kPcFile | fileflags::MeasurementData;
constexpr uint32_t kPcFolder = fileflags::PcItem | fileflags::Folder;

/// A level measurement of instrument type @p type (the demo measurement is a Vex575, 12).
void writeLevelFile(const std::string &path, int type = 12)
{
    // Takes the example measurement as text and swaps the instrument type before it is turned into
    // a measurement file. If the key is not found, replace() throws because the position is out of
    // range, so a reformatted example stops the test and does not silently keep type 12.
    std::string json = TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json");
    const std::string key = "\"instrumentType\": 12";
    json.replace(json.find(key), key.size(), "\"instrumentType\": " + std::to_string(type));
    measreader::fromJson(json).write(path);
}

/// Lets the window's events run until every report program @p commands started has ended
/// (at most 20 s).
bool waitForReports(const CMeasurementCommands &commands)
{
    QElapsedTimer waited;
    waited.start();
    // Each pass handles events for up to 20 ms and then looks again. The result is read once more
    // after the loop, so a report that ends in the last pass still counts as finished, while a
    // timeout gives false.
    while (commands.RunningReports() > 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return commands.RunningReports() == 0;
}

/// Recent report templates as the application keeps them.
class FakeTemplates : public ReportTemplates {
public:
    std::string TemplateFolder() const override { return folder; }
    bool HasRecentTemplates() const override { return true; }
    std::string GetRecentTemplate(int id) const override
    {
        // An id below the first command turns into a huge unsigned index, so the one comparison
        // rejects ids on both sides of the range. The empty string means there is no such
        // template.
        const size_t i = static_cast<size_t>(id - kFirstRecentTemplateCommand);
        return i < recent.size() ? recent[i] : std::string();
    }
    // Puts the path in front without removing duplicates or limiting the length, so each call
    // shows up in the size of the list.
    void AddToTop(const std::string &path) override { recent.insert(recent.begin(), path); }
    std::vector<std::string> RecentMenuTexts() const override
    {
        std::vector<std::string> texts;
        // The entries are numbered from 1, and the ampersand makes the digit the menu's shortcut
        // key: the first path becomes "&1 /t/a.xltx".
        for (size_t i = 0; i < recent.size(); ++i)
            texts.push_back("&" + std::to_string(i + 1) + " " + recent[i]);
        return texts;
    }
    std::string folder;
    std::vector<std::string> recent;
};

// Runs the commands on a document without a browser window. Callbacks stand in for the tree, the
// list and the folder, and the commands are started by id through the same kind of route a menu
// would use. A test sets m_treeSelection, calls select() and then executes an id.
class MeasurementCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_tree.mkdir("meas");
        // The callbacks read the fixture's fields at the time of the call, so a test changes the
        // selection by assigning to them. The last one counts the requests to list the folder
        // again.
        m_doc.Measurement().SetViews({[this] { return m_treeSelection; }, [this] { return m_rows; },
                                      [this] { return m_folder; }, [this] { ++m_relisted; }});
        // Sends command ids to the document's command map, from which both the enabled state and
        // the execution are taken.
        m_actions.SetRoute([this] { return std::vector<const CommandMap *>{&m_doc.Commands()}; });
        // Hands over the address of a member, so TearDown has to take it back before the fixture
        // is destroyed.
        SetReportTemplates(&m_templates);
        // Answers any request for a file name with none, so no file dialog can hold up the test.
        SetSaveFileChooser([](const SaveFileRequest &) { return std::optional<std::string>(); });
    }
    void TearDown() override
    {
        // These hooks are set outside the fixture and would outlive it. Left in place, they would
        // carry one test's answers, or a pointer to a destroyed member, into the next.
        SetSaveFileChooser({});
        SetReportTemplateChooser({});
        SetReportTemplates(nullptr);
    }

    /// Selects the files @p names of the measurement folder (PC rows) and right-clicks.
    ContextPopup select(const std::vector<ListRow> &rows)
    {
        // The rows have to be stored first, because PrepareContextMenu fetches them through the
        // view callback. The call also fills the flags and the context list that the commands work
        // on.
        m_rows = rows;
        return m_doc.Measurement().PrepareContextMenu();
    }
    bool enabled(int id) const { return m_actions.State(id).enabled; }
    std::string file(const std::string &name) const { return m_folder + "/" + name; }

    TempTree m_tree;
    std::string m_folder;
    CVexRoamDoc m_doc{1};
    BrowserActions m_actions;
    FakeTemplates m_templates;
    TreeSelection m_treeSelection{TreeSelection::PcItem, ""};
    std::vector<ListRow> m_rows;
    // Commands that write files are expected to raise this by one for the whole run, not once per
    // file.
    int m_relisted = 0;
    // Collects the messages the commands would show, so tests can count and read them.
    vexhaul::test::ScopedPrompter m_prompter;
};

} // namespace

TEST_F(MeasurementCommandsTest, RightClickChoosesThePopupAndTheEnabledCommands)
{
    m_treeSelection.path = m_folder;
    writeLevelFile(file("a.vbf"));
    writeLevelFile(file("b.vbf"));
    // Type 10 belongs to another family than the type 12 of the other two files. Mixing it in has
    // to switch off overview and joining.
    writeLevelFile(file("c10.vbf"), 10);
    m_tree.write("meas/broken.vbf", "not a measurement");
    struct Case {
        const char *name;
        std::vector<ListRow> rows;
        ContextPopup popup;
        uint32_t flags;
        // What must be enabled after the right-click: join stands for both Concatenate and the
        // report's Browse. Convert follows the Measurement popup and does not care whether the
        // files can be read or fit together.
        bool convert, overview, join;
    } cases[] = {
        {"files of one joinable family",
         {{"a.vbf", kPcMeasurementFile, ""}, {"b.vbf", kPcMeasurementFile, ""}},
         ContextPopup::Measurement, kPcMeasurementFile, true, true, true},
        {"one file of another family clears every family",
         {{"a.vbf", kPcMeasurementFile, ""}, {"c10.vbf", kPcMeasurementFile, ""}},
         ContextPopup::Measurement, kPcMeasurementFile, true, false, false},
        {"a file the reader cannot open clears every family",
         {{"broken.vbf", kPcMeasurementFile, ""}, {"a.vbf", kPcMeasurementFile, ""}},
         ContextPopup::Measurement, kPcMeasurementFile, true, false, false},
        {"files followed by a folder", {{"a.vbf", kPcMeasurementFile, ""}, {"sub", kPcFolder, ""}},
         ContextPopup::File, kPcFolder, false, false, false},
        {"a folder followed by a measurement file",
         {{"sub", kPcFolder, ""}, {"a.vbf", kPcFile, ""}},
         ContextPopup::Measurement, kPcFile | fileflags::MeasurementData, true, false, false},
        {"a text file", {{"notes.txt", kPcFile | fileflags::TextFile, ""}}, ContextPopup::File,
         kPcFile | fileflags::TextFile, false, false, false},
        {"a connected instrument", {{"VEX575 30417", fileflags::Instrument | fileflags::MeasurementData, "12 x"}},
         ContextPopup::Instrument, fileflags::Instrument | fileflags::MeasurementData, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The right-click comes first because it sets the flags and the enabled states checked
        // below.
        EXPECT_EQ(select(c.rows), c.popup);
        // The flags come from the last row: a file followed by a folder gives the folder's flags,
        // and the other way round the file's. In that second case the row is given without
        // MeasurementData and the classification adds it.
        EXPECT_EQ(m_doc.Measurement().m_nSelectionFlags, c.flags);
        for (int id : {ID_CONVERT_EXCEL, ID_CONVERT_TEXT})
            EXPECT_EQ(enabled(id), c.convert) << id;
        for (int id : {ID_OVERVIEW_EXCEL, ID_OVERVIEW_TEXT})
            EXPECT_EQ(enabled(id), c.overview) << id;
        for (int id : {ID_CONCATENATE, ID_REPORT_BROWSE})
            EXPECT_EQ(enabled(id), c.join) << id;
    }

    // The entries: escaped PC paths, an instrument's number and its server text.
    select({{"a,1.vbf", kPcMeasurementFile, ""}, {"VEX575", fileflags::Instrument, "12 x"}});
    // Two entries after all the selections above show that each right-click replaces the context
    // list and does not add to it.
    ASSERT_EQ(m_doc.ContextList().size(), 2u);
    // A comma separates the parts of a list text, so the one inside the file name has to be
    // escaped or the path would be read as two parts.
    EXPECT_EQ(m_doc.ContextList().front().m_Path, EscapeListText(m_folder + "/a,1.vbf"));
    EXPECT_EQ(m_doc.ContextList().back().m_Path, "{vexsrv,{VEX575}}");
    // The value is the number at the start of the server text "12 x".
    EXPECT_EQ(m_doc.ContextList().back().m_Value, 12u);

    // An item of an instrument gives the instrument-item popup.
    m_treeSelection = {TreeSelection::InstrumentItem, "B:,MEAS"};
    EXPECT_EQ(select({{"M0001", fileflags::MeasurementData | fileflags::File, ""}}), ContextPopup::InstrumentItem);
    // The path joins the tree item's own path and the row's name in one list: "B:,MEAS" and
    // "M0001" give three parts.
    EXPECT_EQ(m_doc.ContextList().front().m_Path, "{B:,MEAS,M0001}");

    // No menu while a connection is pending; no tree item leaves the selection as it was.
    m_doc.m_Connecting = true;
    EXPECT_EQ(select({{"a.vbf", kPcMeasurementFile, ""}}), ContextPopup::None);
    // Has to be cleared again, so that the next step tests the missing tree item and not the
    // pending connection.
    m_doc.m_Connecting = false;
    m_treeSelection = {};
    // Without a tree item there is nothing to classify: the result is 0 and the context list keeps
    // its one entry.
    EXPECT_EQ(m_doc.Measurement().ClassifySelection(), 0u);
    EXPECT_EQ(m_doc.ContextList().size(), 1u);
}

TEST_F(MeasurementCommandsTest, ConvertWritesWorkbooksAndTextFilesOfEverySelectedRow)
{
    m_treeSelection.path = m_folder;
    writeLevelFile(file("a.vbf"));
    m_tree.mkdir("meas/Project");
    measreader::fromJson(TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/ba-project.json"))
        .write(file("Project/VEX-423.VPF"));
    // One row is a file and the other a project folder, so a single command has to handle both
    // kinds.
    select({{"a.vbf", kPcMeasurementFile, ""}, {"Project", kPcFolder | fileflags::ProjectFolder | 0x2, ""}});

    ASSERT_TRUE(m_actions.Execute(ID_CONVERT_EXCEL));
    std::vector<std::string> names = m_tree.list("meas");
    // The length check demands at least one character before the ending and keeps the subtraction
    // from wrapping around on short names. For "a.xlsx" the comparison starts at position 1.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string &n) {
        return n.size() > 5 && n.compare(n.size() - 5, 5, ".xlsx") == 0;
    }));
    // The project folder's file is converted although the browser asks for it in lower case.
    const std::vector<std::string> project = m_tree.list("meas/Project");
    // The folder held just the project file before, so a second entry must be output written
    // beside its source.
    EXPECT_GT(project.size(), 1u);
    EXPECT_EQ(m_relisted, 1);

    ASSERT_TRUE(m_actions.Execute(ID_CONVERT_TEXT));
    // Compared with the listing taken after the Excel run, so the workbooks do not count as text
    // output.
    EXPECT_GT(m_tree.list("meas").size(), names.size());
    EXPECT_EQ(m_relisted, 2);
    // The text after the arrows is evaluated only when the check fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(m_prompter->texts().empty()) << m_prompter->texts().front();
}

/// The progress window as a conversion drives it; Stop is chosen once @p stopAfter files were
/// shown.
class ConversionProgress : public InstrumentProgress, public InstrumentHost {
public:
    void Show(const std::string &text, float, float, bool cancel) override
    {
        // Calls with an empty text name no file and are ignored, so shown holds one entry per
        // announced file.
        if (!text.empty()) {
            shown.push_back(text);
            cancelShown = cancel;
            // Once false, this stays false: a single file shown without the wait cursor is enough
            // to fail the check at the end.
            busyCursor = busyCursor && App().WaitCursorDepth() > 0;
            // Stop is called while the file is being announced, so that file has already begun.
            // The run is held weakly, and if it is over, lock() gives null and nothing happens.
            if (shown.size() >= stopAfter)
                if (std::shared_ptr<ProgressRun> held = run.lock())
                    held->Stop();
        }
    }
    void SetSubText(const std::string &text) override { subTexts.push_back(text); }
    void SetAutoSpeed(int) override {}
    void StepIt() override {}
    std::shared_ptr<ProgressRun> BeginRun() override
    {
        auto begun = std::make_shared<ProgressRun>();
        // Ownership goes to the caller and just a weak reference stays here, so the run ends when
        // the conversion lets go of it.
        run = begun;
        return begun;
    }
    InstrumentProgress *Progress() override { return this; }

    // Far above the three files of the test, so nothing is stopped until a test lowers it.
    size_t stopAfter = 1000;
    std::weak_ptr<ProgressRun> run;
    std::vector<std::string> shown, subTexts;
    bool cancelShown = false, busyCursor = true;
};

TEST_F(MeasurementCommandsTest, ConvertShowsEachFileStopsOnCancelAndSaysWhatItWrote)
{
    m_treeSelection.path = m_folder;
    std::vector<ListRow> rows;
    for (const char *name : {"a.vbf", "b.vbf", "c.vbf"}) {
        writeLevelFile(file(name));
        rows.push_back({name, kPcMeasurementFile, ""});
    }
    select(rows);
    ConversionProgress progress;
    // One object serves as both the host and its progress window, so the conversion reaches it
    // through the same interface the application offers.
    SetInstrumentHost(&progress);

    ASSERT_TRUE(m_actions.Execute(ID_CONVERT_TEXT));
    EXPECT_EQ(progress.shown, (std::vector<std::string>{"Converting a.vbf", "Converting b.vbf", "Converting c.vbf"}));
    EXPECT_EQ(progress.subTexts.back(), "File 3 of 3");
    EXPECT_TRUE(progress.cancelShown);
    EXPECT_TRUE(progress.busyCursor);
    // The three measurement files are in the listing too; what remains is the output. The status
    // text must give the number of files written, which need not equal the number converted.
    const size_t sheets = m_tree.list("meas").size() - 3;
    EXPECT_GT(sheets, 0u);
    EXPECT_EQ(App().StatusText(), std::to_string(sheets) + " files written to " + m_folder);

    // Stop while the second file is converted: the third is not started.
    const std::vector<std::string> before = m_tree.list("meas");
    // Starts the count again, because the limit below is compared with the number of entries in
    // shown.
    progress.shown.clear();
    progress.stopAfter = 2;
    ASSERT_TRUE(m_actions.Execute(ID_CONVERT_EXCEL));
    // The progress object is local to this test, so the host must be withdrawn before it goes out
    // of scope.
    SetInstrumentHost(nullptr);
    EXPECT_EQ(progress.shown, (std::vector<std::string>{"Converting a.vbf", "Converting b.vbf"}));
    std::vector<std::string> books;
    // Counts the names that were not there before the run. This leaves out the sources and the
    // text files of the first conversion, and the status text has to agree with the rest.
    for (const std::string &name : m_tree.list("meas"))
        if (std::find(before.begin(), before.end(), name) == before.end())
            books.push_back(name);
    ASSERT_FALSE(books.empty());
    EXPECT_EQ(App().StatusText(), std::to_string(books.size()) + " files written to " + m_folder + " (stopped)");
    // A stopped run lists the folder again as well, since it has already written files.
    EXPECT_EQ(m_relisted, 2);
}

TEST_F(MeasurementCommandsTest, ConcatenateJoinsThreeFilesIntoOneTheReaderOpens)
{
    m_treeSelection.path = m_folder;
    for (const char *name : {"a.vbf", "b.vbf", "c.vbf"})
        writeLevelFile(file(name));
    select({{"a.vbf", kPcMeasurementFile, ""}, {"b.vbf", kPcMeasurementFile, ""}, {"c.vbf", kPcMeasurementFile, ""}});
    ASSERT_TRUE(m_actions.Execute(ID_CONCATENATE));

    std::vector<std::string> joined;
    // The joined file is known by its name starting with "cn". None of the sources matches, as
    // "c.vbf" has a dot in second place.
    for (const std::string &name : m_tree.list("meas"))
        if (name.rfind("cn", 0) == 0)
            joined.push_back(name);
    ASSERT_EQ(joined.size(), 1u);
    FileInterface_T reader(file(joined.front()), nullptr, false);
    int type = 0;
    // A channel is selected before the type is read. Since type starts at 0, the 12 can only come
    // from the joined file, and it is the type the three sources were written with.
    EXPECT_EQ(reader.SetChannel(1), 0);
    reader.GetInstrumentType(type);
    EXPECT_EQ(type, 12);
    EXPECT_EQ(m_relisted, 1);
}

TEST_F(MeasurementCommandsTest, OverviewAsksTheDialogAndWritesOneWorkbook)
{
    m_treeSelection.path = m_folder;
    writeLevelFile(file("a.vbf"));
    writeLevelFile(file("b.vbf"));
    select({{"a.vbf", kPcMeasurementFile, ""}, {"b.vbf", kPcMeasurementFile, ""}});
    int asked = 0;
    // Takes the place of the dialog and accepts it without touching the functions. The counter
    // shows that two files lead to one question, not one each.
    overview::SetOverviewDialogRunner([&](overview::OverviewDialogKind, std::vector<CFunction> &, int) {
        ++asked;
        return IDOK;
    });
    ASSERT_TRUE(m_actions.Execute(ID_OVERVIEW_EXCEL));
    // The runner refers to the local counter, so it is removed before the test returns.
    overview::SetOverviewDialogRunner(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_tree.list("meas").size(), 3u) << "one overview workbook beside the files";
    EXPECT_FALSE(m_doc.Measurement().m_OverviewFunctions.empty()) << "the document keeps the files' functions";
    EXPECT_EQ(m_relisted, 1);
}

TEST_F(MeasurementCommandsTest, GenerateReportStartsTheReportProgramWithItsFourArguments)
{
    // A stand-in report program that writes its arguments down.
    const std::string programFolder = m_tree.mkdir("program");
    const std::string argsFile = m_tree.path("args.txt");
    // The shell prints each argument on a line of its own, so the file shows where one ends and
    // the next begins, with quotes and blanks kept.
    const std::string script = m_tree.write("program/VexReports/VexReports",
                                            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile + "'\n");
    // The file has to be executable, or the program could not be started and no arguments would be
    // written.
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    m_doc.Measurement().SetProgramFolder(programFolder);

    m_treeSelection.path = m_folder;
    writeLevelFile(file("a.vbf"));
    m_tree.mkdir("meas/day");
    writeLevelFile(file("day/x.vbf"));
    writeLevelFile(file("day/y.vbf"));
    // A file of another kind in the folder, which must not end up among the report's files.
    m_tree.write("meas/day/notes.txt", "x");
    select({{"a.vbf", kPcMeasurementFile, ""}});

    const std::string templ = m_tree.write("templates/noise.xltx", "t");
    m_templates.folder = m_tree.path("templates");
    std::string askedIn;
    // Notes the folder the dialog would open in and answers with the template.
    SetReportTemplateChooser([&](QWidget *, const std::string &folder) {
        askedIn = folder;
        return templ;
    });
    ASSERT_TRUE(m_actions.Execute(ID_REPORT_BROWSE));
    ASSERT_TRUE(waitForReports(m_doc.Measurement()));
    EXPECT_EQ(askedIn, m_templates.folder);
    // The quotation marks are part of the arguments, since they reach the program without a shell
    // removing them. The last argument is the folder the measurement lies in.
    EXPECT_EQ(TempTree::read(argsFile),
              "-f:\"" + file("a.vbf") + "\"\n-xt:\"" + templ + "\"\n-rdp:\"" + m_folder + "\"\n");
    EXPECT_EQ(m_templates.recent, std::vector<std::string>{templ});

    // A recent template over a folder: the folder stands for its .vbf files, in name order.
    std::remove(argsFile.c_str());
    // The same file is selected before and after the folder, to show that duplicates stay and that
    // the order of the rows is kept.
    select({{"a.vbf", kPcMeasurementFile, ""}, {"day", kPcFolder, ""}, {"a.vbf", kPcMeasurementFile, ""}});
    EXPECT_FALSE(enabled(ID_REPORT_BROWSE)) << "the reader cannot open a folder";
    ASSERT_TRUE(m_actions.Execute(kFirstRecentTemplateCommand));
    ASSERT_TRUE(waitForReports(m_doc.Measurement()));
    // Traced row by row: a.vbf, then the folder replaced by x.vbf and y.vbf, then a.vbf again,
    // joined with a vertical bar. The text file is left out.
    EXPECT_EQ(TempTree::read(argsFile), "-f:\"" + file("a.vbf") + "|" + file("day/x.vbf") + "|" + file("day/y.vbf") +
                                            "|" + file("a.vbf") + "\"\n-xt:\"" + templ + "\"\n-rdp:\"" + m_folder +
                                            "\"\n");
    // One recent template exists, so the second command id finds an empty path and is disabled.
    EXPECT_FALSE(enabled(kFirstRecentTemplateCommand + 1));

    // A name holding the separator is refused.
    std::remove(argsFile.c_str());
    writeLevelFile(file("b|c.vbf"));
    select({{"a.vbf", kPcMeasurementFile, ""}, {"b|c.vbf", kPcMeasurementFile, ""}});
    // Called directly, so the refusal is tested in the command itself and does not depend on the
    // enabled state.
    m_doc.Measurement().GenerateReport(templ);
    ASSERT_TRUE(waitForReports(m_doc.Measurement()));
    // The argument file was removed beforehand, so empty text here means that the program was not
    // started.
    EXPECT_EQ(TempTree::read(argsFile), "");
    ASSERT_FALSE(m_prompter->texts().empty());
    EXPECT_NE(m_prompter->texts().back().find("b|c.vbf"), std::string::npos);

    // Cancel in the dialog does nothing; a missing report program is not reported.
    SetReportTemplateChooser([](QWidget *, const std::string &) { return std::string(); });
    select({{"a.vbf", kPcMeasurementFile, ""}});
    // Remembers the number of messages, as the refusal above has already left one.
    const size_t shown = m_prompter->texts().size();
    ASSERT_TRUE(m_actions.Execute(ID_REPORT_BROWSE));
    // Cancelling adds nothing. The list also did not grow when the recent template was run, since
    // the fake would have kept a duplicate.
    EXPECT_EQ(m_templates.recent.size(), 1u);
    m_doc.Measurement().SetProgramFolder(m_tree.path("nowhere"));
    m_doc.Measurement().GenerateReport(templ);
    ASSERT_TRUE(waitForReports(m_doc.Measurement()));
    EXPECT_EQ(m_prompter->texts().size(), shown);
}

TEST_F(MeasurementCommandsTest, TheReportProgramRunsBesideTheWindowAndItsFailuresAreTold)
{
    const std::string programFolder = m_tree.mkdir("program");
    m_doc.Measurement().SetProgramFolder(programFolder);
    m_treeSelection.path = m_folder;
    writeLevelFile(file("a.vbf"));
    select({{"a.vbf", kPcMeasurementFile, ""}});
    const std::string templ = m_tree.write("templates/noise.xltx", "t");
    const std::string program = programFolder + "/VexReports/VexReports";

    struct Case {
        const char *name;
        const char *script;
        mode_t mode;
        /// The message's start; empty: none.
        std::string message;
    };
    // Three ways a run can go: it ends well after a while, it ends with an error code, or it
    // cannot start because mode 0644 lacks the execute permission. The script of the last case
    // would succeed if it ran, so the message must come from the failed start.
    const Case cases[] = {
        {"runs three seconds", "#!/bin/sh\nsleep 3\n", 0755, ""},
        {"ends with an error", "#!/bin/sh\nexit 3\n", 0755,
         "The report program " + program + " ended with an error (exit code 3)."},
        {"cannot start", "#!/bin/sh\nexit 0\n", 0644,
         "The report program " + program + " could not be started: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = m_tree.write("program/VexReports/VexReports", c.script);
        ASSERT_EQ(::chmod(script.c_str(), c.mode), 0);
        // Messages and listings add up over the cases, so each case compares with the counts taken
        // just before it.
        const size_t shown = m_prompter->texts().size();
        const int relisted = m_relisted;
        // A timer of the window keeps ticking while the program runs.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(50);
        QElapsedTimer took;
        took.start();
        m_doc.Measurement().GenerateReport(templ);
        // Just the long case can be caught while running. The other scripts may be over before the
        // count is read, so nothing is claimed about them there.
        const bool runsOn = std::string(c.script).find("sleep 3") != std::string::npos;
        if (runsOn) {
            EXPECT_EQ(m_doc.Measurement().RunningReports(), 1u) << "the command returns while the program runs";
        }
        ASSERT_TRUE(waitForReports(m_doc.Measurement()));
        timer.stop();
        if (runsOn) {
            EXPECT_GE(took.elapsed(), 3000);
            // About 60 ticks in three seconds; a window blocked until the program ends would see
            // at most one.
            EXPECT_GE(ticks, 5) << "the window's timer went on ticking";
        }
        // This holds for failed runs too: the folder is listed again however the program ended.
        EXPECT_EQ(m_relisted, relisted + 1) << "the tree's item is listed again when the program ends";
        if (c.message.empty()) {
            EXPECT_EQ(m_prompter->texts().size(), shown);
        } else {
            // Stops here if no message came, because back() on an empty list would be undefined.
            ASSERT_EQ(m_prompter->texts().size(), shown + 1);
            // Compares the beginning alone, because for a failed start the reason given by the
            // system follows the colon.
            EXPECT_EQ(m_prompter->texts().back().rfind(c.message, 0), 0u) << m_prompter->texts().back();
        }
    }
}

TEST_F(MeasurementCommandsTest, AReportProgramGoesOnWhenItsWindowClosesAndWhenVexRoamExits)
{
    const std::string programFolder = m_tree.mkdir("program");
    const std::string done = m_tree.path("report-done");
    // The file appears after the script's pause, so its existence proves that the program ran to
    // its end and was not cut off.
    const std::string script =
        m_tree.write("program/VexReports/VexReports", "#!/bin/sh\nsleep 1\ntouch '" + done + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    m_treeSelection.path = m_folder;
    writeLevelFile(file("a.vbf"));
    select({{"a.vbf", kPcMeasurementFile, ""}});
    {
        // The commands of a window that closes while its report program runs.
        CMeasurementCommands commands(m_doc);
        commands.SetProgramFolder(programFolder);
        commands.SetViews({[] { return TreeSelection{}; }, [] { return std::vector<ListRow>{}; },
                           [this] { return m_folder; }, [] {}});
        commands.GenerateReport(m_tree.write("templates/noise.xltx", "t"));
        // Makes sure the program has been started before the commands go away; otherwise the test
        // would prove nothing.
        ASSERT_EQ(commands.RunningReports(), 1u);
    }
    // Exit: the windows have gone, and then the application deletes what it owns.
    for (QProcess *owned : QCoreApplication::instance()->findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
        delete owned;
    QElapsedTimer waited;
    waited.start();
    // Waits for the file itself, because the commands that could have told the number of running
    // reports no longer exist.
    while (!std::filesystem::exists(done) && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(std::filesystem::exists(done)) << "the program was stopped with its window or at exit";
}

TEST_F(MeasurementCommandsTest, MeasurementPopupListsTheRecentTemplatesBeforeBrowse)
{
    m_treeSelection.path = m_folder;
    writeLevelFile(file("a.vbf"));
    ASSERT_EQ(select({{"a.vbf", kPcMeasurementFile, ""}}), ContextPopup::Measurement);
    auto reportItems = [this] {
        // Builds the popup anew on each call, so a changed template list is picked up. It has no
        // parent, so the pointer here is what deletes it.
        std::unique_ptr<QMenu> menu(BuildContextPopup(ContextPopup::Measurement, m_actions, nullptr));
        std::vector<std::pair<std::string, bool>> items;
        auto *reports = menu->findChild<QMenu *>("reportMenu");
        for (QAction *a : reports->actions())
            items.emplace_back(a->text().toStdString(), a->isEnabled());
        EXPECT_EQ(menu->actions().front()->text(), "Convert to Excel");
        return items;
    };
    using Items = std::vector<std::pair<std::string, bool>>;
    // Without recent templates, one blank disabled entry holds their place above Browse.
    EXPECT_EQ(reportItems(), (Items{{"", false}, {"Browse...", true}}));
    m_templates.recent = {"/t/a.xltx", "/t/b.xltx"};
    // With templates, the blank entry is gone and they stand in the order of the recent list,
    // enabled and numbered from 1.
    EXPECT_EQ(reportItems(), (Items{{"&1 /t/a.xltx", true}, {"&2 /t/b.xltx", true}, {"Browse...", true}}));
}
