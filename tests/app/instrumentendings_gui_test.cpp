// Every ending of an instrument command leaves the real main window ready for the next command,
// and a silent instrument is given up alone: with two instruments connected, every command that
// can wait on an instrument ends each way it can (it completes, its instrument goes silent, the
// user cancels its wait and continues or stops), then a command on the healthy instrument, a
// Save and a conversion do their whole work and the window takes input. The cases around one
// silent instrument of two, stopped saves, stored connections and connections made by hand
// follow the table.
#include "apptest_helper.h"
#include "instrumentendings_helper.h"

#include "app/childframe.h"
#include "app/mainframe.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
#include "browser/browserhub.h"
#include "browser/commands/measurementcommands.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/templates/templatefilechooser.h"
#include "browser/vexroamdoc.h"
#include "browser/views/dlgstoptransfer.h"
#include "browser/views/instrumentstatusdialog.h"
#include "browser/views/progresshandler.h"
#include "browser/views/progresswindow.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/fileid.h"
#include "common/listtext.h"
#include "instrument/vexcom.h"
#include "instrument/vexinstrument.h"
#include "platform/measreader/measjson.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using browser::CVexRListView;
using browser::CVexRoamDoc;
using browser::CVexRTreeView;
using browser::TreeItem;
using browser::TreeModel;
using instrument::CVexCOM;
using namespace app;
using vexhaul::test::AppTestEnvironment;
using vexhaul::test::TempTree;
using vexsrvtest::WorldScope;

