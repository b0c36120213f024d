// TyrServer: the transfer server on the D-Bus session bus.
//
//   TyrServer /RegServer     writes the D-Bus activation file, then ends
//   TyrServer /UnregServer   removes it, then ends
//   TyrServer -Embedding     (started by the bus) serves clients with a hidden transfer window
//   TyrServer /Automation    the same
// Switches are read in any case, with "/" or "-". Anything else ends the program at once.
// Headless (offscreen) runs answer message boxes and transfer prompts with the safe answers.
#include "choicedialogs.h"
#include "ctyr.h"
#include "engine/transferengine.h"
#include "tyradaptor.h"
#include "tyrserverdlg.h"

#include "common/displaytext.h"
#include "platform/ui/widgets/dialogfit.h"
#include "platform/ui/widgets/guiprompter.h"
#include "platform/automation/automation.h"
#include "platform/icons/icons.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT write a byte here; the event loop then ends the program the normal way, so
// that a transfer in progress is stopped and the file it was writing removed.
int g_signalPipe[2] = {-1, -1};
// Set when the program is told to end (a signal, its window closed, its bus gone) rather than
// left by its last client: then it never stays for a call that reaches it while it ends.
bool g_endRequested = false;

void onSignal(int)
{
    // A client call waiting for the peer ends at once, so that the event loop sees the byte.
    tyrserver::FileServerLink::RequestStop();
    const char byte = 1;
    (void)!write(g_signalPipe[1], &byte, 1);
}

/// Lets SIGTERM and SIGINT quit @p app through its event loop.
void quitOnSignals(QApplication &app, std::unique_ptr<QSocketNotifier> &notifier)
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        while (read(g_signalPipe[0], &byte, 1) > 0) {
        }
        g_endRequested = true;
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

const automation::ServerClass &tyrClass()
{
    return *automation::classByProgId("TyrServer.Tyr");
}

int serve(int argc, char **argv)
{
    // A hidden server has nothing to draw; without a display it runs offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(icons::programIcon("com.vexmoor.TyrServer"));
    ui::KeepDialogsOnScreen();
    app.setQuitOnLastWindowClosed(false);
    std::unique_ptr<QSocketNotifier> signalNotifier;
    quitOnSignals(app, signalNotifier);
    const QString platform = QApplication::platformName();
    const bool onScreen = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (onScreen)
        ui::setPrompter(std::make_unique<ui::GuiPrompter>());

    tyrserver::TransferEngine engine;
    tyrserver::CTyrServerDlg window(engine);
    // Without a screen nobody can answer a prompt: the engine's own prompter gives the safe
    // answers.
    if (onScreen)
        engine.Questions().SetChoicePrompter(std::make_unique<tyrserver::DialogChoicePrompter>(&window));
    tyrserver::CTyr tyr(engine, window);
    automation::ClientTracker clients;
    tyrserver::TyrObject root;
    auto *adaptor = new tyrserver::TyrAdaptor(&root, tyr, &clients);

    const automation::ServerClass &c = tyrClass();
    // Property reads and writes and introspection count their caller as a client too, and a
    // property write of the wrong D-Bus type is refused.
    automation::AnswerStandardInterfaces(&root, root, clients, QString::fromLatin1(c.interfaceName), adaptor);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "TyrServer: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!bus.registerObject(QString::fromLatin1(c.objectPath), &root, QDBusConnection::ExportAdaptors)) {
        std::fprintf(stderr, "TyrServer: could not register %s\n", c.objectPath);
        return 1;
    }
    if (!bus.registerService(QString::fromLatin1(c.busName))) {
        std::fprintf(stderr, "TyrServer: could not own %s: %s\n", c.busName,
                     qPrintable(bus.lastError().message()));
        return 1;
    }

    // The window serves the clients; closing it only hides it while one is attached. A hidden
    // server ends when its last client has gone; a shown one when it is closed after that.
    QObject::connect(&clients, &automation::ClientTracker::lastClientGone, &window, [&window] {
        window.SetObjectAttached(false);
        if (!window.isVisible())
            QApplication::quit();
    });
    QObject::connect(&window, &QDialog::finished, &app, [] {
        g_endRequested = true;
        QApplication::quit();
    });
    // The bus started this copy: a client whose messages never reached a member is not
    // counted, and a copy left without one ends instead of idling unseen.
    clients.expectClientWithin(automation::kFirstClientGraceMs);
    // Without its bus nobody can reach the server any more.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, &app, [] {
        if (!QDBusConnection::sessionBus().isConnected()) {
            g_endRequested = true;
            QApplication::quit();
        }
    });
    busCheck.start(1000);
    QObject::connect(&clients, &automation::ClientTracker::clientAdded, &window,
                     [&window] { window.SetObjectAttached(true); });
    // A hidden server that serves nobody ends because no client is left: a client whose call
    // reaches it while it ends keeps it (also when that client has left again meanwhile, so that
    // no end could be asked for: then it ends once more). Any other end (the window closed, a
    // signal, the bus gone) refuses such calls, and their clients repeat them to a new copy.
    const auto idleUnseen = [&window, &clients] { return !window.isVisible() && clients.clientCount() == 0; };
    const QString busName = QString::fromLatin1(c.busName);
    int code = 0;
    bool serving = true;
    while (serving) {
        code = app.exec();
        // A client whose call was served in the same pass of the event loop as the end was
        // asked for is a client as any: the hidden server goes on serving it.
        if (!g_endRequested && !window.isVisible() && clients.clientCount() > 0)
            continue;
        // An end asked for while it ends (a quit outside the event loop is lost) is carried out.
        do {
            serving = automation::GiveUpNameAndAnswerWaitingCalls(busName, clients,
                                                                  !g_endRequested && idleUnseen());
        } while (serving && (g_endRequested || idleUnseen()));
    }
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    automation::Switch which = automation::Switch::None;
    for (int i = 1; i < argc; ++i) {
        which = automation::switchOf(argv[i]);
        if (which == automation::Switch::None)
            return 0;
    }
    const automation::ServerClass &c = tyrClass();
    std::string error;
    switch (which) {
    case automation::Switch::RegServer:
        if (!automation::RegServer(c.busName, automation::programPath(), &error)) {
            // The reason may name the program's path, whose bytes are shown escaped.
            std::fprintf(stderr, "TyrServer: %s\n",
                         common::DisplayText(error, common::Controls::Keep).c_str());
            return 1;
        }
        std::printf("TyrServer: registered the bus service %s (%s).\n", c.busName,
                    automation::activationFilePath(c.busName).c_str());
        return 0;
    case automation::Switch::UnregServer: {
        struct stat st {};
        const std::string file = automation::activationFilePath(c.busName);
        const bool registered = ::lstat(file.c_str(), &st) == 0;
        if (!automation::UnregServer(c.busName, &error)) {
            std::fprintf(stderr, "TyrServer: %s\n", error.c_str());
            return 1;
        }
        if (registered)
            std::printf("TyrServer: removed the bus service %s (%s).\n", c.busName, file.c_str());
        else
            std::printf("TyrServer: nothing to remove: the bus service %s was not registered (%s).\n",
                        c.busName, file.c_str());
        return 0;
    }
    case automation::Switch::Embedding:
    case automation::Switch::Automation:
        // A peer that drops the link mid-write is an error of that request, never the end of
        // the server.
        std::signal(SIGPIPE, SIG_IGN);
        return serve(argc, argv);
    case automation::Switch::None:
        break;
    }
    return 0;
}
