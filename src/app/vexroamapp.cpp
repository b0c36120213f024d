#include "vexroamapp.h"

#include "aboutdlg.h"
#include "appregistration.h"
#include "commandline.h"
#include "demo.h"
#include "optionsdlg.h"
#include "versioninfo.h"

#include "browser/actions/commandtable.h"
#include "browser/vexroamdoc.h"
#include "browser/views/savefiledialog.h"
#include "browser/views/vexrtreeview.h"
#include "browser/views/waitdlg.h"
#include "common/fileops.h"
#include "common/messages.h"
#include "common/privatefolder.h"
#include "instrument/arrivalfolder.h"
#include "instrument/transfercache.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"
#include "platform/profile/profile.h"
#include "platform/ui/ui.h"
#include "platform/ui/widgets/progresswindow.h"
#include "platform/vexsrv/dialogs.h"

#include <QApplication>
#include <QLabel>

#include <unistd.h>

using browser::CProgressHandler;
using browser::CVexRTreeView;
using browser::CVexRoamDoc;
using browser::GetReportTemplates;
using browser::ID_APP_ABOUT;
using browser::ID_OPTIONS;
using browser::SetReportTemplates;
using browser::kFirstRecentTemplateCommand;

namespace app {

namespace {

constexpr const char *kComponentMissing = "User interface component not available";

} // namespace

CVexRoamApp::CVexRoamApp(int argc, const char *const *argv) : m_args(argv, argv + argc)
{
    // What the status line shows first.
    m_statusText = kReadyStatusText;
    instrument::SetInstrumentHost(&m_instrumentHost);
    instrument::SetUiReplyWaiter(&m_replyWaiter);
    // The layers below show no window themselves: the conversion's busy indication and save
    // dialog, a copy's progress window and the instrument server's dialogs are the window side's.
    m_previousBusyDisplay = ui::setBusyDisplay(std::make_unique<browser::BusyWindowDisplay>());
    m_previousSaveFileChooser = convert::SetSaveFileChooser(browser::ChooseSaveFileWithDialog);
    m_previousProgressDisplay = ui::setProgressDisplay(std::make_unique<ui::ProgressWindowDisplay>());
    m_previousServerDialogs = vexsrv::SetDefaultGuiFactory(vexsrv::MakeDialogGui);
}

CVexRoamApp::~CVexRoamApp()
{
    vexsrv::SetDefaultGuiFactory(std::move(m_previousServerDialogs));
    ui::setProgressDisplay(std::move(m_previousProgressDisplay));
    convert::SetSaveFileChooser(std::move(m_previousSaveFileChooser));
    ui::setBusyDisplay(std::move(m_previousBusyDisplay));
    instrument::SetUiReplyWaiter(nullptr);
    instrument::SetInstrumentHost(nullptr);
    if (GetReportTemplates() == this)
        SetReportTemplates(nullptr);
}

bool CVexRoamApp::InitInstance()
{
    CVersionInfo versionInfo(automation::programPath());
    m_strVersion = versionInfo.GetVersionString();

    m_pProgressHandler = std::make_unique<CProgressHandler>();
    m_pRecentTemplates.reset();

    // The log stays open for the whole run (ExitInstance closes it); without it the program
    // goes on.
    vexlog::OpenProcessLog("VexHaul");
    vexlog::Write("app", "VexRoam " + m_strVersion + " starts");

    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) {
        ShowMessageId(IDS_OLE_INIT_FAILED, MB_OK);
        return false;
    }

    m_pRecentFileList = std::make_unique<CRecentPopupFileList>(0, "Recent File List", "File%d", 4, 30);
    m_pRecentFileList->ReadList(Settings());
    m_pRecentFileList->RemoveMissing();
    LoadSettings();
    // A first run finds no measurement folder: it starts with the demo measurements.
    SeedMeasurementFolder(m_strHomeFolder);
    checkFolders();
    SaveSettings();

    m_pDocTemplate = std::make_unique<CDocTemplate>(CDocTemplate::FromResource(VexRoamDocTemplate()));
    // One running program serves every document request. Without the name (no bus, or another
    // instance owns it) this one still runs as a plain window.
    m_server.Attach(&m_vxrApplication);
    SetReportTemplates(this);
    m_server.RegisterAll();

