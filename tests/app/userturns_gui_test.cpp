// A script and the user take turns in one shown program: a client's call that arrives while a
// command of the user waits (an instrument wait, a conversion's progress window, the dialog of
// a menu command) is answered once the command has ended, its work never run inside it; and a
// second start's hand-over made while a script's call holds its dialog open tells the user,
// not the script. Each runs the program object on the session bus, with a client of its own.
#include "apptest_helper.h"

#include "app/appregistration.h"
#include "app/appserver.h"
#include "app/childframe.h"
#include "app/handoverobject.h"
#include "app/mainframe.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/commandprogress.h"
#include "browser/commands/measurementcommands.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrtreeview.h"
#include "common/messages.h"
#include "instrument/vexcom.h"
#include "overview/overviewdialogdoor.h"
#include "platform/measreader/measjson.h"
#include "support/temptree.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using browser::CVexRoamDoc;
using browser::CVexRTreeView;
using namespace app;
using vexhaul::test::AppTestEnvironment;
using vexhaul::test::TempTree;

namespace {

const QString kClientName = QStringLiteral("userTurnsClient");
/// How long the user's wait lasts in the test: the script's call must not be answered within
/// it (the one step here that must run out).
constexpr int kUserWaitMs = 2000;
/// Bound of every step that must succeed.
constexpr int kHealthyMs = 30000;

bool serveUntil(const std::function<bool()> &condition, int boundMs = kHealthyMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class UserTurns : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        m_env.installGui();
        m_env.storeFoldersOutsideData();
        m_app = m_env.makeApp();
        ASSERT_TRUE(m_app->InitInstance());
        // Other test programs on this bus may hold the name for a moment.
        ASSERT_TRUE(serveUntil([this] { return m_app->m_server.RegisterAll(); }, 60000));
        m_frame = m_app->GetMainWnd();
        ASSERT_NE(m_frame, nullptr);
        QApplication::setActiveWindow(m_frame);
        ASSERT_EQ(m_frame->Documents().size(), 1u);
        m_document = m_frame->Documents()[0];
        m_measurement = m_app->GetHomeFolder() + "/Level_0001.vbf";
        measreader::fromJson(TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json"))
            .write(m_measurement);
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClientName));
        ASSERT_TRUE(m_client->isConnected());
        serveUntil([] { return false; }, 50);
    }
    void TearDown() override
    {
        overview::SetOverviewDialogRunner(nullptr);
        if (m_app)
            m_app->ExitInstance();
        m_client.reset();
        QDBusConnection::disconnectFromBus(kClientName);
    }

    QDBusPendingCall send(const QString &path, const QString &interface, const QString &member,
                          const QList<QVariant> &args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(ApplicationClass().busName), path, interface, member);
        message.setArguments(args);
        return m_client->asyncCall(message, 120000);
    }
    /// A script's conversion: its work is short (the file is missing), so only its turn decides
    /// when it is answered.
    QDBusPendingCall scriptConversion()
    {
        return send(QString::fromLatin1(ApplicationClass().objectPath),
                    QString::fromLatin1(ApplicationClass().interfaceName), QStringLiteral("ConverFile"),
                    {QString::fromStdString(m_env.tree.path("missing.vbf")), QStringLiteral("report,text")});
    }
    /// A script's overview of the measurement with its dialog shown.
    QDBusPendingCall scriptOverviewWithDialog()
    {
        const std::string output = m_env.tree.mkdir("out");
        return send(QString::fromLatin1(ApplicationClass().objectPath),
                    QString::fromLatin1(ApplicationClass().interfaceName), QStringLiteral("ConverFile3"),
                    {QString::fromStdString(output + "," + m_measurement), QStringLiteral("overview,excel"),
                     QStringLiteral("LAeq"), 1});
    }
    QDBusPendingCall handOver(const std::string &file)
    {
        return send(QString::fromLatin1(kHandOverPath), QString::fromLatin1(kHandOverInterface),
                    QStringLiteral("Open"), {QString::fromStdString(file)});
    }
    /// Lists My Measurements and selects the measurement as a click does.
    void selectTheMeasurement()
    {
        CVexRTreeView *tree = m_document->GetTreeView();
        tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyMeasurements));
        serveUntil([] { return false; }, 50);
        browser::CVexRListView *list = m_document->GetListView();
        int row = -1;
        for (int i = 0; i < list->Model().GetCount(); ++i) {
            if (list->Model().Text(i, 0) == "Level_0001.vbf")
                row = i;
        }
        ASSERT_NE(row, -1);
        list->SelectRows({row});
        list->CurrentView()->setFocus();
        serveUntil([] { return false; }, 50);
        m_document->Measurement().PrepareContextMenu();
    }
    /// The texts the user was shown that contain @p part.
    int shownWith(const std::string &part) const
    {
        int count = 0;
        for (const std::string &text : m_env.prompter->texts())
            count += text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    AppTestEnvironment m_env;
    std::unique_ptr<CVexRoamApp> m_app;
    CMainFrame *m_frame = nullptr;
    CVexRoamDoc *m_document = nullptr;
    std::string m_measurement;
    std::unique_ptr<QDBusConnection> m_client;
};