namespace {

// World ids: the same strings name an instrument to SetFaults, CommandLog and ReleaseHeldReplies
// and stand after "instrument=" in its connection text, so an id and its text have to change
// together.
const char *const kFileId = "vex575-file";
const char *const kMeterId = "vex412-meter";
const char *const kOldMeterId = "vex407-meter";
// The part before the comma is the label of the instrument's tree node. nodeOf finds nodes by that
// label and nodeTexts maps it back to the whole text, so a changed port here needs the same change
// there.
const std::string kFileConnection = "vex575.usb,{instrument=vex575-file}";
const std::string kMeterConnection = "vex412.com1,{instrument=vex412-meter}";
const std::string kOldMeterConnection = "vex407.com2,{instrument=vex407-meter}";
/// Longer than the half second after which a wait shows its window.
constexpr int kSlowMs = 800;
/// The instruments' command bound of a silent ending: the message says "1 second".
constexpr std::chrono::milliseconds kSilentBound{1000};
/// The bound of every other case: far beyond any wait that is answered.
constexpr std::chrono::milliseconds kPatientBound{15000};

// Compared for equality with the texts of the boxes shown, so it has to match the message word for
// word. "1 second" belongs to kSilentBound: another bound needs another text.
std::string lostText(const std::string &name)
{
    return "The instrument \"" + name + "\" did not answer within 1 second; its connection is taken as lost.";
}

/// How a command's wait ends.
enum class Ending { Completes, Silent, CancelContinue, CancelStop };

// Indexes by the enumerator's value, so the names must stand in the order of Ending: CancelStop is
// 3 and gives "Cancel, then Stop".
const char *nameOf(Ending ending)
{
    static const char *const names[] = {"completes", "the instrument goes silent", "Cancel, then Continue",
                                        "Cancel, then Stop"};
    return names[static_cast<int>(ending)];
}

// Runs the application with its real main window against a scripted instrument world. The helpers
// put the tree or list into the state a command starts from, run the command through the frame's
// action table, and read the outcome from the command log, the prompter's texts and the template
// file on disk.
class InstrumentEndingsGui : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        vexsrv::ListWorld(m_world.world(), error);
        m_env.storeFoldersOutsideData();
        // The application owns the GUI object; m_gui is a borrowed pointer to the last one made.
        // connectByHand and the tests use it to queue the answers the connection chooser will
        // give.
        vexsrv::SetGuiFactory([this] {
            auto gui = std::make_unique<vexsrv::ScriptedVexSrvGUI>();
            m_gui = gui.get();
            return gui;
        });
        m_app = m_env.makeApp();
        ASSERT_TRUE(m_app->InitInstance());
        // The bound is static in CVexCOM and so outlives this test; it is remembered here for
        // TearDown to put back.
        m_previousBound = CVexCOM::CommandTimeout();
        CVexCOM::SetCommandTimeout(kPatientBound);
        m_frame = m_app->GetMainWnd();
        ASSERT_NE(m_frame, nullptr);
        m_frame->resize(1400, 1000);
        QApplication::setActiveWindow(m_frame);
        ASSERT_EQ(m_frame->Documents().size(), 1u);
        m_document = m_frame->Documents()[0];
        m_tree = m_document->GetTreeView();
        m_list = m_document->GetListView();
        // This is the one measurement convertOneFile looks for, under exactly this file name.
        const std::string home = m_app->GetHomeFolder();
        measreader::fromJson(TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json"))
            .write(home + "/Level_0001.vbf");
        m_templatePath = m_env.tree.path("instruments.vxr");
        // Opening and saving get the same path without a dialog. The path is read when the chooser
        // is called, and the lambda holds this fixture, which is why TearDown replaces it.
        browser::SetTemplateFileChooser(
            [this](QWidget *, browser::TemplateDialog, const std::string &) { return m_templatePath; });
        // Status dialogs are counted and closed as soon as they show.
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            // The cast gives null for any other modal widget, so wait windows, stop questions and
            // the like are left to the code that expects them.
            if (auto *dialog =
                    qobject_cast<browser::InstrumentStatusDialog *>(QApplication::activeModalWidget())) {
                ++m_statusDialogs;
                dialog->accept();
            }
        });
        m_closer.start(20);
        settle();
    }
    void TearDown() override
    {
        // Held replies are released before ExitInstance so that the shutdown does not meet a
        // command still waiting for one. The old bound returns last, so the exit still runs under
        // the bound of the test.
        m_closer.stop();
        browser::SetTemplateFileChooser({});
        releaseAll();
        if (m_app)
            m_app->ExitInstance();
        CVexCOM::SetCommandTimeout(m_previousBound);
    }

    // Handling one event can post another, hence several passes. processEvents does not wait for
    // anything to arrive; use serveUntil where an instrument's answer or a timer is needed.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The fault plans go first: with a holding plan still in place, a command sent after the
    // release would be held again.
    static void releaseAll()
    {
        vexsrv::ClearFaults();
        for (const char *id : {kFileId, kMeterId, kOldMeterId})
            vexsrv::ReleaseHeldReplies(id);
    }
    TreeItem *root(CVexRTreeView::Root which) const { return m_tree->Model().RootItem(which); }
    TreeItem *instruments() const { return root(CVexRTreeView::MyInstruments); }
    // Gives null when no instrument node has this label, which the callers use to test whether a
    // connection came about.
    TreeItem *nodeOf(const char *text) const { return childNamed(instruments(), text); }
    TreeItem *fileNode() const { return nodeOf("vex575.usb"); }
    TreeItem *meterNode() const { return nodeOf("vex412.com1"); }
    TreeItem *folder(const std::vector<QString> &names) { return folderBelow(*m_tree, fileNode(), names); }
    // Making the item current also lists it in the list view, which the callers rely on when they
    // read rows afterwards. A failed ASSERT leaves this function alone, so a caller that must not
    // go on has to check HasFatalFailure.
    void showInTree(TreeItem *item)
    {
        ASSERT_NE(item, nullptr);
        m_tree->setCurrentItem(item);
        QApplication::setActiveWindow(m_frame); // a wait window may have had the focus
        m_tree->setFocus();
        settle();
    }
    void execute(int id) { EXPECT_TRUE(m_frame->Actions().Execute(id)) << id; }
    // The texts pile up over the whole test. To judge one command, note the size before it and
    // look at what was added after that.
    std::vector<std::string> boxes() const { return m_env.prompter->texts(); }

    /// Connects @p connection by hand through the chooser.
    void connectByHand(const std::string &connection)
    {
        // The choice is queued before the command, because the chooser takes it while the command
        // runs. The connection can still be under way when the command returns, so m_Connecting is
        // awaited before anyone looks for the node.
        showInTree(instruments());
        m_gui->pushChoice({false, connection});
        asUserAction([this] { execute(browser::ID_CONNECT); });
        ASSERT_TRUE(serveUntil([this] { return !m_document->m_Connecting; }));
    }
    /// The Vex575 file instrument first, then the Vex412 meter.
    void connectBoth()
    {
        // The order counts: the file instrument becomes child 0 and the meter child 1, and the
        // expected template contents list the two texts in that order.
        connectByHand(kFileConnection);
        connectByHand(kMeterConnection);
        ASSERT_NE(fileNode(), nullptr);
        ASSERT_NE(meterNode(), nullptr);
        ASSERT_EQ(instruments()->childCount(), 2);
    }
    /// Lists "My Instruments" and selects both instrument rows in the list.
    void selectBothRows()
    {
        // showInTree leaves the focus in the tree. It is moved to the list after the selection so
        // that the next command acts on the two rows and not on the tree item.
        showInTree(instruments());
        ASSERT_EQ(m_list->Model().GetCount(), 2);
        m_list->SelectRows({0, 1});
        QApplication::setActiveWindow(m_frame);
        m_list->CurrentView()->setFocus();
        settle();
    }
    /// Every command of instrument @p id waits for ReleaseHeldReplies: it has gone silent.
    static void silence(const char *id)
    {
        vexsrv::FaultPlan plan;
        plan.hold = true;
        vexsrv::SetFaults(id, plan);
    }
    /// The texts the template at m_templatePath holds.
    std::vector<std::string> savedTexts() const
    {
        // An EXPECT, so an unreadable template is reported and the comparison in the caller still
        // runs on whatever was read.
        browser::ConnectionTemplate content;
        EXPECT_EQ(browser::ReadConnectionTemplate(m_templatePath, content), browser::TemplateStatus::Ok);
        return content.connections;
    }
    /// The connection texts of the instrument nodes, as a save must write them.
    std::vector<std::string> nodeTexts() const
    {
        // Built from the node labels in tree order, without asking the instruments, so it also
        // works while one is silent. A label that is neither of the first two counts as the old
        // meter.
        std::vector<std::string> texts;
        for (int i = 0; i < instruments()->childCount(); ++i) {
            const QString text = instruments()->child(i)->text();
            texts.push_back(text == "vex575.usb"    ? kFileConnection
                            : text == "vex412.com1" ? kMeterConnection
                                                    : kOldMeterConnection);
        }
        return texts;
    }
    /// Nothing is left modal, and a click on a tree item reaches the tree and lists the item.
    void expectTheWindowTakesInput()
    {
        // The progress window may hide a little after its command has ended, so its hiding is
        // awaited before the modal state is checked.
        browser::CProgressWindow *window = m_app->m_pProgressHandler->Window();
        EXPECT_TRUE(serveUntil([window] { return window == nullptr || !window->isVisible(); }));
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // A click on the current item would change neither the selection nor the caption, so the
        // target is one that is not current: with "My Instruments" current it is My Computer, with
        // My Computer current it is My Measurements.
        TreeItem *target = m_tree->currentItem() == root(CVexRTreeView::MyComputer)
                               ? root(CVexRTreeView::MyMeasurements)
                               : root(CVexRTreeView::MyComputer);
        QMdiSubWindow *child = m_frame->findChild<QMdiSubWindow *>();
        const std::string caption = child->windowTitle().toStdString();
        // Scrolling comes before the rectangle is taken, since visualItemRect is in viewport
        // coordinates and changes with the scroll position.
        m_tree->scrollTo(target->index());
        const QRect rect = m_tree->visualItemRect(target);
        const QPoint at = m_tree->viewport()->mapTo(m_frame, rect.center());
        // The click goes to the frame's native window handle and takes Qt's normal way to the
        // widget under it, where a leftover modal window would block it. A click sent straight to
        // the tree widget would bypass that test.
        QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        EXPECT_EQ(m_tree->currentItem(), target) << "the click reached the tree";
        // The caption follows the listed item, so a caption that stays the same means the
        // selection moved but nothing was listed.
        EXPECT_NE(child->windowTitle().toStdString(), caption) << "the clicked item was listed";
    }

    // Members are destroyed in reverse order, so m_app goes before the environment and the world
    // it runs on. Keep m_app declared after both.
    WorldScope m_world;
    AppTestEnvironment m_env;
    vexsrv::ScriptedVexSrvGUI *m_gui = nullptr;
    std::unique_ptr<CVexRoamApp> m_app;
    // Borrowed from the running application in SetUp; this fixture does not delete them.
    CMainFrame *m_frame = nullptr;
    CVexRoamDoc *m_document = nullptr;
    CVexRTreeView *m_tree = nullptr;
    CVexRListView *m_list = nullptr;
    std::string m_templatePath;
    std::chrono::milliseconds m_previousBound{0};
    QTimer m_closer;
    // Counts over the whole test and is not reset between commands, so a test that expects 1 can
    // run just one command that shows a status dialog.
    int m_statusDialogs = 0;
};