    m_mainWndAllowed = true;

    std::vector<const char *> argv;
    for (const std::string &arg : m_args)
        argv.push_back(arg.c_str());
    const ShellCommand shell = ParseShellCommand(static_cast<int>(argv.size()), argv.data());
    if (shell.embedding || shell.automation) {
        m_startedByBus = true;
        if (shell.automation)
            GetMainWnd()->OnFileNew();
        registerServerClassIfOwner();
        UnregisterDocumentClass();
        // The window stays hidden until a client shows it.
    } else {
        m_strClientName = "vexhaul";
        switch (ParseStartupSwitches(RawCommandLine(static_cast<int>(argv.size()), argv.data()))) {
        case StartupSwitch::RegServer:
            vexlog::WriteLine("Regserver start");
            // A path that the bus or the desktop cannot read is refused by both before either
            // writes a file: nothing is left half registered.
            m_registrationWritten = RegisterServerClass(&m_registrationError);
            if (m_registrationWritten)
                m_registrationWritten = RegisterDocumentClass(&m_registrationError);
            return false;
        case StartupSwitch::UnregServer:
            UnregisterDocumentClass();
            return false;
        case StartupSwitch::None:
            break;
        }
        registerServerClassIfOwner();
        UnregisterDocumentClass();
        if (shell.unregister) {
            UnregisterDocumentClass();
            return false;
        }
        // The first window of a run opens maximised. The state goes to the window system with
        // the first showing, so a window manager maximises the window with its frame on the
        // screen rather than placing a window of the screen's size.
        GetMainWnd()->showMaximized();
        // The connection chooser comes before the document: a template named on the command
        // line reconnects its instruments through it as soon as it is open.
        if (!makeGuiComponent())
            return false;
        CVexRoamDoc *doc = shell.fileName.empty() ? m_pMainWnd->OnFileNew() : m_pMainWnd->OpenDocumentFile(shell.fileName);
        return doc != nullptr;
    }
    return makeGuiComponent();
}

CMainFrame *CVexRoamApp::GetMainWnd()
{
    if (!m_pMainWnd && m_mainWndAllowed) {
        m_pMainWnd = std::make_unique<CMainFrame>([this] { return takeDocumentId(); });
        m_pMainWnd->ApplicationCommands().On(ID_APP_ABOUT, [this] { OnAppAbout(); });
        m_pMainWnd->ApplicationCommands().On(ID_OPTIONS, [this] { OnOptions(); });
        m_pMainWnd->setAcceptDrops(true);
    }
    return m_pMainWnd.get();
}

bool CVexRoamApp::IsMainWndVisible() const
{
    return m_pMainWnd && m_pMainWnd->isVisible();
}

void CVexRoamApp::registerServerClassIfOwner()
{
    // The activation file makes the bus start a copy whenever no process owns the name: it is
    // written only by the program that owns it, never while another does or before this one
    // does.
    if (m_server.IsRegistered())
        RegisterServerClass();
}

bool CVexRoamApp::makeGuiComponent()
{
    m_pGuiComponent = vexsrv::CreateVexSrvGUI();
    if (!m_pGuiComponent) {
        ui::prompter().show({kComponentMissing, common::kAppTitle, ui::Icon::Warning, ui::Buttons::Ok});
        return false;
    }
    return true;
}

void CVexRoamApp::checkFolders()
{
    for (const std::string *folder : {&m_strHomeFolder, &m_strTemplateFolder}) {
        if (!IsDirectory(*folder) && !CreateDirectoryPath(*folder))
            ShowMessage("The folder " + *folder + " does not exist.\nChoose an existing folder.", MB_OK);
    }
    // Instruments write into the transfer folder and its content is later copied and trashed:
    // it is made for this user alone, and one that others can change is not used.
    if (!IsDirectory(m_strTransferFolder) && !common::CreatePrivateDirectoryPath(m_strTransferFolder)) {
        ShowMessage("The folder " + m_strTransferFolder + " does not exist.\nChoose an existing folder.", MB_OK);
    } else if (const std::string problem = common::PrivateFolderProblem(m_strTransferFolder);
               !problem.empty()) {
        ShowMessage(problem + "\nChoose a folder of your own for file transfers.", MB_OK);
    }
}

