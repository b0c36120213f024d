// Every way a waiting command can end leaves the real main window ready for the next command.
// One table: each command that can wait (the conversions, the overview, the instrument commands
// the simulated instrument can slow down or silence) ends each way it can (it completes; the
// user presses Cancel and answers Continue or Stop; the instrument goes silent; the user presses
// Escape or the close button while the window counts down to hiding), and then the next
// commands do their whole work: one file converted with its sheets named in the status line, a
// command that reaches a healthy instrument, a template saved with every connection text; and
// the window takes a click.
#include "apptest_helper.h"
#include "instrumentendings_helper.h"

#include "app/mainframe.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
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
#include "common/messages.h"
#include "instrument/vexcom.h"
#include "overview/overviewdialogdoor.h"
#include "platform/measreader/measjson.h"
#include "platform/vexsrv/vexsrvworld.h"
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
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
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

const char *const kSlowId = "vex575-file";
const char *const kHealthyId = "vex412-meter";
/// The batch the conversions convert: long enough for a Stop to leave files unconverted.
const std::vector<std::string> kBatch = {"Level_0001.vbf", "Level_0002.vbf", "Level_0003.vbf",
                                         "Level_0004.vbf", "Level_0005.vbf", "Level_0006.vbf"};
/// Longer than the half second after which an instrument wait shows its window.
constexpr int kSlowMs = 900;
/// The instrument bound while a row makes the instrument silent.
constexpr int kSilentBoundMs = 1500;

/// Runs @p action as the window's event loop runs the handler of one input of the user; the
/// loop waits for input once more before it ends, which ends the action.
void asUserActionThenWait(const std::function<void()> &action)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

/// Lowers the instruments' reply bound while it lives.
class ScopedReplyBound {
public:
    explicit ScopedReplyBound(std::chrono::milliseconds bound)
        : m_previous(instrument::CVexCOM::CommandTimeout())
    {
        instrument::CVexCOM::SetCommandTimeout(bound);
    }
    ~ScopedReplyBound() { instrument::CVexCOM::SetCommandTimeout(m_previous); }
    ScopedReplyBound(const ScopedReplyBound &) = delete;
    ScopedReplyBound &operator=(const ScopedReplyBound &) = delete;

private:
    std::chrono::milliseconds m_previous;
};

/// How a command ends.
enum class Ending {
    Completes,
    CancelThenContinue,
    CancelThenStop,
    InstrumentSilent,
    EscapeWhileFinishing, ///< Escape on a conversion's window, the close button on an instrument wait's
};

const char *endingName(Ending ending)
{
    switch (ending) {
    case Ending::Completes:
        return "completes";
    case Ending::CancelThenContinue:
        return "Cancel then Continue";
    case Ending::CancelThenStop:
        return "Cancel then Stop";
    case Ending::InstrumentSilent:
        return "the instrument goes silent";
    case Ending::EscapeWhileFinishing:
        return "Escape or close while the window finishes";
    }
    return "";
}

/// One waiting command: how the window is made ready, the instrument command it waits for
/// (empty: none) and the command itself.
struct WaitingCommand {
    const char *name;
    std::vector<Ending> endings;
    std::function<void()> arrange;
    const char *waitsFor;
    std::function<void()> run;
};

/// Watches every window of the program while a command runs: another busy window shown or the
/// progress window disabled while the progress window shows.
class WindowWatch : public QObject {
public:
    explicit WindowWatch(browser::CProgressHandler &handler) : m_handler(handler)
    {
        qApp->installEventFilter(this);
    }
    ~WindowWatch() override { qApp->removeEventFilter(this); }

    bool secondBusyWindow = false;
    bool progressDisabled = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        browser::CProgressWindow *progress = m_handler.Window();
        if (progress == nullptr || !progress->isVisible())
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget == nullptr || !widget->isWindow())
            return false;
        if (event->type() == QEvent::Show && widget != progress &&
            widget->windowTitle().startsWith(QStringLiteral("Converting")))
            secondBusyWindow = true;
        if (event->type() == QEvent::EnabledChange && widget == progress && !progress->isEnabled())
            progressDisabled = true;
        return false;
    }