// ---- the table -------------------------------------------------------------------------------

/// One command that can wait on an instrument.
struct WaitingCommand {
    // Also the key that arrange, run and endThenGoOn compare as text, and the source of the test's
    // name. A renamed row needs the same change in those comparisons, or the command silently does
    // nothing.
    const char *name;
    const char *instrument; ///< the world id of the instrument it waits on
    // Put into the fault plan for the endings that delay or hold this one command and let the
    // instrument's others be answered.
    const char *word;       ///< the command word its wait is on
    // When false, endThenGoOn skips both cancel endings.
    bool offersCancel;      ///< its wait window has Cancel
};

// "connect" waits on a third instrument, so the two already connected stay untouched, and it runs
// two endings; the other rows run all four.
const WaitingCommand kWaitingCommands[] = {
    {"connect", kOldMeterId, "setconnection", false},
    {"list a big folder", kFileId, "getfilelist", true},
    {"expand", kFileId, "getfilelist", true},
    {"download", kFileId, "getfile", true},
    {"Send to My Measurements", kFileId, "getfile", true},
    {"status", kFileId, "GetRunningStatus", true},
    {"save a template", kFileId, "getconnection", true},
};

// Takes one table row through its endings in a single window: arrange prepares, endAs sets the
// fault, run executes, and then the next commands prove the window is usable. Each ending starts
// from what the previous one left behind.
class InstrumentEndingsTable : public InstrumentEndingsGui,
                               public testing::WithParamInterface<WaitingCommand> {
protected:
    /// Makes the window ready for @p command (selections, queued answers); then runs it as one
    /// user action.
    void arrange(const WaitingCommand &command)
    {
        // Runs before endAs sets a fault, so the listings made here are answered at once and the
        // wait under test belongs to the command alone.
        const std::string name = command.name;
        if (name == "connect") {
            // A connection that completed in an earlier ending left its node. It is removed so
            // that the later check for the node speaks of this ending.
            if (TreeItem *old = nodeOf("vex407.com2"))
                m_tree->DeleteItem(old);
            showInTree(instruments());
            m_gui->pushChoice({false, kOldMeterConnection});
        } else if (name == "list a big folder") {
            showInTree(instruments());
            // The folder has to be in the tree before the fault is set. The flag makes endAs
            // answer with a long listing in place of the world's own.
            ASSERT_NE(folder({"flash_volume"}), nullptr);
            m_bigFolder = true;
        } else if (name == "expand") {
            // An item expands once: each ending expands one of its own, none expanded before.
            const std::vector<std::vector<QString>> items = {
                {"sd_card"}, {"sd_card", "Project 002"}, {"flash_volume"}, {"flash_volume", "Project 001"}};
            // One item for each ending, taken in step with the order the tests pass: sd_card for
            // Completes, its "Project 002" for Silent, flash_volume for Cancel and Continue, its
            // "Project 001" for Cancel and Stop. The second and fourth need their parent's
            // children, so the first and third must be endings that finish the expansion.
            // Reordering or adding endings means changing this list.
            ASSERT_LT(m_expandNext, items.size());
            const std::vector<QString> path = items[m_expandNext++];
            // Gives the file instrument's node its folders as children, which the lookups below
            // search by name.
            m_tree->SetExpanded(fileNode(), true);
            TreeItem *parent = path.size() == 1 ? fileNode() : childNamed(fileNode(), path[0]);
            ASSERT_NE(parent, nullptr);
            m_expandItem = childNamed(parent, path.back());
            ASSERT_NE(m_expandItem, nullptr);
        } else if (name == "download") {
            // The rows are read from the list view, so the folder must be listed first.
            showInTree(folder({"flash_volume", "Project 001"}));
            FileIdList items;
            std::vector<std::string> names;
            for (int row = 0; row < m_list->Model().GetCount(); ++row) {
                // The name is escaped because it becomes an element of a comma-separated list in
                // braces: a row named X gives {flash_volume,Project 001,X}.
                const std::string escaped = EscapeListText(m_list->Model().Text(row, 0));
                items.push_back({0,
                                 m_list->Model().Record(row).m_Flags,
                                 "{flash_volume,Project 001," + escaped + "}",
                                 {},
                                 {}});
                names.push_back(escaped);
            }
            ASSERT_FALSE(items.empty());
            // DownloadFiles in run takes its work from this copy list. Names and items were filled
            // in the same loop, so they match by index.
            m_document->SetCopyList(std::move(items), std::move(names));
        } else if (name == "Send to My Measurements") {
            showInTree(folder({"flash_volume", "Project 001"}));
        } else if (name == "status") {
            showInTree(fileNode());
        } else if (name == "save a template") {
            showInTree(instruments());
        }
    }
    void run(const WaitingCommand &command)
    {
        // For "list a big folder" selecting the folder is itself the command: it sends the file
        // list request that the fault acts on.
        const std::string name = command.name;
        asUserAction([&] {
            if (name == "connect")
                execute(browser::ID_CONNECT);
            else if (name == "list a big folder")
                showInTree(folder({"flash_volume"}));
            else if (name == "expand")
                m_tree->SetExpanded(m_expandItem, true);
            else if (name == "download")
                m_document->DownloadFiles(CVexRoamDoc::kFileListFormat);
            else if (name == "Send to My Measurements")
                execute(browser::ID_SEND_TO_MY_MEASUREMENTS);
            else if (name == "status")
                execute(browser::ID_INSTRUMENT_STATUS);
            else if (name == "save a template")
                execute(browser::ID_FILE_SAVE);
        });
        // Connecting goes on after the user action has returned, so its end is awaited separately;
        // the other commands are over when asUserAction comes back.
        if (name == "connect") {
            EXPECT_TRUE(serveUntil([this] { return !m_document->m_Connecting; }));
        }
    }
    /// Makes the command's wait end as @p ending asks.
    void endAs(const WaitingCommand &command, Ending ending)
    {
        // The plan is set for the command's own instrument alone, so the meter used afterwards
        // answers normally.
        vexsrv::FaultPlan plan;
        if (m_bigFolder)
            plan.answer = longFolderReply(20000);
        switch (ending) {
        case Ending::Completes:
            // The 800 ms delay passes the half second after which the wait window shows, yet stays
            // far below the 15 second bound, so the command waits visibly and still succeeds.
            plan.command = command.word;
            plan.delayMs = kSlowMs;
            break;
        case Ending::Silent:
            // A silent instrument gives no answer at all, so the long folder reply that may have
            // been set above is taken out again.
            plan.answer.clear();
            plan.hold = true; // every command, a reconnection's too
            // Lowered after arrange, so the preparation was not subject to the short bound.
            // endThenGoOn raises it again as soon as the command is over.
            CVexCOM::SetCommandTimeout(kSilentBound);
            break;
        case Ending::CancelContinue:
        case Ending::CancelStop:
            // Holds just the command's own word, and the patient bound stays in force: the user's
            // Cancel has to end the wait, not a timeout.
            plan.command = command.word;
            plan.hold = true;
            // A text in m_answer is what arms pressCancelWhenAsked; it names the button to press
            // in the stop question.
            m_answer = ending == Ending::CancelContinue ? "Continue" : "Stop";
            m_holding = command.instrument;
            break;
        }
        vexsrv::SetFaults(command.instrument, plan);
    }
    /// Presses Cancel on the wait window once it shows, and answers the stop question.
    void pressCancelWhenAsked()
    {
        // With Completes and Silent no answer is set, so the timer presses nothing.
        if (m_answer.empty())
            return;
        // The question is looked for before the wait window, which may still be visible behind it.
        if (auto *question = qobject_cast<browser::CDlgStopTransfer *>(QApplication::activeModalWidget())) {
            const std::string answer = m_answer;
            // Cleared before the click, so a timer tick that arrives while the click is being
            // handled does not answer a second time. The local copy serves the comparison below.
            m_answer.clear();
            if (QPushButton *button = buttonReading(question, QString::fromStdString(answer)))
                button->click();
            // The id is copied into the lambda because m_holding may have changed when the 50 ms
            // are over. After "Stop" nothing is released here; releaseAll does that once the
            // command has returned.
            if (answer == "Continue") // the instrument answers once the user has chosen to wait on
                QTimer::singleShot(50, [id = m_holding] { vexsrv::ReleaseHeldReplies(id); });
            return;
        }
        browser::CProgressWindow *window = m_app->m_pProgressHandler->Window();
        // Both conditions on the button matter, since a click on a disabled button has no effect.
        // m_cancelPressed limits this to one press per ending and later proves that Cancel was
        // offered.
        if (window && window->isVisible() && window->IsCancelShown() && window->IsCancelEnabled() &&
            !m_cancelPressed) {
            if (QPushButton *cancel = buttonReading(window, QStringLiteral("Cancel"))) {
                m_cancelPressed = true;
                // Outside this timer's slot, so the timer serves the question the click opens.
                QTimer::singleShot(0, cancel, &QPushButton::click);
            }
        }
    }

    /// The next commands: each does its whole work.
    void startOnTheHealthyInstrument()
    {
        SCOPED_TRACE("Start on the healthy instrument");
        showInTree(meterNode());
        // Remembers the length of the log, so a Start sent in an earlier ending is not counted.
        // Exactly one is expected: neither lost nor repeated.
        const size_t before = vexsrv::CommandLog(kMeterId).size();
        asUserAction([this] { execute(browser::ID_START_MEASUREMENT); });
        EXPECT_EQ(sentSince(kMeterId, before, "Start"), 1);
    }
    void save()
    {
        SCOPED_TRACE("Save");
        showInTree(instruments());
        asUserAction([this] { execute(browser::ID_FILE_SAVE); });
        // Compares the file just written with the nodes now in the tree, so a node lost or doubled
        // by the ending shows up here.
        EXPECT_EQ(savedTexts(), nodeTexts());
    }
    void convertOneFile()
    {
        SCOPED_TRACE("convert one file");
        showInTree(root(CVexRTreeView::MyMeasurements));
        int row = -1;
        // The row is found by name, since its position depends on what else the folder holds.
        for (int i = 0; i < m_list->Model().GetCount(); ++i) {
            if (m_list->Model().Text(i, 0) == "Level_0001.vbf")
                row = i;
        }
        ASSERT_NE(row, -1);
        m_list->SelectRows({row});
        QApplication::setActiveWindow(m_frame);
        m_list->CurrentView()->setFocus();
        settle();
        m_document->Measurement().PrepareContextMenu();
        // Emptied so that the text read below can come only from this conversion and not from an
        // earlier one.
        common::App().SetStatusText("");
        asUserAction([this] { execute(browser::ID_CONVERT_TEXT); });
        const std::string status = common::App().StatusText();
        // atoi reads the leading number, so a text that starts "1 " gives 1 and passes, while an
        // empty text or one that starts with a word gives 0 and fails.
        EXPECT_GT(std::atoi(status.c_str()), 0) << status;
        EXPECT_NE(status.find(" written to " + m_app->GetHomeFolder()), std::string::npos) << status;
        EXPECT_EQ(status.find("(stopped)"), std::string::npos) << status;
    }

    /// Runs @p command to @p ending, then the next commands; the conversion only when
    /// @p convert.
    void endThenGoOn(const WaitingCommand &command, const std::vector<Ending> &endings, bool convert)
    {
        // Both instruments are connected once and serve the whole series of endings. A failed
        // ASSERT in a helper returns from that helper only, hence the HasFatalFailure checks after
        // the calls.
        connectBoth();
        if (HasFatalFailure())
            return;
        // Its ticks are served by the event loop that runs while a command waits, which is how
        // Cancel can be pressed from inside run.
        QTimer canceller;
        QObject::connect(&canceller, &QTimer::timeout, [this] { pressCancelWhenAsked(); });
        canceller.start(20);
        for (Ending ending : endings) {
            if (!command.offersCancel && (ending == Ending::CancelContinue || ending == Ending::CancelStop))
                continue;
            SCOPED_TRACE(std::string(command.name) + ", " + nameOf(ending));
            m_bigFolder = false;
            // Left set from Cancel and Continue, this would keep the timer from pressing Cancel in
            // the next ending.
            m_cancelPressed = false;
            arrange(command);
            if (HasFatalFailure())
                return;
            endAs(command, ending);
            const size_t boxesBefore = boxes().size();
            run(command);
            if (HasFatalFailure())
                return;
            // Puts things back before anything is judged: the timer is disarmed, the patient bound
            // returns, and faults and held replies go, so the next commands do not inherit the
            // silence.
            m_answer.clear();
            CVexCOM::SetCommandTimeout(kPatientBound);
            releaseAll();
            const std::vector<std::string> all = boxes();
            // The boxes of this ending alone: with 2 before and 3 now, it holds the third.
            const std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(boxesBefore),
                                                 all.end());
            if (ending == Ending::Silent) {
                // This compares pointers, which works because the table row was initialised from
                // kOldMeterId itself; a literal written out in the table need not be equal. A
                // connection that never came about is reported with its own text, not as a lost
                // one.
                const std::string expected =
                    command.instrument == kOldMeterId ? "Connection not established" : lostText("vex575.usb");
                // One report is required, while other boxes of the command's own may stand beside
                // it.
                EXPECT_EQ(std::count(shown.begin(), shown.end(), expected), 1)
                    << testing::PrintToString(shown);
            } else if (ending != Ending::CancelStop) {
                // Questions of the command's own (a file to replace) may come; no failure does.
                for (const std::string &text : shown)
                    EXPECT_EQ(text.find("did not answer"), std::string::npos) << text;
            }
            if (ending != Ending::Silent && ending != Ending::Completes) {
                EXPECT_TRUE(m_cancelPressed) << "the wait window offered Cancel";
            }
            // A node whose instrument did not answer keeps its text; a connection that did not
            // come about adds nothing.
            if (std::string(command.name) == "save a template") {
                // Checked before save() below writes the same file again, otherwise the later save
                // would hide what this one wrote.
                EXPECT_EQ(savedTexts(), nodeTexts());
            }
            if (std::string(command.name) == "connect") {
                EXPECT_EQ(nodeOf("vex407.com2") != nullptr, ending == Ending::Completes);
            }
            // Checked right after the ending and once more after the next commands, which tells a
            // window blocked by the ending from one blocked by what followed.
            expectTheWindowTakesInput();

            startOnTheHealthyInstrument();
            save();
            if (convert)
                convertOneFile();
            expectTheWindowTakesInput();
            if (HasFatalFailure())
                return;
        }
    }

    bool m_bigFolder = false;
    size_t m_expandNext = 0;
    TreeItem *m_expandItem = nullptr;
    std::string m_answer;
    const char *m_holding = nullptr;
    bool m_cancelPressed = false;
};

