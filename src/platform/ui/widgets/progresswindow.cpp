/*
 * Builds the dialog lazily from inside step(), so an operation whose steps all come before the
 * delay never makes a window. No thread or timer is involved: repaints and clicks on Cancel are
 * handled when step() runs the event loop. Once a cancel has been seen, further steps return false
 * at once.
 */
#include "progresswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace ui {

namespace {

constexpr int kShowAfterMs = 500;
constexpr int kEventsEveryMs = 50;

class ProgressWindow : public OperationProgress {
public:
    explicit ProgressWindow(std::string title) : m_title(std::move(title))
    {
        m_started.start();
        m_lastEvents.start();
    }

    bool step(const std::string &item) override
    {
        if (m_cancelled)
            return false;
        // Widgets need a QApplication; with a plain QCoreApplication or none the operation just
        // runs on, uncancelled.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
            return true;
        if (!m_dialog && m_started.elapsed() >= kShowAfterMs) {
            m_dialog = std::make_unique<QProgressDialog>(QApplication::activeWindow());
            m_dialog->setWindowTitle(QString::fromStdString(m_title));
            m_dialog->setWindowModality(Qt::ApplicationModal);
            // An empty range makes the bar run without a known total.
            m_dialog->setRange(0, 0);
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->setMinimumWidth(420);
            m_dialog->show();
        }
        if (!m_dialog)
            return true;
        m_dialog->setLabelText(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
        // Limits event processing so that many quick steps are not slowed by it.
        if (m_lastEvents.elapsed() >= kEventsEveryMs) {
            m_lastEvents.restart();
            QCoreApplication::processEvents();
        }
        // Read after the events, since a click is delivered there.
        m_cancelled = m_dialog->wasCanceled();
        return !m_cancelled;
    }

private:
    std::string m_title;
    QElapsedTimer m_started;
    QElapsedTimer m_lastEvents;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelled = false;
};

} // namespace

std::unique_ptr<OperationProgress> ProgressWindowDisplay::begin(const std::string &title)
{
    return std::make_unique<ProgressWindow>(title);
}

} // namespace ui