private:
    browser::CProgressHandler &m_handler;
};

class CommandEndingsGui : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        for (const vexsrv::WorldInstrument &instrument : vexsrv::ListWorld(m_world.world(), error))
            m_connections[instrument.id] = instrument.connection;
        m_env.storeFoldersOutsideData();
        // The first component is the application's connection chooser; every component
        // answers a setup dialog with Cancel.
        vexsrv::SetGuiFactory([this] {
            auto gui = std::make_unique<vexsrv::ScriptedVexSrvGUI>();
            if (m_gui == nullptr)
                m_gui = gui.get();
            for (int i = 0; i < 4; ++i)
                gui->pushEdit(true);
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
        m_home = m_app->GetHomeFolder();
        const std::string level = TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json");
        for (const std::string &name : kBatch)
            measreader::fromJson(level).write(m_home + "/" + name);
        std::filesystem::create_directories(m_home + "/next");
        measreader::fromJson(level).write(m_home + "/next/Next.vbf");
        browser::SetTemplateFileChooser(
            [this](QWidget *, browser::TemplateDialog, const std::string &) { return m_savedTemplate; });
        settle();
    }
    void TearDown() override
    {
        browser::SetTemplateFileChooser({});
        overview::SetOverviewDialogRunner(nullptr);
        vexsrv::ClearFaults();
        vexsrv::ReleaseHeldReplies(kSlowId);
        if (m_app)
            m_app->ExitInstance();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    TreeItem *root(CVexRTreeView::Root which) const { return m_tree->Model().RootItem(which); }
    /// The node of the instrument connected @p index-th (0: the one the rows slow down).
    TreeItem *node(int index) const
    {
        return childNamed(root(CVexRTreeView::MyInstruments), m_nodeTexts.at(index));
    }
    TreeItem *folder(const std::vector<QString> &names) { return folderBelow(*m_tree, node(0), names); }
    /// Gives @p widget the focus as a click does, and checks that it has it: a progress window
    /// that hid leaves the main window to be made active again by the platform, which a loaded
    /// machine does late, and the commands follow the pane that really has the focus.
    void focusOn(QWidget *widget)
    {
        QApplication::setActiveWindow(m_frame);
        widget->setFocus();
        ASSERT_TRUE(serveUntil([widget] { return widget->hasFocus(); })) << "the pane never got the focus";
        settle();
    }
    void showInTree(TreeItem *item)
    {
        ASSERT_NE(item, nullptr);
        m_tree->setCurrentItem(item);
        focusOn(m_tree);
    }
    /// Lists @p folder and selects its rows named @p names as a right-click does.
    void rightClick(TreeItem *folder, const std::vector<std::string> &names)
    {
        showInTree(folder);
        std::vector<int> rows;
        for (int i = 0; i < m_list->Model().GetCount(); ++i) {
            for (const std::string &name : names)
                if (m_list->Model().Text(i, 0) == name)
                    rows.push_back(i);
        }
        ASSERT_EQ(rows.size(), names.size());
        m_list->SelectRows(rows);
        focusOn(m_list->CurrentView());
        m_document->Measurement().PrepareContextMenu();
    }
    void rightClickTheBatch() { rightClick(root(CVexRTreeView::MyMeasurements), kBatch); }
    std::string connectionOf(const char *id) { return m_connections[id]; }
    void execute(int id) { EXPECT_TRUE(m_frame->Actions().Execute(id)) << id; }
    void fault(const vexsrv::FaultPlan &plan) { vexsrv::SetFaults(kSlowId, plan); }
    /// Connects instrument @p id through the connection chooser.
    void connect(const char *id)
    {
        showInTree(root(CVexRTreeView::MyInstruments));
        m_gui->pushChoice({false, connectionOf(id)});
        const int before = root(CVexRTreeView::MyInstruments)->childCount();
        execute(browser::ID_CONNECT);
        ASSERT_TRUE(serveUntil([this] { return !m_document->m_Connecting; }));
        TreeItem *instruments = root(CVexRTreeView::MyInstruments);
        ASSERT_EQ(instruments->childCount(), before + 1);
        for (int i = 0; i < instruments->childCount(); ++i) {
            const QString text = instruments->child(i)->text();
            if (std::find(m_nodeTexts.begin(), m_nodeTexts.end(), text) == m_nodeTexts.end())
                m_nodeTexts.push_back(text);
        }
        ASSERT_EQ(m_nodeTexts.size(), static_cast<size_t>(before + 1)) << "each node is named apart";
    }
    /// Clicks @p item in the tree through the main window's own window, as the mouse does.
    void click(TreeItem *item)
    {
        m_tree->scrollTo(item->index());
        const QRect rect = m_tree->visualItemRect(item);
        const QPoint at = m_tree->viewport()->mapTo(m_frame, rect.center());
        QTest::mouseClick(m_frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    QMdiSubWindow *childFrame() const { return m_frame->findChild<QMdiSubWindow *>(); }
    browser::CProgressWindow *progressWindow() const { return m_app->m_pProgressHandler->Window(); }

    /// The next command: one file converted; its sheets are written and named in the status line.
    void convertOneFile()
    {
        TreeItem *next = nullptr;
        m_tree->SetExpanded(root(CVexRTreeView::MyMeasurements), true);
        next = childNamed(root(CVexRTreeView::MyMeasurements), QStringLiteral("next"));
        ASSERT_NE(next, nullptr);
        const std::string folder = m_home + "/next";
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "Next.vbf")
                std::filesystem::remove(entry.path());
        rightClick(next, {"Next.vbf"});
        if (testing::Test::HasFatalFailure())
            return;
        asUserActionThenWait([this] { execute(browser::ID_CONVERT_TEXT); });
        size_t written = 0;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            written += entry.path().filename() != "Next.vbf" ? 1 : 0;
        EXPECT_GT(written, 0u) << "the next conversion wrote nothing";
        EXPECT_EQ(m_app->StatusText(), std::to_string(written) + " files written to " + folder);
    }
    /// The next command: Status on the healthy instrument, which receives it.
    void statusOfTheHealthyInstrument()
    {
        showInTree(node(1));
        const int before = vexsrvtest::CountSent(kHealthyId, "GetRunningStatus");
        asUserActionThenWait([this] { execute(browser::ID_INSTRUMENT_STATUS); });
        EXPECT_GT(vexsrvtest::CountSent(kHealthyId, "GetRunningStatus"), before)
            << "the healthy instrument never received the command";
    }
    /// The next command: Save; the template holds the connection text of every instrument.
    void saveTheTemplate()
    {
        std::filesystem::remove(m_savedTemplate);
        showInTree(root(CVexRTreeView::MyInstruments));
        asUserActionThenWait([this] { execute(browser::ID_FILE_SAVE); });
        browser::ConnectionTemplate saved;
        ASSERT_EQ(browser::ReadConnectionTemplate(m_savedTemplate, saved), browser::TemplateStatus::Ok);
        const int nodes = root(CVexRTreeView::MyInstruments)->childCount();
        ASSERT_EQ(saved.connections.size(), static_cast<size_t>(nodes));
        for (const char *id : {kSlowId, kHealthyId}) {
            EXPECT_NE(std::find(saved.connections.begin(), saved.connections.end(), connectionOf(id)),
                      saved.connections.end())
                << id << " lost its connection text";
        }
    }
    /// The window takes a click: the tree lists the item clicked.
    void clickReachesTheTree()
    {
        // The next commands' window has counted down and gone.
        browser::CProgressWindow *window = progressWindow();
        ASSERT_TRUE(serveUntil([window] { return window == nullptr || !window->isVisible(); }));
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        TreeItem *target = m_tree->currentItem() == root(CVexRTreeView::MyComputer)
                               ? root(CVexRTreeView::MyMeasurements)
                               : root(CVexRTreeView::MyComputer);
        const std::string caption = childFrame()->windowTitle().toStdString();
        click(target);
        EXPECT_EQ(m_tree->currentItem(), target) << "the click reached the tree";
        EXPECT_NE(childFrame()->windowTitle().toStdString(), caption) << "the clicked item was listed";
    }

    WorldScope m_world;
    AppTestEnvironment m_env;
    vexsrv::ScriptedVexSrvGUI *m_gui = nullptr;
    std::unique_ptr<CVexRoamApp> m_app;
    CMainFrame *m_frame = nullptr;
    CVexRoamDoc *m_document = nullptr;
    CVexRTreeView *m_tree = nullptr;
    CVexRListView *m_list = nullptr;
    std::string m_home;
    /// Each instrument's connection text, as it answers "getconnection".
    std::map<std::string, std::string> m_connections;
    /// The instruments' node texts in the order connected.
    std::vector<QString> m_nodeTexts;
    std::string m_savedTemplate = m_env.tree.path("saved.vxr");
};

} // namespace

TEST_F(CommandEndingsGui, EveryEndingOfEveryWaitingCommandLeavesTheNextCommandItsWholeWork)
{
    using namespace browser;
    overview::SetOverviewDialogRunner(
        [](overview::OverviewDialogKind, std::vector<CFunction> &, int) { return IDOK; });
    connect(kSlowId);
    connect(kHealthyId);
    ASSERT_EQ(root(CVexRTreeView::MyInstruments)->childCount(), 2);

    // The user: presses Cancel once the window offers it for the command under way, answers the
    // stop question as the row says, and closes every status dialog as soon as it shows.
    const char *answer = nullptr;
    bool pressed = false;
    bool asked = false;
    std::function<void()> afterAnswer;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto *dialog =
                qobject_cast<browser::InstrumentStatusDialog *>(QApplication::activeModalWidget())) {
            dialog->accept();
            return;
        }
        if (auto *question = qobject_cast<CDlgStopTransfer *>(QApplication::activeModalWidget())) {
            asked = true;
            // Without a row's answer the default button answers, as Enter does.
            question->findChild<QPushButton *>(answer ? answer : "stopButton")->click();
            if (afterAnswer)
                afterAnswer();
            return;
        }
        CProgressWindow *window = progressWindow();
        if (answer != nullptr && !pressed && window != nullptr && window->isVisible() &&
            window->IsCancelShown() && window->IsCancelEnabled() && !window->MainText().empty()) {
            pressed = true;
            // From a timer of its own: the stop question's loop runs inside the click, and a
            // timer never fires inside its own handler.
            QTimer::singleShot(0, window, [window] {
                QTest::mouseClick(window->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
            });
        }
    });
    user.start(5);

    const WaitingCommand commands[] = {
        {"convert to text",
         {Ending::Completes, Ending::CancelThenContinue, Ending::CancelThenStop,
          Ending::EscapeWhileFinishing},
         [this] { rightClickTheBatch(); },
         "",
         [this] { execute(ID_CONVERT_TEXT); }},
        {"convert to Excel",
         {Ending::Completes, Ending::CancelThenContinue, Ending::CancelThenStop,
          Ending::EscapeWhileFinishing},
         [this] { rightClickTheBatch(); },
         "",
         [this] { execute(ID_CONVERT_EXCEL); }},
        {"overview",
         {Ending::Completes},
         [this] { rightClickTheBatch(); },
         "",
         [this] { execute(ID_OVERVIEW_TEXT); }},
        {"status",
         {Ending::Completes, Ending::CancelThenContinue, Ending::CancelThenStop, Ending::InstrumentSilent,
          Ending::EscapeWhileFinishing},
         [this] { showInTree(node(0)); },
         "GetRunningStatus",
         [this] { execute(ID_INSTRUMENT_STATUS); }},
        {"setup",
         {Ending::Completes, Ending::CancelThenStop, Ending::InstrumentSilent},
         [this] { showInTree(node(0)); },
         "getinstrumentdata",
         [this] { execute(ID_INSTRUMENT_SETUP); }},
        {"save a template",
         {Ending::Completes, Ending::CancelThenContinue, Ending::CancelThenStop, Ending::InstrumentSilent},
         [this] { showInTree(root(CVexRTreeView::MyInstruments)); },
         "getconnection",
         [this] { execute(ID_FILE_SAVE); }},
        {"list a big instrument folder",
         {Ending::Completes, Ending::CancelThenStop, Ending::InstrumentSilent},
         [this] {
             ASSERT_NE(folder({"flash_volume"}), nullptr);
             showInTree(node(0));
         },
         "getfilelist",
         [this] { showInTree(folder({"flash_volume"})); }},
        {"Send to My Measurements",
         {Ending::Completes, Ending::CancelThenStop, Ending::InstrumentSilent},
         [this] {
             showInTree(folder({"flash_volume", "Project 001"}));
         },
         "getfile",
         [this] { execute(ID_SEND_TO_MY_MEASUREMENTS); }},
    };

    for (const WaitingCommand &command : commands) {
        for (const Ending ending : command.endings) {
            SCOPED_TRACE(std::string(command.name) + ", " + endingName(ending));
            const bool waitsForInstrument = *command.waitsFor != '\0';
            command.arrange();
            if (HasFatalFailure())
                return;

            // How the instrument answers, and what the user does.
            answer = nullptr;
            pressed = false;
            asked = false;
            afterAnswer = nullptr;
            std::unique_ptr<ScopedReplyBound> bound;
            if (waitsForInstrument) {
                vexsrv::FaultPlan plan;
                plan.command = command.waitsFor;
                if (ending == Ending::Completes || ending == Ending::EscapeWhileFinishing)
                    plan.delayMs = kSlowMs;
                else
                    plan.hold = true;
                if (command.waitsFor == std::string("getfilelist"))
                    plan.answer = longFolderReply(20000);
                fault(plan);
            }
            if (ending == Ending::CancelThenContinue) {
                answer = "continueButton";
                afterAnswer = [] { vexsrv::ReleaseHeldReplies(kSlowId); };
            } else if (ending == Ending::CancelThenStop) {
                answer = "stopButton";
            } else if (ending == Ending::InstrumentSilent) {
                bound = std::make_unique<ScopedReplyBound>(std::chrono::milliseconds(kSilentBoundMs));
            }

            WindowWatch watch(*m_app->m_pProgressHandler);
            asUserActionThenWait([&] {
                command.run();
                if (ending != Ending::EscapeWhileFinishing)
                    return;
                // The command has ended; its window counts down to hiding (a conversion's at
                // once; an instrument wait's may have hidden behind the dialog that followed).
                CProgressWindow *window = progressWindow();
                ASSERT_NE(window, nullptr);
                if (!waitsForInstrument) {
                    ASSERT_TRUE(window->isVisible());
                    QTest::keyClick(window, Qt::Key_Escape);
                } else if (window->isVisible()) {
                    window->close();
                }
            });
            bound.reset();
            vexsrv::ClearFaults();
            vexsrv::ReleaseHeldReplies(kSlowId);
            if (HasFatalFailure())
                return;
            if (ending == Ending::CancelThenContinue || ending == Ending::CancelThenStop) {
                EXPECT_TRUE(pressed && asked) << "Cancel was pressed and asked";
            }
            if (ending == Ending::EscapeWhileFinishing) {
                EXPECT_FALSE(asked) << "the finished command was asked about";
            }
            if (!waitsForInstrument && ending != Ending::Completes &&
                std::string(command.name) != "overview") {
                const bool stopped = m_app->StatusText().ends_with(" (stopped)");
                EXPECT_EQ(stopped, ending == Ending::CancelThenStop) << m_app->StatusText();
            }
            if (!waitsForInstrument) {
                EXPECT_FALSE(watch.secondBusyWindow)
                    << "a second busy window showed over the progress window";
                EXPECT_FALSE(watch.progressDisabled) << "the progress window was disabled while it showed";
            }
            answer = nullptr;
            CProgressWindow *window = progressWindow();
            ASSERT_TRUE(serveUntil([window] { return window == nullptr || !window->isVisible(); }));

            convertOneFile();
            statusOfTheHealthyInstrument();
            saveTheTemplate();
            clickReachesTheTree();
            if (HasFatalFailure())
                return;
        }
    }
}
