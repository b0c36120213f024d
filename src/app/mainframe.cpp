#include "mainframe.h"

#include "app/childframe.h"
#include "app/doctemplate.h"
#include "app/lockkeys.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
#include "browser/browserhub.h"
#include "browser/templates/templatefilechooser.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrtreeview.h"
#include "platform/icons/icons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMetaObject>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <memory>

using browser::BrowserActions;
using browser::BrowserHub;
using browser::CVexRoamDoc;
using browser::ChooseTemplateFile;
using browser::CommandMap;
using browser::CommandUI;
using browser::ID_APP_EXIT;
using browser::ID_FILE_NEW;
using browser::ID_FILE_OPEN;
using browser::ID_SEPARATOR;
using browser::ID_VIEW_STATUS_BAR;
using browser::ID_VIEW_TOOLBAR;
using browser::MainMenuLayout;
using browser::MainToolbarLayout;
using browser::MenuPopup;
using browser::TemplateDialog;

namespace app {

namespace {

/// Title of new documents, followed by their number.
constexpr const char *kDocumentName = "VexHaul #";

/// How often the lock-key panes look at the keys (they change in other programs too).
constexpr int kLockKeyPollMs = 300;

/// How long after the window is shown, or leaves the maximised state, its frame is waited for.
constexpr qint64 kFrameWaitMs = 3000;
/// How often the frame is looked at meanwhile.
constexpr int kFrameCheckMs = 100;

QLabel *indicator(const char *text, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(text));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 10);
    return label;
}

} // namespace

CMainFrame::CMainFrame(std::function<int()> nextDocumentId, QWidget *parent)
    : QMainWindow(parent), m_nextDocumentId(std::move(nextDocumentId))
{
    setObjectName(QStringLiteral("mainFrame"));
    // Also the icon of each browser window (createFrame) and of its menu-bar corner while
    // maximised.
    setWindowIcon(icons::programIcon("com.vexmoor.VexRoam"));
    m_actions = new BrowserActions(this);
    m_actions->SetRoute([this] { return route(); });
    for (QAction *action : m_actions->Actions())
        addAction(action); // keys work wherever the focus is in the window

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    // Only the first browser window opens maximised; later ones open in their own size.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_mdi);
    createMenus();
    createToolBar();
    createStatusBar();

    Commands().On(ID_FILE_NEW, [this] { OnFileNew(); });
    Commands().On(ID_FILE_OPEN, [this] { onFileOpen(); });
    Commands().On(ID_APP_EXIT, [this] { close(); });
    Commands().On(
        ID_VIEW_TOOLBAR, [this] { m_toolbar->setVisible(!m_toolbar->isVisible()); },
        [this](CommandUI &ui) { ui.checked = !m_toolbar->isHidden(); });
    Commands().On(
        ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
        [this](CommandUI &ui) { ui.checked = !statusBar()->isHidden(); });

    connect(m_mdi, &QMdiArea::subWindowActivated, m_actions, &BrowserActions::UpdateAll);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::updateCaption);
    // The states follow the focus, the selection and the clipboard at once, not only when a
    // menu opens.
    connect(qApp, &QApplication::focusChanged, m_actions, &BrowserActions::RequestUpdate);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, m_actions, &BrowserActions::RequestUpdate);
    // A maximised browser window adds its document's title: "VexHaul 1.0.0 - [VexHaul #1]".
    setWindowTitle(QString::fromStdString(VexRoamTitle()));
    // The window's own size fills the screen's free area (the desktop's panels left out),
    // whatever the screen's size and scale: a fixed size would leave much of a large screen
    // unused and run off a small or scaled one. It is placed by its frame's corner, so that a
    // window manager puts its title bar on the screen; the frame itself is known only once the
    // window manager has put it around the shown window (fitFrame).
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.topLeft());
        resize(available.size());
    }
    m_frameCheck = new QTimer(this);
    m_frameCheck->setInterval(kFrameCheckMs);
    connect(m_frameCheck, &QTimer::timeout, this, &CMainFrame::fitFrame);
    m_actions->UpdateAll();
}

