/*
 * Answers the instrument side's questions from the running application's current state. Settings
 * are read from the application at each call, so a change there shows in the next answer. Progress
 * calls pass through ProgressAdaptor, which looks up the application's progress handler each time
 * and so copes with one that appears later or goes away. Progress hands out that adaptor only
 * while a handler exists and the program shows busy windows, and null otherwise.
 */
#include "appinstrumenthost.h"

#include "vexroamapp.h"

#include "browser/views/progresswindow.h"

#include <QGuiApplication>

using browser::CProgressWindow;

namespace app {

/// The application's progress handler behind the instrument side's progress door.
class AppInstrumentHost::ProgressAdaptor : public instrument::InstrumentProgress {
public:
    explicit ProgressAdaptor(CVexRoamApp &app) : m_app(app) {}

    void Show(const std::string &text, float offset, float weight, bool showCancel) override
    {
        if (m_app.m_pProgressHandler)
            m_app.m_pProgressHandler->Show(text, offset, weight, showCancel);
    }
    void SetSubText(const std::string &text) override
    {
        if (m_app.m_pProgressHandler)
            m_app.m_pProgressHandler->SetSubText(text);
    }
    void SetAutoSpeed(int speed) override
    {
        if (m_app.m_pProgressHandler)
            m_app.m_pProgressHandler->SetAutoSpeed(speed);
    }
    void StepIt() override
    {
        if (m_app.m_pProgressHandler)
            m_app.m_pProgressHandler->StepIt();
    }
    std::shared_ptr<instrument::ProgressRun> BeginRun() override
    {
        // With no handler there is no window to own the run, so the base class supplies it.
        if (!m_app.m_pProgressHandler)
            return instrument::InstrumentProgress::BeginRun();
        // EnsureWindow has to come before Window(), whose result is dereferenced at once.
        m_app.m_pProgressHandler->EnsureWindow(0);
        return m_app.m_pProgressHandler->Window()->BeginRun();
    }
    void SetBlocking(bool blocking) override
    {
        // Without a handler both the begin and the end of blocking are dropped, so the pair stays
        // balanced if the handler is absent throughout.
        if (!m_app.m_pProgressHandler)
            return;
        m_app.m_pProgressHandler->EnsureWindow(0);
        CProgressWindow *window = m_app.m_pProgressHandler->Window();
        if (blocking)
            window->BeginBlocking();
        else
            window->EndBlocking();
    }

private:
    // Held by reference, so the application must outlive this adaptor.
    CVexRoamApp &m_app;
};

AppInstrumentHost::AppInstrumentHost(CVexRoamApp &app)
    : m_app(app), m_progress(std::make_unique<ProgressAdaptor>(app))
{
}

AppInstrumentHost::~AppInstrumentHost() = default;

vexsrv::IVexSrvGUI *AppInstrumentHost::ConnectionChooser()
{
    return m_app.m_pGuiComponent.get();
}

bool AppInstrumentHost::CanAskUser()
{
    // A program started by the bus is seen only once a client shows its window, and never
    // without a display.
    const QString platform = QGuiApplication::platformName();
    const bool noDisplay = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    // On the offscreen platform a program started by the bus answers false even if
    // ShowsBusyWindows() is true, while one started otherwise still follows ShowsBusyWindows()
    // alone.
    return m_app.ShowsBusyWindows() && !(m_app.IsStartedByBus() && noDisplay);
}

std::string AppInstrumentHost::ClientName()
{
    return m_app.m_strClientName.empty() ? instrument::InstrumentHost::ClientName() : m_app.m_strClientName;
}

instrument::InstrumentProgress *AppInstrumentHost::Progress()
{
    // A program nobody sees (a hidden automation server) shows no progress window either.
    return m_app.m_pProgressHandler && m_app.ShowsBusyWindows() ? m_progress.get() : nullptr;
}

bool AppInstrumentHost::OptionCache()
{
    return m_app.m_bOptionCache;
}

bool AppInstrumentHost::Transfer575Wav()
{
    return m_app.m_bTransfer575Wav;
}

} // namespace app