TEST_P(InstrumentEndingsTable, EveryEndingLeavesTheWindowReadyForTheNextCommand)
{
    // The order of the endings is part of the test: "expand" pairs its items with them by
    // position.
    endThenGoOn(GetParam(), {Ending::Completes, Ending::Silent, Ending::CancelContinue, Ending::CancelStop},
                false);
}

TEST_P(InstrumentEndingsTable, AfterEveryEndingAConversionConverts)
{
    endThenGoOn(GetParam(), {Ending::Completes, Ending::Silent, Ending::CancelContinue, Ending::CancelStop},
                true);
}

INSTANTIATE_TEST_SUITE_P(InstrumentCommands, InstrumentEndingsTable, testing::ValuesIn(kWaitingCommands),
                         [](const testing::TestParamInfo<WaitingCommand> &info) {
                             // GoogleTest does not accept spaces in a parameter name, so only
                             // letters and digits are kept: "list a big folder" becomes
                             // "listabigfolder". Names must still differ from each other after
                             // that.
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// ---- one silent instrument of two ------------------------------------------------------------

TEST_F(InstrumentEndingsGui, OneSilentInstrumentOfTwoIsGivenUpAloneAndNamedInOneBox)
{
    connectBoth();
    if (HasFatalFailure())
        return;
    // Stays silent through all the steps below; TearDown releases it.
    silence(kFileId);
    CVexCOM::SetCommandTimeout(kSilentBound);

    // One command on both instruments. check gets the length of the meter's log before the
    // command, so it counts what this step sent.
    struct Step {
        const char *name;
        std::function<void()> arrange;
        int command;
        std::function<void(size_t meterBefore)> check;
    };
    // The steps share one window and run in this order. Disconnect has to be last, because it
    // removes the nodes the others select.
    const Step steps[] = {
        {"Save", [this] { showInTree(instruments()); }, browser::ID_FILE_SAVE,
         [this](size_t) {
             // The silent instrument cannot give its connection, so its text has to come from what
             // the node already holds.
             EXPECT_EQ(savedTexts(), (std::vector<std::string>{kFileConnection, kMeterConnection}));
         }},
        {"Start", [this] { selectBothRows(); }, browser::ID_START_MEASUREMENT,
         [](size_t before) { EXPECT_EQ(sentSince(kMeterId, before, "Start"), 1); }},
        {"Stop", [this] { selectBothRows(); }, browser::ID_STOP_MEASUREMENT,
         [](size_t before) { EXPECT_EQ(sentSince(kMeterId, before, "Stop"), 1); }},
        {"Status", [this] { selectBothRows(); }, browser::ID_INSTRUMENT_STATUS,
         [this](size_t before) {
             EXPECT_EQ(m_statusDialogs, 1) << "the healthy instrument's status, and none of the silent one";
             EXPECT_GT(sentSince(kMeterId, before, "GetRunningStatus"), 0);
         }},
        {"Disconnect", [this] { selectBothRows(); }, browser::ID_DISCONNECT,
         [this](size_t before) {
             EXPECT_EQ(sentSince(kMeterId, before, "disconnect"), 1);
             // The node of the silent instrument goes too, although it never answered the
             // disconnect.
             EXPECT_EQ(instruments()->childCount(), 0);
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.arrange();
        if (HasFatalFailure())
            return;
        const size_t boxesBefore = boxes().size();
        const size_t meterBefore = vexsrv::CommandLog(kMeterId).size();
        asUserAction([&] { execute(step.command); });
        step.check(meterBefore);
        const std::vector<std::string> all = boxes();
        const std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(boxesBefore),
                                             all.end());
        // Compares the whole list, so a second box, or one about the healthy meter, fails as well.
        EXPECT_EQ(shown, std::vector<std::string>{lostText("vex575.usb")});
    }
}

TEST_F(InstrumentEndingsGui, ASaveStoppedOnASlowInstrumentKeepsItsConnectionText)
{
    connectBoth();
    if (HasFatalFailure())
        return;
    vexsrv::FaultPlan plan;
    // Holds only the question a save asks the instrument. The patient bound from SetUp still
    // applies, so the save ends by Cancel and not by a timeout.
    plan.command = "getconnection";
    plan.hold = true;
    vexsrv::SetFaults(kFileId, plan);
    // Cancel on the wait window, then Stop.
    bool cancelled = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        // Comes first because the wait window may still be visible while the question is open.
        if (auto *question = qobject_cast<browser::CDlgStopTransfer *>(QApplication::activeModalWidget())) {
            if (QPushButton *stop = buttonReading(question, QStringLiteral("Stop")))
                stop->click();
            return;
        }
        browser::CProgressWindow *window = m_app->m_pProgressHandler->Window();
        if (!cancelled && window && window->isVisible() && window->IsCancelShown() &&
            window->IsCancelEnabled()) {
            // Set before the click is queued, so the next tick does not queue another one.
            cancelled = true;
            if (QPushButton *cancel = buttonReading(window, QStringLiteral("Cancel")))
                QTimer::singleShot(0, cancel, &QPushButton::click); // the timer serves the question
        }
    });
    canceller.start(20);
    showInTree(instruments());
    asUserAction([this] { execute(browser::ID_FILE_SAVE); });
    canceller.stop();
    EXPECT_TRUE(cancelled);
    // Stopping the wait does not drop the file instrument's text, and the meter behind it is still
    // written.
    EXPECT_EQ(savedTexts(), (std::vector<std::string>{kFileConnection, kMeterConnection}));
}

TEST_F(InstrumentEndingsGui, AStoredConnectionThatConnectsWhileATimeoutBoxIsOpenGetsItsNameAndText)
{
    connectByHand(kMeterConnection);
    ASSERT_NE(meterNode(), nullptr);
    // Each level is expanded before the next lookup, since childNamed finds only children that are
    // already in the tree.
    m_tree->SetExpanded(meterNode(), true);
    m_tree->SetExpanded(childNamed(meterNode(), "Internal"), true);
    showInTree(childNamed(childNamed(meterNode(), "Internal"), "MEAS01"));
    FileIdList items;
    std::vector<std::string> names;
    for (int row = 0; row < m_list->Model().GetCount(); ++row) {
        const std::string escaped = EscapeListText(m_list->Model().Text(row, 0));
        items.push_back(
            {0, m_list->Model().Record(row).m_Flags, "{Internal,MEAS01," + escaped + "}", {}, {}});
        names.push_back(escaped);
    }
    ASSERT_FALSE(items.empty());
    m_document->SetCopyList(std::move(items), std::move(names));

    // The meter's download goes silent; a stored connection of the file instrument starts
    // meanwhile, and its answer comes while the box that reports the silent download is open.
    vexsrv::FaultPlan silentCopy;
    silentCopy.command = "getfile";
    silentCopy.hold = true;
    vexsrv::SetFaults(kMeterId, silentCopy);
    vexsrv::FaultPlan slowConnect;
    slowConnect.command = "setconnection";
    slowConnect.hold = true;
    vexsrv::SetFaults(kFileId, slowConnect);
    // Set directly, in place of opening a template that holds this text; the queued choice below
    // answers the connection it starts.
    m_document->m_StoredConnections = {kFileConnection};
    m_gui->pushChoice({false, kFileConnection});
    // The times interlock: the download is given up after about 3 s, while the stored connection
    // starts at 1.5 s and would itself time out at about 4.5 s. The box therefore opens while the
    // connection is still waiting, with some 1.5 s to spare.
    CVexCOM::SetCommandTimeout(std::chrono::seconds(3));
    QTimer::singleShot(1500, [this] { m_document->Hub().ReconnectStoredConnections(); });

    // The callback runs while the box is open: it lets the file instrument answer and serves
    // events until its node is there, so the connection finishes inside the box's nested wait.
    // Held in an optional so that the prompter can be removed before the checks.
    std::optional<vexhaul::test::ScopedPrompterOf<OpenBoxPrompter>> box(std::in_place, [this] {
        vexsrv::ReleaseHeldReplies(kFileId);
        serveUntil([this] { return !m_document->m_Connecting && instruments()->childCount() == 2; });
    });
    asUserAction([this] { m_document->DownloadFiles(CVexRoamDoc::kFileListFormat); });
    // Copied out first, because reset() destroys the prompter that holds the texts.
    const std::vector<std::string> shown = (*box)->texts;
    box.reset();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("did not answer"), std::string::npos) << shown[0];

    ASSERT_EQ(instruments()->childCount(), 2);
    // The meter was connected first and is child 0, so the stored connection's node comes after
    // it.
    TreeItem *file = instruments()->child(1);
    EXPECT_EQ(file->text(), "vex575.usb");
    instrument::CVexInstrument *instrument = m_document->ItemInstrument(file);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->GetConnection(), kFileConnection);
    EXPECT_TRUE(instrument->HasTag("survey"));
}