int CVexRoamApp::ExitInstance()
{
    // The browser windows go first: their documents stop polling and end their instruments'
    // connections, and nothing of theirs writes to the cache after it was emptied.
    m_mainWndAllowed = false;
    m_pMainWnd.reset();
    if (m_settingsLoaded) {
        const std::string cache = GetTransferTempPath();
        // Other running programs may share the cache: only what this one downloaded goes (to
        // the trash, where the user can still take it back).
        if (cache.find("vxr.tmp") != std::string::npos && m_bOptionCache)
            instrument::RemoveRememberedDownloads(cache);
        // What requests given up may still have copied was never handed to anyone, nor was
        // what a download killed before its clean-up left.
        instrument::RemoveAbandonedArrivalFolders();
        if (cache.find("vxr.tmp") != std::string::npos)
            instrument::RemoveEndedArrivalFolders(cache);
    }
    if (m_pExcel) {
        try {
            m_pExcel->Quit();
        } catch (...) {
            vexlog::WriteCaught("app", "closing the spreadsheet application");
            // The spreadsheet's answer to Quit does not matter at exit.
        }
    }
    // Settings that were never loaded are not written: that would replace the stored ones
    // with empty values.
    if (m_settingsLoaded)
        SaveSettings();
    m_pProgressHandler.reset();
    m_pRecentTemplates.reset();
    if (m_pRecentFileList) {
        m_pRecentFileList->WriteList(Settings());
        Settings().sync();
    }
    if (GetReportTemplates() == this)
        SetReportTemplates(nullptr);
    vexlog::Write("app", "VexRoam ends");
    vexlog::CloseProcessLog();
    return 0;
}

std::string CVexRoamApp::NextDocumentId()
{
    return std::to_string(takeDocumentId());
}

std::string CVexRoamApp::GetRecentTemplate(int id) const
{
    const int index = id - kFirstRecentTemplateCommand;
    if (!m_pRecentTemplates || index < 0 || index >= static_cast<int>(m_pRecentTemplates->Entries().size()))
        return std::string();
    return m_pRecentTemplates->Entries()[index];
}

void CVexRoamApp::AddToTop(const std::string &path)
{
    if (m_pRecentTemplates)
        m_pRecentTemplates->AddToTop(path);
}

std::vector<std::string> CVexRoamApp::RecentMenuTexts() const
{
    return m_pRecentTemplates ? m_pRecentTemplates->MenuTexts() : std::vector<std::string>();
}

bool CVexRoamApp::ShowsBusyWindows() const
{
    return !m_startedByBus || IsMainWndVisible();
}

void CVexRoamApp::SetStatusText(const std::string &text)
{
    common::AppServices::SetStatusText(text);
    if (!m_pMainWnd)
        return;
    if (auto *pane = m_pMainWnd->findChild<QLabel *>(QStringLiteral("messagePane"))) {
        pane->setText(QString::fromStdString(text));
        // Painted now: a client's long call holds the thread before the next paint would come.
        if (pane->isVisible())
            pane->repaint();
    }
}

void CVexRoamApp::BeginWaitCursor()
{
    if (m_waitDepth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CVexRoamApp::EndWaitCursor()
{
    if (m_waitDepth > 0 && --m_waitDepth == 0)
        QApplication::restoreOverrideCursor();
}

void CVexRoamApp::OnAppAbout()
{
    CAboutDlg dialog;
    dialog.exec();
}

void CVexRoamApp::OnOptions()
{
    const std::string homeBefore = m_strHomeFolder;
    COptionsDlg dialog(*this);
    dialog.exec();
    // A new "My Measurements" folder reaches every browser's tree at once.
    if (m_strHomeFolder != homeBefore && m_pMainWnd) {
        for (CVexRoamDoc *document : m_pMainWnd->Documents()) {
            if (CVexRTreeView *tree = document->GetTreeView())
                tree->OnHomeFolderChanged();
        }
    }
}

} // namespace app
