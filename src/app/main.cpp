// VexRoam: the browser and converter, and the application object on the session bus.
//
//   VexRoam [file.vxr]     opens a new browser document, or the connection template
//   VexRoam -RegServer     registers the bus service and the .vxr document type, then ends
//   VexRoam -UnregServer   removes them, then ends
//   VexRoam -Embedding     (started by the bus) serves clients without a window
//   VexRoam -Automation    the same, with one new document
//
// A second start with a template hands it to the program already running. Without a display
// a normal start says so and runs the headless demo instead.
#include "appserver.h"
#include "appregistration.h"
#include "commandline.h"
#include "demo.h"
#include "programprompter.h"
#include "vexroamapp.h"

#include "common/displaytext.h"
#include "platform/ui/widgets/dialogfit.h"
#include "platform/ui/widgets/guiprompter.h"
#include "common/heap.h"
#include "platform/automation/automation.h"
#include "platform/icons/icons.h"
#include "platform/log/log.h"
#include "platform/ui/ui.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

bool hasDisplay()
{
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// True while the program is hidden and serves nobody: it ends because no client is left, and a
// client that reaches it while it ends may keep it. One whose window was closed (@p closed)
// ends for good.
bool idleUnseen(app::CVexRoamApp &theApp, bool closed)
{
    return theApp.IsStartedByBus() && !closed && !theApp.IsMainWndVisible() &&
           theApp.m_server.Clients().clientCount() == 0;
}

// A program started by the bus ends when its last client has gone and its window is hidden,
// when no client has reached it soon after its start, or when its window is closed with no
// client left (then @p closed is set); one started by the user ends with its window.
void keepAliveForClients(app::CVexRoamApp &theApp, bool &closed)
{
    QApplication::setQuitOnLastWindowClosed(false);
    app::CAppServer &server = theApp.m_server;
    QObject::connect(&server.Clients(), &automation::ClientTracker::lastClientGone, qApp, [&theApp] {
        // What the clients put (separator, decimals, ...) is kept even if the program is ended
        // from outside later.
        theApp.SaveSettings();
        if (!theApp.IsMainWndVisible())
            QApplication::quit();
    });
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [&server, &closed] {
        if (server.Clients().clientCount() == 0) {
            closed = true;
            QApplication::quit();
        }
    });
    // A client whose messages never reached a member is not counted: a copy started for it
    // would otherwise idle unseen for ever.
    server.Clients().expectClientWithin(automation::kFirstClientGraceMs);
}

// A program whose session bus has gone can be reached by no client and is no longer part of
// the user's session: it ends as at exit (its settings are saved). @p gone is set then.
void endWithTheBus(app::CVexRoamApp &theApp, bool &gone)
{
    QObject::connect(&theApp.m_server, &app::CAppServer::busLost, qApp, [&gone] {
        std::fprintf(stderr, "VexRoam: the session bus has gone; ending.\n");
        gone = true;
        QApplication::quit();
    });
}

} // namespace