TEST_F(InstrumentEndingsGui, AStoredConnectionConnectedByHandAfterItFailedIsSavedOncePerNode)
{
    // Each case opens a template whose connections all fail, connects one by hand and saves. A
    // text taken over by the new node must not be written a second time, and the texts still
    // without a node must not be lost.
    struct Case {
        const char *name;
        std::vector<std::string> stored; ///< the template, every text of which fails to connect
        std::vector<std::string> saved;  ///< after one connection by hand
    };
    // Nodes are written first, then the texts left over. In the second case the node takes one of
    // the two equal texts and the other remains, giving two; in the third the file instrument has
    // a node and so comes before the meter, which was stored first.
    const Case cases[] = {
        {"one stored text", {kFileConnection}, {kFileConnection}},
        {"a text the user kept twice",
         {kFileConnection, kFileConnection},
         {kFileConnection, kFileConnection}},
        {"beside another instrument's",
         {kMeterConnection, kFileConnection},
         {kFileConnection, kMeterConnection}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(browser::WriteConnectionTemplate(m_templatePath, c.stored));
        vexsrv::FaultPlan refuse;
        // An answer of ERROR makes the attempt fail at once, without waiting for the bound.
        refuse.command = "setconnection";
        refuse.answer = "ERROR";
        vexsrv::SetFaults(kFileId, refuse);
        vexsrv::SetFaults(kMeterId, refuse);
        for (const std::string &text : c.stored)
            m_gui->pushChoice({false, text});
        // Opening must also clear the node that the previous case connected; the check for no
        // children further down depends on it.
        ASSERT_TRUE(m_document->OnOpenDocument(m_templatePath));
        asUserAction([this] { m_document->Hub().ReconnectStoredConnections(); });
        // Waits for both: between two stored texts no connection may be under way although more
        // are still to be tried.
        ASSERT_TRUE(serveUntil([this] {
            return !m_document->m_Connecting && m_document->Hub().PendingStoredConnections().empty();
        }));
        settle();
        ASSERT_EQ(instruments()->childCount(), 0);
        // Lets the same instrument accept the connection by hand that it has just refused.
        vexsrv::ClearFaults();

        connectByHand(kFileConnection);
        ASSERT_EQ(instruments()->childCount(), 1);
        showInTree(instruments());
        // Writes over the template that held c.stored, so the texts read back next come from this
        // save.
        asUserAction([this] { execute(browser::ID_FILE_SAVE); });
        EXPECT_EQ(savedTexts(), c.saved);
    }
}

} // namespace
