// A shown program answers its bus clients without waiting for anyone to press a message box.
#include "apptest_helper.h"

#include "app/appregistration.h"
#include "app/appserver.h"
#include "app/buscallmessages.h"
#include "app/programprompter.h"
#include "common/messages.h"
#include "support/scopedprompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app;

using vexhaul::test::AppTestEnvironment;

namespace {

/// Serves events until what was queued before this call has been served (a timer posted now
/// has fired); false when that took over 15 seconds.
bool ServeWhatIsQueued()
{
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    QElapsedTimer waited;
    waited.start();
    while (!later && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return later;
}

/// The visible message box, if one is open.
QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box != nullptr && box->isVisible())
            return box;
    }
    return nullptr;
}


} // namespace

// A conversion that fails shows its error box, but the client's reply does not wait for it: it
// arrives while the box is still open, and the last result holds the box's text.
TEST(BusCallMessages, TheReplyArrivesWhileTheMessageBoxIsOpen)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    AppTestEnvironment env;
    env.installGui();
    env.storeFoldersOutsideData();
    auto app = env.makeApp();
    ASSERT_TRUE(app->InitInstance());
    // Other test programs on this bus may hold the name for a moment.
    QElapsedTimer waited;
    waited.start();
    while (!app->m_server.RegisterAll() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(app->m_server.IsRegistered());
    // Boxes a person has to press, as in a shown program.
    const vexhaul::test::ScopedPrompterOf<ui::GuiPrompter> gui;

    const automation::ServerClass &c = app::ApplicationClass();
    const std::string missing = env.tree.path("missing.vbf");
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(c.busName), QString::fromLatin1(c.objectPath),
                                                       QString::fromLatin1(c.interfaceName), QStringLiteral("ConverFile"));
    call << QString::fromStdString(missing) << QStringLiteral("report,excel");
    // A connection of its own, so the call goes through the bus as a client's does.
    const QString clientName = QStringLiteral("busCallMessagesClient");
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, clientName);
    ASSERT_TRUE(client.isConnected());
    QDBusPendingCallWatcher reply(client.asyncCall(call, 20000));

    // Whoever opens the box, nobody presses it until the reply is there or the wait ends.
    bool answeredWithBoxOpen = false;
    std::string boxText;
    waited.restart();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QMessageBox *box = openBox();
        if (box == nullptr)
            return;
        if (reply.isFinished() || waited.elapsed() > 10000) {
            answeredWithBoxOpen = reply.isFinished();
            boxText = box->text().toStdString();
            box->done(QMessageBox::Ok);
        }
    });
    watch.start(10);
    while (boxText.empty() && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    watch.stop();

    EXPECT_TRUE(answeredWithBoxOpen) << "the reply waited for the box";
    ASSERT_TRUE(reply.isFinished());
    EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();
    EXPECT_NE(boxText.find("missing.vbf"), std::string::npos) << boxText;
    EXPECT_EQ(app->m_vxrApplication.LastResult(), boxText);
    app->ExitInstance();
    QDBusConnection::disconnectFromBus(clientName);
}

// A script's message held back while nobody sees the program is answered the unseen way, there
// and then: a hand-over that shows the window before the call has ended does not bring the
// script's box onto the user's screen.
TEST(BusCallMessages, AScriptsMessageWhileUnseenStaysOffTheScreenWhenTheWindowShowsLater)
{
    bool unseen = true;
    const vexhaul::test::ScopedPrompterOf<ProgramPrompter> program([&unseen] { return unseen; });
    std::vector<std::string> boxes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QMessageBox *box = openBox()) {
            boxes.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    });
    watch.start(10);
    {
        const BusCallMessages messages(true);
        ShowMessage("Cannot convert /data/missing.vbf: there is no such file.", MB_OK | MB_ICONERROR);
        unseen = false; // the user's hand-over shows the window meanwhile
    }
    const bool later = ServeWhatIsQueued();
    watch.stop();
    EXPECT_TRUE(later);
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// A call made while another call's boxes are held back leaves its boxes to that call: they come
// after the outer call's reply, in the order both calls showed them.
TEST(BusCallMessages, ACallInsideAnotherLeavesItsBoxesToTheOuterCall)
{
    vexhaul::test::ScopedPrompter prompter;
    {
        const BusCallMessages outer(true);
        ShowMessage("first of the outer call");
        {
            const BusCallMessages inner(true);
            ShowMessage("of the inner call");
        }
        ShowMessage("second of the outer call");
        QCoreApplication::processEvents();
        EXPECT_EQ(prompter->texts(), std::vector<std::string>{}) << "a box came before the outer call's reply";
    }
    const bool later = ServeWhatIsQueued();
    EXPECT_TRUE(later);
    const std::vector<std::string> expected = {"first of the outer call", "of the inner call",
                                               "second of the outer call"};
    EXPECT_EQ(prompter->texts(), expected);
}