int main(int argc, char **argv)
{
    const std::string commandLine = app::RawCommandLine(argc, argv);
    // What was registered before the module start removes anything, for the line that says
    // what -UnregServer removed.
    const app::RegistrationFiles registeredBefore = app::PresentRegistrationFiles();
    app::RunModuleRegistration(app::ParseModuleSwitches(commandLine));

    const app::ShellCommand shell = app::ParseShellCommand(argc, argv);
    const bool startedByBus = shell.embedding || shell.automation;
    const bool registering = app::ParseStartupSwitches(commandLine) != app::StartupSwitch::None;
    if (!hasDisplay()) {
        if (!startedByBus && !registering) {
            std::fprintf(stderr, "VexRoam: no display (DISPLAY and WAYLAND_DISPLAY are unset).\n");
            vexlog::OpenProcessLog("VexHaul");
            vexlog::Write("app", "no display: the headless demo runs");
            common::PrepareProcessHeap();
            return app::RunHeadlessDemo(std::string());
        }
        // Serving clients and registering need no screen.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    QApplication application(argc, argv);
    QApplication::setWindowIcon(icons::programIcon("com.vexmoor.VexRoam"));
    ui::KeepDialogsOnScreen();
    const QString platform = QApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        ui::setPrompter(std::make_unique<ui::GuiPrompter>());

    if (!startedByBus && !registering && !shell.fileName.empty()) {
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::absolute(shell.fileName, ec);
        if (!ec && app::HandToRunningInstance(file.string()))
            return 0;
    }

    app::CVexRoamApp theApp(argc, argv);
    common::SetApp(&theApp);
    // A copy serving scripts unseen answers its boxes headless, also with the user's display.
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        ui::setPrompter(std::make_unique<app::ProgramPrompter>(
            [&theApp, startedByBus] { return startedByBus && !theApp.IsMainWndVisible(); }));
    int code = 0;
    if (theApp.InitInstance()) {
        // The bus started this copy for a client. Without the name (another process owns it)
        // no client can reach it, so it ends instead of idling unseen.
        if (theApp.IsStartedByBus() && !theApp.m_server.IsRegistered()) {
            std::fprintf(stderr, "VexRoam: another process serves the bus name; ending.\n");
            code = 1;
        } else {
            bool closed = false;
            if (theApp.IsStartedByBus())
                keepAliveForClients(theApp, closed);
            bool busGone = false;
            endWithTheBus(theApp, busGone);
            // The heap's reserve is taken when start-up is done and before any command runs:
            // start-up's own small blocks stay in 4 KB pages (a 2 MB page is cleared in full
            // at its first touch), and the first conversion still finds the reserve.
            common::PrepareProcessHeap();
            const QString busName = QString::fromLatin1(app::ApplicationClass().busName);
            automation::ClientTracker &clients = theApp.m_server.Clients();
            bool serving = true;
            while (serving) {
                QApplication::exec();
                // A client whose call was served in the same pass of the event loop as the end
                // was asked for is a client as any: the hidden copy goes on serving it.
                if (theApp.IsStartedByBus() && !busGone && !closed && !theApp.IsMainWndVisible() &&
                    clients.clientCount() > 0)
                    continue;
                // A client whose call reaches the copy while it ends keeps a hidden copy that
                // had no client left (also when that client has left again meanwhile, so
                // that no end could be asked for: then it ends once more); any other end
                // refuses such calls, and their clients repeat them to a new copy.
                do {
                    serving = automation::GiveUpNameAndAnswerWaitingCalls(busName, clients,
                                                                          idleUnseen(theApp, closed));
                } while (serving && idleUnseen(theApp, closed));
            }
            // Calls still waiting for their turn get it now, and their answers.
            theApp.m_server.FinishWaitingCalls();
        }
    } else if (registering && !startedByBus) {
        // One line says what -RegServer or -UnregServer did; a failure ends with status 1.
        const app::StartupSwitch which = app::ParseStartupSwitches(commandLine);
        app::RegistrationSummary summary = app::SummarizeRegistration(which, registeredBefore);
        if (which == app::StartupSwitch::RegServer && !theApp.RegistrationWritten() &&
            !theApp.RegistrationError().empty()) {
            summary.ok = false;
            summary.line = "VexRoam: registration failed: " +
                           common::DisplayText(theApp.RegistrationError(), common::Controls::Keep);
        } else if (which == app::StartupSwitch::RegServer && summary.ok && !theApp.RegistrationWritten()) {
            summary.ok = false;
            summary.line =
                "VexRoam: registration failed: the bus service or the .vxr document type could not "
                "be written.";
        }
        std::fprintf(summary.ok ? stdout : stderr, "%s\n", summary.line.c_str());
        if (!summary.ok)
            code = 1;
    }
    const int exitCode = theApp.ExitInstance();
    if (code == 0)
        code = exitCode;
    common::SetApp(nullptr);
    return code;
}
