#pragma once

// CVexRoamApp: the one application object of VexRoam. It is the AppServices the conversion
// core uses, holds the settings mirror, the user-interface component of the instrument
// server, the progress handler, the recent lists, the main window and the bus server, and
// runs start-up (InitInstance) and exit (ExitInstance).
//
// @code
//   CVexRoamApp theApp(argc, argv);
//   SetApp(&theApp);
//   int code = theApp.InitInstance() ? (qApp->exec(), theApp.ExitInstance()) : theApp.ExitInstance();
// @endcode
//
// Members named after settings refer to the AppServices fields where the conversion core
// reads them (m_strSeparatorType is SeparatorType, ...), so there is one copy of each value.

#include "appinstrumenthost.h"
#include "appserver.h"
#include "doctemplate.h"
#include "mainframe.h"
#include "vxrapplication.h"

#include "browser/templates/reporttemplates.h"
#include "browser/views/progresshandler.h"
#include "common/appservices.h"
#include "common/recentfilelist.h"
#include "convert/savefilechooser.h"
#include "instrument/replywait.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrv.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

class CVexRoamApp : public common::AppServices, public browser::ReportTemplates {
public:
    /// Number of flags of the Overview412 setting.
    static constexpr int kOverviewFlagCount = 34;

    /// @param argc, argv  the program's arguments; argument 0 is the program as started
    CVexRoamApp(int argc, const char *const *argv);
    ~CVexRoamApp() override;

    /// Start-up; false ends the program (ExitInstance still runs).
    bool InitInstance();
    /// Exit: the transfer cache, the spreadsheet instance, the settings, the progress handler.
    int ExitInstance();

    /// The next document id as decimal text ("1", "2", ...).
    std::string NextDocumentId();

    /// Reads section "Settings" into the members, with defaults and normalisation, and the
    /// recent-templates list anew.
    void LoadSettings();
    /// Writes the members and the recent-templates list back.
    void SaveSettings();
    /// The "My Measurements" folder, created when missing; the temporary folder when it cannot
    /// be (for this call only: the setting is not changed).
    std::string GetHomeFolder() override;
    /// m_strTransferFolder + "/vxr.tmp", created when missing; the temporary folder when it
    /// cannot be.
    std::string GetTransferTempPath() override;
    /// The Drivemap setting.
    std::string GetDrivemap() override { return m_strDrivemap; }
    bool OptionDeleteWav() const override { return m_bOptionDeleteWav != 0; }
    /// Stores the OptionKalder byte; the converters read it as set when it is not 0.
    void SetOptionKalder(std::uint8_t value)
    {
        m_bOptionKalder = value;
        OptionKalder = value != 0;
    }

    std::string TemplateFolder() const override { return m_strTemplateFolder; }
    bool HasRecentTemplates() const override { return m_pRecentTemplates != nullptr; }
    std::string GetRecentTemplate(int id) const override;
    void AddToTop(const std::string &path) override;
    std::vector<std::string> RecentMenuTexts() const override;

    /// A program started by the bus shows busy windows only once a client has shown it.
    bool ShowsBusyWindows() const override;
    /// The bus server answers the calls that need not wait for a client's long call.
    void AnswerWaitingCalls() override { m_server.AnswerWaitingCalls(); }
    /// The status line of the main window shows @p text.
    void SetStatusText(const std::string &text) override;
    /// The busy cursor over the whole program while the outermost wait lasts.
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    void OnAppAbout() override;
    void OnOptions() override;

    /// The main window, made on first use: a program the bus started keeps it unmade until a
    /// client needs it, so its first answer does not wait for menus, toolbar and fonts. Null
    /// before start-up and after exit began.
    CMainFrame *GetMainWnd();
    /// Whether the main window exists and is shown; never makes it.
    bool IsMainWndVisible() const;
    /// True when the bus started the program ("-Embedding" or "-Automation").
    bool IsStartedByBus() const { return m_startedByBus; }
    /// After a start with "RegServer": whether every file was written.
    bool RegistrationWritten() const { return m_registrationWritten; }
    /// After a start with "RegServer" that did not write every file: why (the first reason).
    const std::string &RegistrationError() const { return m_registrationError; }

    std::unique_ptr<CRecentPopupFileList> m_pRecentTemplates;
    std::unique_ptr<browser::CProgressHandler> m_pProgressHandler;
    std::unique_ptr<vexsrv::IVexSrvGUI> m_pGuiComponent;
    std::string m_strClientName;
    std::string m_strClientInfo;
    std::unique_ptr<CDocTemplate> m_pDocTemplate;
    int m_nNextDocumentId = 1;
    bool m_bFirstFrame = true;
    std::string &m_strVersion = m_VersionText;
    std::string &m_strLastResult = m_LastResult;
    std::shared_ptr<excel::Application> &m_pExcel = m_Excel;
    CAppServer m_server;
    /// What the bus object's members do.
    CVxrApplication m_vxrApplication{*this};

    std::string m_strHomeFolder;
    std::string m_strTransferFolder;
    std::string m_strTemplateFolder;
    std::string &m_strSeparatorType = SeparatorType;
    std::string &m_strDecimals = Decimals;
    // Flags stored as numbers of which only the low byte counts: the byte is kept as loaded, so
    // a value other than 0 or 1 is written back as it was. The Kalder byte is changed only
    // through SetOptionKalder, which keeps the converters' flag (OptionKalder) in step.
    std::uint8_t m_bOptionKalder = 0;
    std::uint8_t m_bOptionCache = 1;
    std::uint8_t m_bOptionDeleteWav = 0;
    bool &m_bSeparate = Separate;
    bool m_bTransfer575Wav = true;
    /// Setting InstrumentTimeout: seconds an instrument command may go unanswered (1..3600).
    int m_nInstrumentTimeout = 30;
    char m_chDelim = ',';
    std::string m_strDrivemap;
    std::string m_strOverview412;
    std::array<bool, kOverviewFlagCount> m_bOverviewFlags{};

    /// Recent connection templates (4 entries), kept beside the settings.
    std::unique_ptr<CRecentPopupFileList> m_pRecentFileList;

private:
    /// Takes the next document id.
    int takeDocumentId() { return m_nNextDocumentId++; }
    void checkFolders();
    /// Makes the instrument server's user-interface component; false (after its message) when
    /// there is none.
    bool makeGuiComponent();
    /// Writes the activation file when this program owns the bus name.
    void registerServerClassIfOwner();

    std::vector<std::string> m_args;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    bool m_startedByBus = false;
    /// Between start-up and exit: only then may GetMainWnd make the main window.
    bool m_mainWndAllowed = false;
    bool m_registrationWritten = false;
    std::string m_registrationError;
    bool m_settingsLoaded = false;
    AppInstrumentHost m_instrumentHost{*this};
    /// Instrument commands sent from the window's thread wait through it.
    instrument::ProgressReplyWaiter m_replyWaiter;
    /// The busy display, save-file chooser, progress display and server dialogs before this
    /// object installed the window side's.
    std::unique_ptr<ui::BusyDisplay> m_previousBusyDisplay;
    convert::SaveFileChooser m_previousSaveFileChooser;
    std::unique_ptr<ui::ProgressDisplay> m_previousProgressDisplay;
    vexsrv::GuiFactory m_previousServerDialogs;
};

} // namespace app
