#pragma once

// The program's main window: the menu bar, the toolbar and the status bar around an MDI area
// that holds one browser window (CChildFrame) per document. It owns the browser's actions and
// routes each command to the active browser window's view, its document and its frame, then to
// itself, then to the application's own commands.
//
// @code
//   CMainFrame frame([&app] { return app.NextDocumentId(); });
//   frame.ApplicationCommands().On(ID_APP_ABOUT, [&app] { app.OnAppAbout(); });
//   frame.show();
//   frame.OnFileNew();                      // the first browser window opens maximised
// @endcode

#include "browser/actions/commandmap.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QTimer;
class QToolBar;

namespace browser {
class BrowserActions;
class CProgressHandler;
class CVexRoamDoc;
} // namespace browser

namespace app {

/// The status line's text while nothing else is said there.
constexpr const char *kReadyStatusText = "Ready";

class CChildFrame;

class CMainFrame : public QMainWindow, public browser::CommandTarget {
    Q_OBJECT
public:
    /// @param nextDocumentId gives each new document its id (CVexRoamApp::NextDocumentId)
    explicit CMainFrame(std::function<int()> nextDocumentId, QWidget *parent = nullptr);
    ~CMainFrame() override;

    /// File New: a new browser document in a new child window; nullptr on failure.
    browser::CVexRoamDoc *OnFileNew();
    /// Opens a connection template (.vxr); nullptr on failure (the reason was shown).
    browser::CVexRoamDoc *OpenDocumentFile(const std::string &path);

    /// The browser's actions (menus, toolbar and context menus share them).
    browser::BrowserActions &Actions() const { return *m_actions; }
    /// The application's command handlers (About, Options, ...), asked last.
    browser::CommandMap &ApplicationCommands() { return m_appCommands; }

    QMdiArea *MdiArea() const { return m_mdi; }
    QToolBar *ToolBar() const { return m_toolbar; }
    /// The open browser documents, in the order their windows were made.
    std::vector<browser::CVexRoamDoc *> Documents() const;
    /// The active browser window, or nullptr.
    CChildFrame *ActiveChildFrame() const;
    /// Shows the lock keys' states in the CAP, NUM and SCRL panes, or hides the panes where
    /// the platform tells no state (also run on a short timer).
    void UpdateLockIndicators();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CChildFrame *createFrame(browser::CVexRoamDoc *&document);
    void activateFrame(CChildFrame *frame);
    /// The caption names the active browser window: "VexHaul 1.0.0 - [its title]" while it is
    /// maximised, the program's title alone otherwise.
    QString caption() const;
    void updateCaption();
    void onFileOpen();
    std::vector<const browser::CommandMap *> route() const;
    void createMenus();
    void createToolBar();
    void createStatusBar();
    /// Fits the window with its frame into its screen's free area once the window manager has
    /// put the frame around it (fitFrame), from now for a short while.
    void awaitFrame();
    /// Makes the window smaller where its frame, once known, runs off its screen's free area.
    void fitFrame();

    std::function<int()> m_nextDocumentId;
    browser::BrowserActions *m_actions = nullptr;
    browser::CommandMap m_appCommands;
    QMdiArea *m_mdi = nullptr;
    QToolBar *m_toolbar = nullptr;
    /// CAP, NUM and SCRL.
    std::vector<QLabel *> m_lockPanes;
    /// The first browser window of the run opens maximised.
    bool m_bFirstFrame = true;
    /// Set while the window waits for its frame to fit it to its screen.
    bool m_frameAwaited = false;
    QElapsedTimer m_frameWait;
    QTimer *m_frameCheck = nullptr;
    /// Numbers the titles of new documents ("VexHaul #1", ...).
    int m_untitledCount = 0;
};

} // namespace app
