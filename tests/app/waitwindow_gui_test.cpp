// The program's main window takes input again after every wait that shows the progress window:
// each command that can show the progress or the wait window runs in the real main window, with
// a wait long enough to show it, and afterwards no window is left modal and a click on a tree
// item lists that item.
#include "apptest_helper.h"
#include "instrumentendings_helper.h"

#include "app/childframe.h"
#include "app/mainframe.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/measurementcommands.h"
#include "browser/vexroamdoc.h"
#include "browser/views/instrumentstatusdialog.h"
#include "browser/views/progresshandler.h"
#include "browser/views/progresswindow.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrtreeview.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "overview/overviewdialogdoor.h"
#include "platform/measreader/measjson.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/temptree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using browser::CVexRListView;
using browser::CVexRoamDoc;
using browser::CVexRTreeView;
using browser::TreeItem;
using namespace app;
using vexhaul::test::AppTestEnvironment;
using vexhaul::test::TempTree;
using vexsrvtest::WorldScope;

namespace {

// The instrument name inside the braces equals kFileId, so a fault planned for that id applies to
// the instrument this connection adds.
const char *const kFileConnection = "vex575.usb,{instrument=vex575-file}";
const char *const kFileId = "vex575-file";

/// One command of the table: how the main window is made ready for it, and the command.
struct Command {
    // Labels failures through the trace, and the loop compares it with "overview" to exempt that
    // command from the progress window check.
    const char *name;
    // Runs before the watch timer starts, so a wait shown while arranging does not count for the
    // command.
    std::function<void()> arrange;
    std::function<void()> run;
};

// One running application per test, with a scripted instrument world behind it. The raw pointers
// are views into objects owned elsewhere and are valid only while the application lives.
class WaitWindowGui : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        vexsrv::ListWorld(m_world.world(), error);
        m_env.storeFoldersOutsideData();
        // Ownership of the scripted GUI passes to whoever calls the factory. The fixture keeps a
        // bare pointer to the latest one, null until the factory is called, for queueing answers
        // to the choice and edit requests.
        vexsrv::SetGuiFactory([this] {
            auto gui = std::make_unique<vexsrv::ScriptedVexSrvGUI>();
            m_gui = gui.get();
            return gui;
        });
        m_app = m_env.makeApp();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainWnd();
        ASSERT_NE(m_frame, nullptr);
        m_frame->resize(1400, 1000);
        QApplication::setActiveWindow(m_frame);
        ASSERT_EQ(m_frame->Documents().size(), 1u);
        m_document = m_frame->Documents()[0];
        m_tree = m_document->GetTreeView();
        m_list = m_document->GetListView();
        const std::string home = m_app->GetHomeFolder();
        // The measurement must lie in the home folder under this exact name, because
        // rightClickTheMeasurement looks for that text in the list.
        measreader::fromJson(TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json"))
            .write(home + "/Level_0001.vbf");
        settle();
    }
    // Also runs when SetUp stopped at a failed assertion, hence the null check on the application.
    // The dialog runner and the faults are set through free functions, outside the fixture, so
    // they are reset here for later tests.
    void TearDown() override
    {
        overview::SetOverviewDialogRunner(nullptr);
        vexsrv::ClearFaults();
        vexsrv::ReleaseHeldReplies(kFileId);
        if (m_app)
            m_app->ExitInstance();
    }