/// One way a command of the user waits while serving events; @p during is called again and
/// again inside the wait, which ends when it answers true.
struct UserWait {
    const char *name;
    std::function<void()> arrange;
    std::function<void(const std::function<bool()> &during)> wait;
};

} // namespace

// A script's call sent while the user's command waits is queued: its answer comes after the
// command has ended, whichever wait the command is in, and then comes at once.
TEST_F(UserTurns, AScriptsCallWaitsUntilTheUsersCommandHasEnded)
{
    const UserWait waits[] = {
        {"an instrument wait", [] {},
         [](const std::function<bool()> &during) { instrument::RunInSlices("getfilelist", during); }},
        {"a conversion's progress window", [] {},
         [](const std::function<bool()> &during) {
             browser::CommandProgress progress(1);
             while (!during())
                 progress.Next(0, "Converting Level_0001.vbf");
         }},
        {"the dialog of a menu command",
         [this] { selectTheMeasurement(); },
         [this](const std::function<bool()> &during) {
             overview::SetOverviewDialogRunner([&](overview::OverviewDialogKind, std::vector<CFunction> &, int) {
                 // A modal dialog serves events until the user answers it.
                 while (!during())
                     QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                 return IDCANCEL;
             });
             EXPECT_TRUE(m_frame->Actions().Execute(browser::ID_OVERVIEW_TEXT));
             overview::SetOverviewDialogRunner(nullptr);
         }},
    };
    for (const UserWait &userWait : waits) {
        SCOPED_TRACE(userWait.name);
        userWait.arrange();
        if (HasFatalFailure())
            return;
        std::optional<QDBusPendingCall> call;
        QElapsedTimer clock;
        bool answeredInside = false;
        userWait.wait([&] {
            if (!call) {
                call = scriptConversion();
                clock.start();
            }
            answeredInside = call->isFinished();
            return answeredInside || clock.elapsed() >= kUserWaitMs;
        });
        ASSERT_TRUE(call.has_value()) << "the wait never served events";
        EXPECT_FALSE(answeredInside) << "the script's work ran inside the user's command";
        EXPECT_TRUE(serveUntil([&] { return call->isFinished(); })) << "the call was not answered afterwards";
        EXPECT_FALSE(call->isError()) << call->error().message().toStdString();
    }
}

// The user double-clicks two files that are no connection templates while a script's overview
// dialog is up: the hand-over's messages go to the user at once, not into the script's last
// result, which stays as the script's own call left it (a cancelled dialog: "OK").
TEST_F(UserTurns, AHandOverInsideAScriptsDialogTellsTheUserNotTheScript)
{
    const std::string notes = m_env.tree.write("notes.vxr", "just text\n");
    const std::string memo = m_env.tree.write("memo.vxr", "more text\n");
    const std::string kNoTemplate = "is not a connection template";
    int toldDuringTheDialog = -1;
    bool handOversAnswered = false;
    overview::SetOverviewDialogRunner([&](overview::OverviewDialogKind, std::vector<CFunction> &, int) {
        QDBusPendingCall first = handOver(notes);
        QDBusPendingCall second = handOver(memo);
        // The dialog serves events until the user answers it.
        serveUntil([&] { return first.isFinished() && second.isFinished() && shownWith(kNoTemplate) >= 2; });
        handOversAnswered = first.isFinished() && second.isFinished() && !first.isError() && !second.isError();
        toldDuringTheDialog = shownWith(kNoTemplate);
        return IDCANCEL;
    });
    QDBusPendingCall script = scriptOverviewWithDialog();
    // Longer than the dialog's own wait above, which it contains.
    ASSERT_TRUE(serveUntil([&] { return script.isFinished(); }, 3 * kHealthyMs));
    EXPECT_FALSE(script.isError()) << script.error().message().toStdString();
    EXPECT_TRUE(handOversAnswered);
    EXPECT_EQ(toldDuringTheDialog, 2) << "the user was not told while the dialog was up";
    serveUntil([] { return false; }, 100);
    EXPECT_EQ(shownWith(kNoTemplate), 2) << "each hand-over's message is shown once";
    EXPECT_EQ(m_app->m_vxrApplication.LastResult(), "OK");
}

// While a script's call runs in a shown program, the status line and the cursor say that the
// program is busy; both are as before once the call has ended.
TEST_F(UserTurns, AShownProgramSaysItIsBusyWhileAScriptsCallRuns)
{
    auto *status = m_frame->findChild<QLabel *>(QStringLiteral("messagePane"));
    ASSERT_NE(status, nullptr);
    const QString before = status->text();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    QString during;
    bool busyCursor = false;
    overview::SetOverviewDialogRunner([&](overview::OverviewDialogKind, std::vector<CFunction> &, int) {
        during = status->text();
        busyCursor = QApplication::overrideCursor() != nullptr &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return IDCANCEL;
    });
    QDBusPendingCall script = scriptOverviewWithDialog();
    ASSERT_TRUE(serveUntil([&] { return script.isFinished(); }));
    EXPECT_NE(during.toStdString(), before.toStdString()) << "the status line did not change";
    EXPECT_TRUE(busyCursor) << "no busy cursor during the call";
    EXPECT_EQ(status->text().toStdString(), before.toStdString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
