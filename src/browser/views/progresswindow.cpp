#include "progresswindow.h"

#include "browser/views/dlgstoptransfer.h"
#include "common/stringtable.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using common::LoadStringId;

namespace browser {

namespace {

/// The activity indicator's characters, in turn.
constexpr std::array<const char *, 8> kIndicator = {"\\", "|", "/", "-", "\\", "|", "/", "-"};
/// Updates without a change of position before the indicator turns.
constexpr int kStallUpdates = 100;
/// Ticks between the reported end and hiding the window (half a second).
constexpr int kFinishTicks = 5;

QLabel *sunkenLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextFormat(Qt::PlainText); // file names and instrument texts, never markup
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumHeight(24);
    return label;
}

QProgressBar *smoothBar(QWidget *parent, const char *name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromUtf8(name));
    bar->setRange(0, CProgressWindow::kRange);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

} // namespace

CProgressWindow::CProgressWindow(bool ownTimer, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("progressWindow"));
    setWindowTitle(QStringLiteral("Processing ..."));
    setModal(false);

    m_indicator = new QLabel(this);
    m_indicator->setObjectName(QStringLiteral("indicator"));
    m_indicator->setFixedWidth(12);
    m_mainText = sunkenLabel(this, "mainText");
    m_mainText->setAlignment(Qt::AlignCenter);
    m_subText = sunkenLabel(this, "subText");
    m_itemBar = smoothBar(this, "itemBar");
    m_entireBar = smoothBar(this, "entireBar");
    auto *entireLabel = new QLabel(QStringLiteral("Entire progress"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &CProgressWindow::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 12);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(m_indicator);
    layout->addLayout(top);
    layout->addWidget(m_mainText);
    layout->addSpacing(8);
    layout->addWidget(m_subText);
    layout->addSpacing(8);
    layout->addWidget(m_itemBar);
    layout->addWidget(entireLabel);
    layout->addWidget(m_entireBar);
    layout->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);
    // The entire bar and its label are kept up to date but never shown.
    entireLabel->hide();
    m_entireBar->hide();
    m_subText->hide();
    resize(486, 245);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    if (ownTimer) {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &CProgressWindow::Tick);
        timer->start(kTickMs);
    }
}

CProgressWindow::~CProgressWindow() = default;

void CProgressWindow::SetText(const std::string &text)
{
    m_mainText->setText(QString::fromStdString(text));
    m_indicator->clear();
}

void CProgressWindow::SetSubText(const std::string &text)
{
    m_subText->setText(QString::fromStdString(text));
    m_subText->setVisible(!text.empty());
    m_indicator->clear();
}

void CProgressWindow::setItemBar(int pos)
{
    m_itemBar->setValue(pos);
}

void CProgressWindow::SetPos(float fraction)
{
    int item = static_cast<int>(fraction * static_cast<float>(kRange));
    if (item < 0)
        item = 0;
    if (item != m_lastItemPos) {
        setItemBar(item);
        m_lastItemPos = item;
        m_indicator->clear();
        m_unchangedUpdates = 0;
    } else if (++m_unchangedUpdates > kStallUpdates) {
        m_indicator->setText(QString::fromUtf8(kIndicator[m_unchangedUpdates % kIndicator.size()]));
    }
    int entire = static_cast<int>((fraction * m_weight + m_offset) * static_cast<float>(kRange));
    if (entire < 0)
        entire = 0;
    if (entire != m_lastEntirePos) {
        m_entireBar->setValue(entire);
        m_lastEntirePos = entire;
    }
}

void CProgressWindow::ShowProgress(const std::string &text, float offset, float weight, bool showCancel)
{
    if (offset >= 0.0f || weight >= 0.0f) {
        m_autoTicks = 0;
        m_autoScale = 0;
        m_weight = weight;
        m_offset = offset;
        m_unchangedUpdates = 0;
        show();
        SetPos(0.0f);
    }
    if (!text.empty()) {
        SetText(text);
        m_finished = false;
        if (!m_shown) {
            // A Stop answered in an earlier operation does not stop this one.
            m_cancel->setEnabled(true);
            QWidget *active = QApplication::activeWindow();
            m_returnTo = active != this ? active : nullptr;
            show();
            raise();
            activateWindow();
            m_shown = true;
        }
        m_cancel->setVisible(showCancel);
    } else if (!m_finished) {
        m_finishTicks = 0;
        m_finished = true;
    }
}

void CProgressWindow::SetAutoSpeed(int speed)
{
    m_autoTicks = 0;
    m_autoScale = 10 * speed;
}

void CProgressWindow::StepIt()
{
    int next = m_itemBar->value() + 1;
    setItemBar(next > kRange ? 0 : next);
}

void CProgressWindow::BeginBlocking()
{
    ++m_blockers;
    if (!isVisible()) {
        applyModality();
    } else if (windowModality() == Qt::NonModal) {
        hide();
        m_shown = false;
    }
}

void CProgressWindow::EndBlocking()
{
    if (m_blockers > 0)
        --m_blockers;
    if (!isVisible()) {
        applyModality();
        handBackHeldInput();
    }
}