    // Handling one event can post others, so several rounds are run. This does not wait: work that
    // is still pending afterwards needs serveUntil.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    TreeItem *root(CVexRTreeView::Root which) const { return m_tree->Model().RootItem(which); }
    // The first connected instrument. It can be used only after the "connect" command has run.
    TreeItem *node() const { return root(CVexRTreeView::MyInstruments)->child(0); }
    TreeItem *folder(const std::vector<QString> &names) { return folderBelow(*m_tree, node(), names); }
    // A failed ASSERT leaves only this helper, not the test; the loop checks HasFatalFailure to
    // stop.
    void showInTree(TreeItem *item)
    {
        ASSERT_NE(item, nullptr);
        m_tree->setCurrentItem(item);
        m_tree->setFocus();
        settle();
    }
    /// Lists My Measurements and selects the measurement file as a right-click does.
    void rightClickTheMeasurement()
    {
        showInTree(root(CVexRTreeView::MyMeasurements));
        // Stays -1 when the file is not listed, and the assertion below then stops before a bad
        // row is selected.
        int row = -1;
        for (int i = 0; i < m_list->Model().GetCount(); ++i) {
            if (m_list->Model().Text(i, 0) == "Level_0001.vbf")
                row = i;
        }
        ASSERT_NE(row, -1);
        m_list->SelectRows({row});
        m_list->CurrentView()->setFocus();
        settle();
        m_document->Measurement().PrepareContextMenu();
    }
    void execute(int id) { EXPECT_TRUE(m_frame->Actions().Execute(id)) << id; }
    /// The instrument answers @p command once the wait's window shows (the test's watch lets
    /// it go): after the half second that takes, however busy the machine.
    void slow(const char *command)
    {
        // With hold set, the reply waits until ReleaseHeldReplies is called. The timer in the test
        // does that, so the command's wait has to keep processing events or it would not end.
        vexsrv::FaultPlan plan;
        plan.command = command;
        plan.hold = true;
        vexsrv::SetFaults(kFileId, plan);
    }
    /// Clicks @p item in the tree through the main window's own window, as the mouse does.
    void click(TreeItem *item)
    {
        // Scrolling comes first because visualItemRect is relative to the viewport at its current
        // scroll position; an item out of sight would give a point outside the tree.
        m_tree->scrollTo(item->index());
        const QRect rect = m_tree->visualItemRect(item);
        const QPoint at = m_tree->viewport()->mapTo(m_frame, rect.center());
        // Sent to the QWindow, not to the tree widget, so the click takes Qt's window-level route,
        // where a window left modal blocks it.
        QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    QMdiSubWindow *childFrame() const { return m_frame->findChild<QMdiSubWindow *>(); }

    WorldScope m_world;
    AppTestEnvironment m_env;
    vexsrv::ScriptedVexSrvGUI *m_gui = nullptr;
    // Declared after the world and the environment, so it is destroyed before them.
    std::unique_ptr<CVexRoamApp> m_app;
    CMainFrame *m_frame = nullptr;
    CVexRoamDoc *m_document = nullptr;
    CVexRTreeView *m_tree = nullptr;
    CVexRListView *m_list = nullptr;
};

} // namespace