CMainFrame::~CMainFrame()
{
    // The documents close before the actions and the route they use go.
    disconnect(qApp, nullptr, m_actions, nullptr);
    disconnect(QGuiApplication::clipboard(), nullptr, m_actions, nullptr);
    m_actions->SetRoute({});
    // Every browser window goes here, while this frame is whole: a closed window waiting for
    // its deferred delete is no longer in the area's list, and a window's document serves
    // events while it stops its poller, which may run this frame's timers.
    QList<QPointer<CChildFrame>> frames;
    for (CChildFrame *frame : m_mdi->findChildren<CChildFrame *>())
        frames.append(frame);
    for (const QPointer<CChildFrame> &frame : frames)
        delete frame.data();
}

void CMainFrame::createMenus()
{
    for (const MenuPopup &popup : MainMenuLayout()) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(popup.title));
        for (int id : popup.items) {
            if (id == ID_SEPARATOR)
                menu->addSeparator();
            else
                menu->addAction(m_actions->Action(id));
        }
        connect(menu, &QMenu::aboutToShow, m_actions, &BrowserActions::UpdateAll);
    }
}

void CMainFrame::createToolBar()
{
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setMovable(true);
    m_toolbar->setFloatable(true);
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : MainToolbarLayout()) {
        if (id == ID_SEPARATOR)
            m_toolbar->addSeparator();
        else
            m_toolbar->addAction(m_actions->Action(id));
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void CMainFrame::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    auto *message = new QLabel(QString::fromLatin1(kReadyStatusText), bar);
    message->setObjectName(QStringLiteral("messagePane"));
    message->setTextFormat(Qt::PlainText);
    bar->addWidget(message, 1);
    for (const char *text : {"CAP", "NUM", "SCRL"}) {
        QLabel *pane = indicator(text, bar);
        bar->addPermanentWidget(pane);
        m_lockPanes.push_back(pane);
    }
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    poll->start(kLockKeyPollMs);
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators()
{
    const std::optional<LockKeyStates> keys = ReadLockKeys();
    // Where the platform tells no state the panes would only ever read "off": they go.
    const bool on[] = {keys && keys->caps, keys && keys->num, keys && keys->scroll};
    const char *texts[] = {"CAP", "NUM", "SCRL"};
    for (size_t i = 0; i < m_lockPanes.size(); ++i) {
        m_lockPanes[i]->setVisible(keys.has_value());
        // As a status bar's key panes: the name while the key is on, blank while it is off.
        m_lockPanes[i]->setText(on[i] ? QString::fromUtf8(texts[i]) : QString());
    }
}

std::vector<const CommandMap *> CMainFrame::route() const
{
    std::vector<const CommandMap *> targets;
    if (CChildFrame *frame = ActiveChildFrame())
        targets = frame->Route();
    targets.push_back(&Commands());
    targets.push_back(&m_appCommands);
    return targets;
}

CChildFrame *CMainFrame::ActiveChildFrame() const
{
    return qobject_cast<CChildFrame *>(m_mdi->activeSubWindow());
}

std::vector<CVexRoamDoc *> CMainFrame::Documents() const
{
    std::vector<CVexRoamDoc *> documents;
    for (QMdiSubWindow *window : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *frame = qobject_cast<CChildFrame *>(window))
            documents.push_back(frame->GetDocument());
    }
    return documents;
}

CChildFrame *CMainFrame::createFrame(CVexRoamDoc *&document)
{
    auto *frame = new CChildFrame(std::make_unique<CVexRoamDoc>(m_nextDocumentId()));
    frame->setWindowIcon(windowIcon());
    document = frame->GetDocument();
    m_mdi->addSubWindow(frame);
    connect(frame, &CChildFrame::commandStatesChanged, m_actions, &BrowserActions::RequestUpdate);
    connect(frame, &QWidget::windowTitleChanged, this, &CMainFrame::updateCaption);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::updateCaption);
    return frame;
}

QString CMainFrame::caption() const
{
    QString text = QString::fromStdString(VexRoamTitle());
    const QMdiSubWindow *active = m_mdi->activeSubWindow();
    if (active != nullptr && active->isMaximized())
        text += QStringLiteral(" - [") + active->windowTitle() + QLatin1Char(']');
    return text;
}