void CProgressWindow::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        applyModality();
        if (windowModality() != Qt::NonModal)
            takeHeldInput();
    }
    QDialog::setVisible(visible);
    if (!visible) {
        applyModality();
        handBackHeldInput();
    }
}

void CProgressWindow::takeHeldInput()
{
    if (m_takingInput || QCoreApplication::instance() == nullptr)
        return;
    // Until now the operation kept the input waiting; delivered with the modal window up, it
    // would reach a blocked window and be dropped.
    m_takingInput = true;
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(this);
    m_takingInput = false;
}

void CProgressWindow::handBackHeldInput()
{
    if (m_blockers > 0 || isVisible() || m_heldInput.empty())
        return;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
    held.swap(m_heldInput);
    // Posted: they are carried out when the event loop runs next, after the operation.
    for (auto &[window, input] : held) {
        if (window)
            QCoreApplication::postEvent(window, input.release());
    }
}

bool CProgressWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_takingInput)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A key is kept for later, not taken as a command's shortcut now.
        event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        // Input reaches a window first: it is kept there, with that window.
        if (!watched->isWindowType())
            return false;
        m_heldInput.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    default:
        return false;
    }
}

std::shared_ptr<instrument::ProgressRun> CProgressWindow::BeginRun()
{
    std::erase_if(m_runs, [](const std::weak_ptr<instrument::ProgressRun> &run) { return run.expired(); });
    const bool stopped =
        std::any_of(m_runs.begin(), m_runs.end(), [](const std::weak_ptr<instrument::ProgressRun> &run) {
            const std::shared_ptr<instrument::ProgressRun> held = run.lock();
            return held && held->IsStopped();
        });
    auto run = std::make_shared<instrument::ProgressRun>();
    if (stopped)
        run->Stop(); // begun inside an operation the user has already stopped
    else
        m_cancel->setEnabled(true); // a Stop of an operation that has ended stops nothing new
    m_runs.push_back(run);
    return run;
}

bool CProgressWindow::IsRunUnderWay() const
{
    return std::any_of(m_runs.begin(), m_runs.end(),
                       [](const std::weak_ptr<instrument::ProgressRun> &run) { return !run.expired(); });
}

void CProgressWindow::applyModality()
{
    if (isVisible())
        return;
    const Qt::WindowModality wanted = m_blockers > 0 ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != wanted)
        setWindowModality(wanted);
}

void CProgressWindow::Tick()
{
    if (m_stopQuestionOpen)
        return;
    if (m_finished && ++m_finishTicks == kFinishTicks)
        finishNow();
    if (m_autoScale != 0) {
        ++m_autoTicks;
        const double s = m_autoScale;
        SetPos(static_cast<float>(1.0 - s / (s + 2.0 * m_autoTicks)));
    }
}

void CProgressWindow::finishNow()
{
    m_mainText->clear();
    hide();
    m_shown = false;
    m_finished = false;
    // The window that was active before this one showed takes the keys again.
    if (m_returnTo && m_returnTo->isVisible() && QApplication::activeWindow() == nullptr)
        m_returnTo->activateWindow();
    m_returnTo = nullptr;
}

void CProgressWindow::reject()
{
    if (m_stopQuestionOpen)
        return;
    if (!IsRunUnderWay()) {
        // Nothing under way listens to a Stop: an operation that has ended (the answer would
        // only be taken for the next one), or one that cannot be stopped (a connection being
        // made, a request before its wait). Nothing is asked; a window counting down goes at
        // once.
        if (m_finished)
            finishNow();
        return;
    }
    m_stopQuestionOpen = true;
    CDlgStopTransfer question;
    if (question.exec() == QDialog::Accepted) {
        // The operation may have ended while the question was open: then nothing was stopped,
        // and the window says nothing of it.
        bool stopped = false;
        for (const std::weak_ptr<instrument::ProgressRun> &run : m_runs) {
            if (const std::shared_ptr<instrument::ProgressRun> held = run.lock()) {
                held->Stop();
                stopped = true;
            }
        }
        if (stopped) {
            m_cancel->setEnabled(false);
            std::string canceled;
            LoadStringId(IDS_CANCELED, canceled);
            SetText(canceled);
        } else if (m_finished) {
            finishNow();
        }
    } else {
        m_cancel->setEnabled(true);
    }
    update();
    m_stopQuestionOpen = false;
}

int CProgressWindow::ItemPos() const
{
    return m_itemBar->value();
}

int CProgressWindow::EntirePos() const
{
    return m_entireBar->value();
}

std::string CProgressWindow::MainText() const
{
    return m_mainText->text().toStdString();
}

std::string CProgressWindow::SubText() const
{
    return m_subText->text().toStdString();
}

std::string CProgressWindow::Indicator() const
{
    return m_indicator->text().toStdString();
}

bool CProgressWindow::IsCancelEnabled() const
{
    return m_cancel->isEnabled();
}

bool CProgressWindow::IsCancelShown() const
{
    return !m_cancel->isHidden();
}

bool CProgressWindow::IsSubTextShown() const
{
    return !m_subText->isHidden();
}

} // namespace browser
