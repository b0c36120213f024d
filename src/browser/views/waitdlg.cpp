/*
 * Puts a small non-modal window with a text line and a progress bar over an owner window for as
 * long as a wait object lives. The constructor disables the owner, builds the window and shows it;
 * close(), reached from the destructor, undoes this. The widget pointers double as the state: they
 * stay null when no window was created, and the other methods test them before acting. The bar
 * moves through setPosition, through StepIt, or through a timer that calls StepIt.
 * BusyWindowDisplay hands out such objects through the ui interface.
 */
#include "browser/views/waitdlg.h"

#include "common/appservices.h"
#include "common/stringtable.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using common::App;
using common::LoadStringId;

namespace browser {

namespace {

constexpr const char *kDefaultCaption = "Processing...";
constexpr int kTimerMilliseconds = 100;

// A plain QCoreApplication fails the cast just as a missing one does, and App() is then not asked.
bool haveGui()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr && App().ShowsBusyWindows();
}

/// The safe owner of the moment: the active window, else the first visible main window.
QWidget *defaultOwner()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(w) != nullptr && w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

CWaitDlg::CWaitDlg(QWidget *owner, int steps) : m_steps(steps)
{
    if (!haveGui())
        return;
    m_owner = owner != nullptr ? owner : defaultOwner();
    // An owner that is already disabled is left alone and not marked, so a second wait window over
    // the same owner does not enable it while the first is still up.
    if (m_owner && m_owner->isEnabled()) {
        m_owner->setEnabled(false);
        m_ownerDisabled = true;
    }

    // No parent: a child window of the disabled owner would be disabled with it.
    m_dialog = std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                                                      Qt::WindowStaysOnTopHint);
    m_dialog->setWindowTitle(kDefaultCaption);
    m_dialog->setModal(false);
    auto *layout = new QVBoxLayout(m_dialog.get());
    m_message = new QLabel(m_dialog.get());
    m_message->setTextFormat(Qt::PlainText); // may name files: never markup
    std::string pleaseWait;
    LoadStringId(IDS_PLEASE_WAIT, pleaseWait);
    m_message->setText(QString::fromStdString(pleaseWait));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_message->setMinimumHeight(28);
    m_progress = new QProgressBar(m_dialog.get());
    m_progress->setTextVisible(false);
    m_progress->setRange(0, m_steps * 10);
    m_progress->setValue(0);
    layout->addWidget(m_message);
    layout->addStretch(1);
    layout->addWidget(m_progress);
    m_dialog->setFixedSize(405, 101);

    m_timer = new QTimer(m_dialog.get());
    m_timer->setInterval(kTimerMilliseconds);
    // The dialog is the context object, so the connection ends with it and the lambda cannot reach
    // a destroyed wait object.
    QObject::connect(m_timer, &QTimer::timeout, m_dialog.get(), [this] { StepIt(); });

    // Centred over the owner, else over the screen.
    QRect area = m_owner ? m_owner->frameGeometry()
                         : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                             : QRect(0, 0, 800, 600));
    // With no owner and no screen the area is 800 x 600 and its centre (399, 299); less half of
    // 405 x 101, the window lands at (197, 249).
    m_dialog->move(area.center() - QPoint(m_dialog->width() / 2, m_dialog->height() / 2));
    m_dialog->show();
    m_dialog->raise();
    // Paints now, because the work that follows may keep the event loop from running.
    m_dialog->repaint();
}

CWaitDlg::~CWaitDlg()
{
    close();
}

void CWaitDlg::close()
{
    if (!m_dialog)
        return;
    m_timer->stop();
    m_dialog->hide();
    // Deletes the label, the bar and the timer too, as children of the dialog, so the raw pointers
    // have to be cleared right after.
    m_dialog.reset();
    m_message = nullptr;
    m_progress = nullptr;
    m_timer = nullptr;
    // The QPointer is null when the owner was destroyed during the wait.
    if (m_owner) {
        if (m_ownerDisabled)
            m_owner->setEnabled(true);
        m_owner->raise();
        m_owner->activateWindow();
    }
    m_owner = nullptr;
    m_ownerDisabled = false;
}

void CWaitDlg::SetMessage(const std::string &text)
{
    if (m_message == nullptr)
        return;
    m_message->setText(QString::fromStdString(text));
    m_message->repaint();
}

void CWaitDlg::StepIt()
{
    if (m_progress == nullptr)
        return;
    // With the default range of 0 to 100, a step from 99 shows 100 and the next one returns to 0.
    int next = m_progress->value() + 1;
    m_progress->setValue(next > m_progress->maximum() ? m_progress->minimum() : next);
}

bool CWaitDlg::isRunning() const
{
    return m_timer != nullptr && m_timer->isActive();
}

void CWaitDlg::setCaption(const std::string &caption)
{
    if (m_dialog)
        m_dialog->setWindowTitle(QString::fromStdString(caption));
}

void CWaitDlg::startRunning(int seconds)
{
    if (m_progress == nullptr || seconds <= 0)
        return;
    // For 3 seconds the range is 0 to 30, which 30 ticks of 100 ms fill; the ticks need a running
    // event loop.
    m_progress->setRange(0, seconds * 10);
    m_progress->setValue(0);
    m_timer->start();
}

CProgressWnd::CProgressWnd(const ui::BusyRequest &request, QWidget *owner) : CWaitDlg(owner)
{
    if (!request.caption.empty())
        setCaption(request.caption);
    if (request.seconds != 0)
        startRunning(request.seconds);
}

CProgressWnd::~CProgressWnd() = default;

void CProgressWnd::setPosition(int position)
{
    if (progressBar() != nullptr)
        progressBar()->setValue(position);
}

std::unique_ptr<ui::BusyIndication> BusyWindowDisplay::begin(const ui::BusyRequest &request)
{
    return std::make_unique<CProgressWnd>(request);
}

} // namespace browser
