#include "browser/commands/commandprogress.h"

#include "instrument/instrumenthost.h"

#include <QCoreApplication>
#include <QEventLoop>

using common::App;
using instrument::CurrentInstrumentHost;

namespace browser {

CommandProgress::CommandProgress(size_t count)
    : m_progress(App().ShowsBusyWindows() ? CurrentInstrumentHost().Progress() : nullptr), m_count(count)
{
    if (m_progress) {
        m_progress->SetBlocking(true);
        m_run = m_progress->BeginRun();
        m_busy.emplace(std::make_unique<ui::HeadlessBusyDisplay>());
    }
}

CommandProgress::~CommandProgress()
{
    // The command has ended: a Stop chosen from now on has nothing to stop, and the window
    // counts down to hiding before its last events run.
    m_run.reset();
    if (m_progress)
        m_progress->Show("", 0.0f, 0.0f, true);
    KeepAlive();
    if (m_progress)
        m_progress->SetBlocking(false);
}

void CommandProgress::KeepAlive()
{
    // Input waits while no window is up to take it (it is carried out after the command); with
    // the modal window it can only reach Cancel.
    QCoreApplication::processEvents(m_windowShown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

bool CommandProgress::Next(size_t index, const std::string &text)
{
    KeepAlive();
    if (m_run && m_run->IsStopped())
        m_cancelled = true;
    if (m_cancelled)
        return false;
    if (m_progress) {
        const float weight = m_count ? 1.0f / static_cast<float>(m_count) : 1.0f;
        m_progress->Show(text, weight * static_cast<float>(index), weight, true);
        m_progress->SetSubText("File " + std::to_string(index + 1) + " of " + std::to_string(m_count));
        m_windowShown = true;
    }
    KeepAlive();
    return true;
}

} // namespace browser