void CMainFrame::updateCaption()
{
    const QMdiSubWindow *active = m_mdi->activeSubWindow();
    if (active == nullptr || !active->isMaximized()) {
        // A maximised window that is no longer the active one leaves its restore and close
        // buttons in the menu bar, and while they are there it writes its own title into the
        // caption. They would act on a window the user is not working in: take them out; the
        // window puts them back when it is active again.
        for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
            if (QWidget *controls = menuBar()->cornerWidget(corner)) {
                controls->hide();
                menuBar()->setCornerWidget(nullptr, corner);
            }
        }
    }
    const QString text = caption();
    if (windowTitle() != text)
        setWindowTitle(text);
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    awaitFrame();
}

void CMainFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Back from maximised or minimised, the window gets the size it had before, which the
    // frame may no longer leave room for.
    if (event->type() == QEvent::WindowStateChange && isVisible())
        awaitFrame();
}

void CMainFrame::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    fitFrame();
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitFrame();
}

void CMainFrame::awaitFrame()
{
    m_frameAwaited = true;
    m_frameWait.start();
    // A window manager may change only the frame (its title bar comes back when the window
    // leaves the maximised state), which the window hears nothing of: it looks again now and
    // then meanwhile.
    m_frameCheck->start();
    fitFrame();
}

void CMainFrame::fitFrame()
{
    if (!m_frameAwaited || !isVisible())
        return;
    // A window manager reports its frame soon after it shows the window; a move or a resize
    // after that is the user's own and is left alone.
    if (m_frameWait.hasExpired(kFrameWaitMs)) {
        m_frameAwaited = false;
        m_frameCheck->stop();
        return;
    }
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QScreen *shown = screen();
    if (shown == nullptr)
        return;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QRect available = shown->availableGeometry();
    // Until the window manager has put its frame around the window, the frame is the window;
    // and back from maximised, the window first still has its maximised size.
    if (frame == inner || available.contains(frame))
        return;
    m_frameAwaited = false;
    m_frameCheck->stop();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    setGeometry(available.marginsRemoved(margins));
}

void CMainFrame::activateFrame(CChildFrame *frame)
{
    if (m_bFirstFrame) {
        m_bFirstFrame = false;
        frame->showMaximized();
    } else {
        frame->show();
    }
    m_mdi->setActiveSubWindow(frame);
    m_actions->UpdateAll();
}

CVexRoamDoc *CMainFrame::OnFileNew()
{
    CVexRoamDoc *document = nullptr;
    CChildFrame *frame = createFrame(document);
    document->SetTitle(kDocumentName + std::to_string(++m_untitledCount));
    if (!document->OnNewDocument()) {
        delete frame;
        return nullptr;
    }
    activateFrame(frame);
    return document;
}

CVexRoamDoc *CMainFrame::OpenDocumentFile(const std::string &path)
{
    for (QMdiSubWindow *window : m_mdi->subWindowList()) {
        auto *open = qobject_cast<CChildFrame *>(window);
        if (open != nullptr && open->GetDocument()->GetPathName() == path) {
            m_mdi->setActiveSubWindow(open);
            return open->GetDocument();
        }
    }
    CVexRoamDoc *document = nullptr;
    CChildFrame *frame = createFrame(document);
    if (!document->OnOpenDocument(path)) {
        delete frame;
        return nullptr;
    }
    // As the views' first update after loading: "My Instruments" connects the template's
    // instruments. That may ask the user (the connection chooser), so it runs after the caller
    // has its answer: a second start handing its template over, or an automation client, is
    // never kept waiting for a dialog.
    if (document->GetTreeView()) {
        BrowserHub *hub = &document->Hub();
        QMetaObject::invokeMethod(hub, [hub] { hub->ReconnectStoredConnections(); }, Qt::QueuedConnection);
    }
    activateFrame(frame);
    return document;
}

void CMainFrame::onFileOpen()
{
    std::string path = ChooseTemplateFile(this, TemplateDialog::Open, std::string());
    if (!path.empty())
        OpenDocumentFile(path);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    m_mdi->closeAllSubWindows();
    event->accept();
}

} // namespace app
