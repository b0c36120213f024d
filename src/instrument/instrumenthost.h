#pragma once

// What the instrument side of the browser needs of the running application: the connection
// chooser of the instrument server's user-interface component, the client name, the progress
// window, the transfer folder and the download settings. The application installs its own host
// at start-up; until then (and in tests that install none) a headless host serves: no chooser
// (a connect attempt ends as if cancelled), no progress window, the transfer folder of the
// application services (App()).
//
// @code
//   InstrumentHost &host = CurrentInstrumentHost();
//   if (InstrumentProgress *progress = host.Progress())
//       progress->Show("Initializing instrument connection", 0.1f, 0.1f, false);
// @endcode

#include <memory>
#include <string>

namespace vexsrv {
class IVexSrvGUI;
}

namespace instrument {

/// One operation that the progress window's Cancel may stop (a command working through files, a
/// wait for an instrument) and whether the user chose "Stop" for it. The operation makes its run
/// when it begins (InstrumentProgress::BeginRun), holds it while it works and drops it when it
/// ends; the window keeps no more than a weak reference and marks only the runs still held. So
/// a Stop never reaches beyond the operation it was chosen in, and once every run has ended
/// there is nothing to stop.
class ProgressRun {
public:
    /// Whether the user chose "Stop" while this run was under way.
    bool IsStopped() const { return m_stopped; }
    /// The user chose "Stop".
    void Stop() { m_stopped = true; }

private:
    bool m_stopped = false;
};

/// The application's progress window ("Processing ..."), as the connect flow and the download
/// drive it.
class InstrumentProgress {
public:
    virtual ~InstrumentProgress() = default;
    /// Shows @p text; an empty text reports the end of the operation.
    virtual void Show(const std::string &text, float offset, float weight, bool showCancel) = 0;
    virtual void SetSubText(const std::string &text) = 0;
    /// Lets the bar advance by itself (0 stops it).
    virtual void SetAutoSpeed(int speed) = 0;
    /// Steps the bar once.
    virtual void StepIt() = 0;
    /// Begins an operation that Cancel may stop; the caller holds the run until the operation
    /// ends and reads its Stop there. Here: a run that nobody stops.
    virtual std::shared_ptr<ProgressRun> BeginRun() { return std::make_shared<ProgressRun>(); }
    /// true: a blocking operation begins, during which the window shows modal so that input
    /// reaches nothing else; false: it ends. Calls pair up and nest; the window turns modeless
    /// only once it has hidden after the last one.
    virtual void SetBlocking(bool blocking) { (void)blocking; }
};

class InstrumentHost {
public:
    virtual ~InstrumentHost() = default;

    /// The user-interface component whose SelectConnection offers the connections; none here.
    virtual vexsrv::IVexSrvGUI *ConnectionChooser() { return nullptr; }
    /// Whether someone can answer the chooser: false in a hidden automation server and without
    /// a display, where stored connections are connected as they stand.
    virtual bool CanAskUser() { return true; }
    /// The client name of the connection descriptor ("vexhaul" unless automation set another).
    virtual std::string ClientName() { return "vexhaul"; }
    /// The progress window; none here.
    virtual InstrumentProgress *Progress() { return nullptr; }
    /// The folder downloads go to, created when missing: here the application services'
    /// transfer folder.
    virtual std::string TransferFolder();
    /// Downloads replace local copies ("overwrite"; setting OptionCache).
    virtual bool OptionCache() { return true; }
    /// Downloads include wave files (setting TRANSFER575WAV).
    virtual bool Transfer575Wav() { return true; }
};

/// The installed host, or the headless one.
InstrumentHost &CurrentInstrumentHost();
/// Installs @p host (not owned); nullptr restores the headless host.
void SetInstrumentHost(InstrumentHost *host);

} // namespace instrument