// The commands run in table order against one application, and state carries over: the rows after
// "connect" need the instrument that it adds.
TEST_F(WaitWindowGui, AfterEveryCommandThatShowsTheProgressWindowTheMainWindowTakesInput)
{
    using namespace browser;
    // Answers the overview dialog with IDOK at once, so the command carries on without user input.
    overview::SetOverviewDialogRunner(
        [](overview::OverviewDialogKind, std::vector<CFunction> &, int) { return IDOK; });
    // Status dialogs are closed as soon as they show.
    QTimer closer;
    // Timers still fire inside a dialog's own event loop, so this ends a status dialog that would
    // otherwise block the test. Other modal windows are left alone, including the ones the test
    // looks for.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<browser::InstrumentStatusDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    closer.start(20);

    const Command commands[] = {
        {"convert to text", [this] { rightClickTheMeasurement(); }, [this] { execute(ID_CONVERT_TEXT); }},
        {"convert to Excel", [this] { rightClickTheMeasurement(); }, [this] { execute(ID_CONVERT_EXCEL); }},
        {"overview", [this] { rightClickTheMeasurement(); }, [this] { execute(ID_OVERVIEW_TEXT); }},
        {"connect",
         [this] {
             showInTree(root(CVexRTreeView::MyInstruments));
             // Queued before the command runs, so the answer is ready when the GUI is asked for a
             // connection.
             m_gui->pushChoice({false, kFileConnection});
             slow("setconnection");
         },
         [this] {
             execute(ID_CONNECT);
             // Execute can return while the connection is still being made, so the flag is polled
             // before the tree is checked.
             EXPECT_TRUE(serveUntil([this] { return !m_document->m_Connecting; }));
             ASSERT_EQ(root(CVexRTreeView::MyInstruments)->childCount(), 1);
         }},
        {"list a big instrument folder",
         [this] {
             // Looked up before the fault is set, so the hold covers only requests made after the
             // lookup.
             TreeItem *flash = folder({"flash_volume"});
             ASSERT_NE(flash, nullptr);
             vexsrv::FaultPlan plan;
             plan.command = "getfilelist";
             plan.answer = longFolderReply(20000);
             plan.hold = true; // answered once the window shows
             vexsrv::SetFaults(kFileId, plan);
         },
         [this] { showInTree(folder({"flash_volume"})); }},
        {"expand a slow folder", [this] { slow("getfilelist"); },
         [this] { m_tree->SetExpanded(childNamed(node(), "sd_card"), true); }},
        {"download with a held reply",
         [this] {
             showInTree(folder({"flash_volume", "Project 001"}));
             FileIdList items;
             std::vector<std::string> names;
             for (int row = 0; row < m_list->Model().GetCount(); ++row) {
                 // The name becomes one element of a brace list, so it is escaped first. A plain
                 // name such as A gives {flash_volume,Project 001,A}.
                 const std::string name = EscapeListText(m_list->Model().Text(row, 0));
                 items.push_back({0,
                                  m_list->Model().Record(row).m_Flags,
                                  "{flash_volume,Project 001," + name + "}",
                                  {},
                                  {}});
                 names.push_back(name);
             }
             // With nothing to copy, the download would have no reply to wait for.
             ASSERT_FALSE(items.empty());
             m_document->SetCopyList(std::move(items), std::move(names));
             vexsrv::FaultPlan plan;
             plan.command = "getfile";
             plan.hold = true; // answered once the window shows
             vexsrv::SetFaults(kFileId, plan);
         },
         [this] { EXPECT_TRUE(m_document->DownloadFiles(CVexRoamDoc::kFileListFormat)); }},
        {"Send to My Measurements",
         [this] {
             showInTree(folder({"flash_volume", "Project 001"}));
             slow("getfile");
         },
         [this] { execute(ID_SEND_TO_MY_MEASUREMENTS); }},
        {"status",
         [this] {
             showInTree(node());
             slow("GetRunningStatus");
         },
         [this] { execute(ID_INSTRUMENT_STATUS); }},
        {"setup",
         [this] {
             showInTree(node());
             m_gui->pushEdit(true);
             slow("getinstrumentdata");
         },
         [this] { execute(ID_INSTRUMENT_SETUP); }},
    };

    for (const Command &command : commands) {
        SCOPED_TRACE(command.name);
        command.arrange();
        // An ASSERT inside a lambda or helper returns only from there, so the test itself must
        // stop here.
        if (HasFatalFailure())
            return;
        browser::CProgressWindow *window = nullptr;
        bool shown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            window = m_app->m_pProgressHandler->Window();
            // Once set it stays set, so a window that has closed again by the end of the command
            // still counts. Later ticks keep releasing, which also frees further replies held
            // during the same command.
            shown = shown || (window != nullptr && window->isVisible());
            if (shown) // a held instrument command is answered now
                vexsrv::ReleaseHeldReplies(kFileId);
        });
        watch.start(5);
        command.run();
        watch.stop();
        if (HasFatalFailure())
            return;
        // The plan is cleared before the release so that it cannot hold another reply afterwards.
        vexsrv::ClearFaults();
        vexsrv::ReleaseHeldReplies(kFileId);
        if (std::string(command.name) != "overview") {
            EXPECT_TRUE(shown) << "the wait lasted long enough to show the progress window";
        }
        // Read again because the timer's last tick may be older than the window's present state;
        // null means there is no window to wait for.
        window = m_app->m_pProgressHandler->Window();
        EXPECT_TRUE(serveUntil([window] { return window == nullptr || !window->isVisible(); }));

        // Nothing is left modal, and the mouse reaches the tree.
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The target must differ from the current item, or the click would change nothing. After a
        // convert command My Measurements is current, so My Computer is clicked.
        TreeItem *target = m_tree->currentItem() == root(CVexRTreeView::MyComputer)
                               ? root(CVexRTreeView::MyMeasurements)
                               : root(CVexRTreeView::MyComputer);
        // Taken before the click: a changed current item shows only that the tree got the mouse,
        // while a changed title shows that the item was listed too.
        const std::string caption = childFrame()->windowTitle().toStdString();
        click(target);
        EXPECT_EQ(m_tree->currentItem(), target) << "the click reached the tree";
        EXPECT_NE(childFrame()->windowTitle().toStdString(), caption) << "the clicked item was listed";
    }
}
