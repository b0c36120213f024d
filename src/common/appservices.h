#pragma once

// What the conversion core uses of the application object: the last result text, the version
// text, the one spreadsheet instance, the output settings, the profile and the wait cursor.
//
// @code
//   common::AppServices &app = common::App();
//   app.m_LastResult = "OK";
//   int n = app.GetProfileInt("Overview_412", "m_TC", 0);
// @endcode
//
// The core is built and tested against this class alone. A headless instance serves until
// the application installs its own (SetApp); the application subclasses it to show a real wait
// cursor.

#include <memory>
#include <string>

namespace excel {
class Application;
}
namespace profile {
class Profile;
}

namespace common {

class AppServices {
public:
    AppServices();
    virtual ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    /// Last result text; ShowMessage overwrites it, automation clients read it.
    std::string m_LastResult = "OK";
    /// The program's four-part version "%d.%d.%d.%d".
    std::string m_VersionText;
    /// The one spreadsheet application, created on first use of an Excel workbook.
    std::shared_ptr<excel::Application> m_Excel;

    /// Field separator setting of text output: "Tab", "Comma", "Semicolon", "" or any text.
    std::string SeparatorType = "Tab";
    /// Quote text fields holding a blank, TAB or the separator (text output).
    bool Separate = false;
    /// Number of decimals, "default" (0) lets every sheet use its own.
    std::string Decimals = "default";
    /// Building-acoustics file and sheet naming option.
    bool OptionKalder = false;

    /// The profile integer, or @p def when the key or value is missing.
    int GetProfileInt(const std::string &section, const std::string &key, int def);
    /// Stores @p value in @p section; a failed write is ignored.
    void WriteProfileInt(const std::string &section, const std::string &key, int value);

    /// Reads SeparatorType, Separate, Decimals and OptionKalder from section "Settings".
    void LoadOutputSettings();

    /// The settings file (opened at Profile::defaultPath() on first use unless one is set).
    profile::Profile &Settings();
    /// Uses the settings file at @p iniPath from now on (tests, alternative profiles).
    void UseSettingsFile(const std::string &iniPath);

    /// The About box (Help menu and toolbar); the headless instance has none.
    virtual void OnAppAbout() {}
    /// The Options dialog (View menu); the headless instance has none.
    virtual void OnOptions() {}

    /// The "My Measurements" folder; the headless instance uses the temporary folder.
    virtual std::string GetHomeFolder();
    /// The folder instrument items are listed into; the headless instance uses the temporary
    /// folder.
    virtual std::string GetTransferTempPath();
    /// Which places "My Computer" shows: character n (from 1) set to "1" shows place n. The
    /// headless instance shows every place.
    virtual std::string GetDrivemap();

    /// Deleting a measurement file also deletes its recordings folder (setting OptionDeleteWav);
    /// the headless instance keeps them.
    virtual bool OptionDeleteWav() const { return false; }

    /// False while nobody sees the program (a hidden automation server): the conversions' busy
    /// windows stay away then.
    virtual bool ShowsBusyWindows() const { return true; }

    /// Called between two steps of a long work on the user-interface thread (a conversion's
    /// files and workbooks, an overview's files): the program answers what its other clients
    /// asked meanwhile and may be answered in the middle of the work. The headless instance
    /// serves no clients.
    virtual void AnswerWaitingCalls() {}

    /// Shows @p text on the main window's status line ("12 files written to ..."); the
    /// headless instance only keeps it.
    virtual void SetStatusText(const std::string &text) { m_statusText = text; }
    /// The text last given to SetStatusText.
    const std::string &StatusText() const { return m_statusText; }

    virtual void BeginWaitCursor();
    virtual void EndWaitCursor();
    /// Nesting depth of BeginWaitCursor calls not yet ended.
    int WaitCursorDepth() const { return m_waitDepth; }

protected:
    int m_waitDepth = 0;
    std::string m_statusText;

private:
    std::unique_ptr<profile::Profile> m_profile;
};

/// The running application's services.
AppServices &App();
/// Installs @p app as the running application's services (not owned); nullptr restores the
/// built-in headless instance.
void SetApp(AppServices *app);

/// Shows the wait cursor for its lifetime, also when an exception leaves the scope.
class WaitCursor {
public:
    WaitCursor() { App().BeginWaitCursor(); }
    ~WaitCursor() { App().EndWaitCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace common
