/*
 * Drives one progress window, built on first demand and destroyed by Close; a later Show,
 * SetSubText or SetAutoSpeed builds a fresh one.
 */
#include "progresshandler.h"

#include "browser/views/progresswindow.h"
#include "common/stringtable.h"

using common::LoadStringId;

namespace browser {

CProgressHandler::CProgressHandler() : CProgressHandler(ProgressTicks::Timer) {}

CProgressHandler::CProgressHandler(ProgressTicks ticks) : m_ticks(ticks) {}

CProgressHandler::~CProgressHandler()
{
    Close();
}

void CProgressHandler::EnsureWindow(unsigned titleId)
{
    // The title is set only at creation, so a titled window needs its id passed here before Show,
    // SetSubText or SetAutoSpeed creates one with id 0.
    if (m_window)
        return;
    m_window = std::make_unique<CProgressWindow>(m_ticks == ProgressTicks::Timer);
    m_window->hide();
    std::string title;
    if (titleId != 0 && LoadStringId(titleId, title))
        m_window->setWindowTitle(QString::fromStdString(title));
}

int CProgressHandler::Show(const std::string &text, float offset, float weight, bool showCancel)
{
    EnsureWindow(0);
    m_window->show();
    m_text = text;
    m_offset = offset;
    m_weight = weight;
    m_showCancel = showCancel;
    m_window->ShowProgress(text, offset, weight, showCancel);
    StepIt();
    return 0;
}

int CProgressHandler::SetSubText(const std::string &text)
{
    EnsureWindow(0);
    m_window->show();
    m_subText = text;
    m_window->SetSubText(text);
    return 0;
}

int CProgressHandler::SetAutoSpeed(int speed)
{
    EnsureWindow(0);
    m_window->show();
    m_autoSpeed = speed;
    m_window->SetAutoSpeed(speed);
    return 0;
}

int CProgressHandler::StepIt()
{
    // A step creates no window: before the first one or after Close it does nothing and still
    // returns 0.
    if (m_window)
        m_window->StepIt();
    return 0;
}

void CProgressHandler::Close()
{
    // Resetting an empty pointer is harmless, so the destructor may repeat an earlier Close.
    m_window.reset();
}

} // namespace browser
