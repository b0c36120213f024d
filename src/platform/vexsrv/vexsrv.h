#pragma once

// The instrument server and its user-interface component.
//
// @code
//   std::unique_ptr<vexsrv::IVexServer> server = vexsrv::CreateVexServer();
//   std::string reply;
//   if (server && server->Command(reply, "SetConnection " + connection)) ...
// @endcode
//
// IVexServer answers the text-command protocol for one instrument; one instance per instrument,
// called only from that instrument's worker thread. IVexSrvGUI holds the connection chooser and
// the setup editor. Texts are 8-bit (UTF-8); list replies are list text.
//
// The factories make the simulated server over the instrument world folder
// (docs/instrument-server.md) and the window side's dialogs over it (platform/vexsrv/dialogs.h,
// a library of their own with Qt Widgets, installed by the application) unless a test has
// installed its own factory. This library needs no Qt. The world's
// instruments are folders with an "instrument.ini" manifest; the first use seeds a missing world
// with the demo instruments. Tests inject faults per instrument (SetFaults) and answer the
// dialogs with ScriptedVexSrvGUI.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexsrv {

class IVexServer {
public:
    virtual ~IVexServer() = default;

    /// Sends @p command and waits for its answer.
    ///
    /// @param reply   the server's answer text (set only when answered)
    /// @param command one command line of the protocol, e.g. "getfilelist {mem1}"
    /// @return true when the server answered (S_OK); false when the call itself failed, e.g.
    ///         a dropped connection
    virtual bool Command(std::string &reply, const std::string &command) = 0;

    /// The window that owns the server's own dialogs (0: none).
    virtual void SetOwnerWindow(std::uintptr_t window) = 0;
};

class IVexSrvGUI {
public:
    virtual ~IVexSrvGUI() = default;

    /// Shows the setup editor over the current setup.
    ///
    /// @param options editor options text
    /// @param cancel  set when the user cancelled
    /// @return true when the call succeeded (whatever the user chose)
    virtual bool EditSetup(const std::string &options, bool &cancel) = 0;

    /// Shows the connection chooser.
    ///
    /// @param request connection request text
    /// @param models  list text of the instrument models to offer ("" for all)
    /// @param spare   spare text, passed through
    /// @param cancel  set when the user cancelled
    /// @param chosen  the chosen connection text (set when not cancelled)
    /// @return true when the call succeeded
    virtual bool SelectConnection(const std::string &request, const std::string &models,
                                  const std::string &spare, bool &cancel, std::string &chosen) = 0;

    /// The setup the editor starts from.
    virtual bool SetCurrentSetup(const std::string &setup) = 0;
    /// The setup as the editor left it.
    virtual bool GetSetup(std::string &setup) = 0;
    /// The instrument's data text ("getinstrumentdata" reply) the editor needs.
    virtual bool SetInstrumentData(const std::string &text) = 0;
    /// The instrument's setup template ("getsetuptemplate" reply).
    virtual bool SetSetupTemplate(const std::string &text) = 0;
};

using ServerFactory = std::function<std::unique_ptr<IVexServer>()>;
using GuiFactory = std::function<std::unique_ptr<IVexSrvGUI>()>;

/// A new instrument server instance; nullptr when none can be made.
std::unique_ptr<IVexServer> CreateVexServer();
/// A new user-interface component; nullptr when none can be made (no window side installed,
/// or the Qt dialogs without a QApplication).
std::unique_ptr<IVexSrvGUI> CreateVexSrvGUI();

/// Replaces the factory behind CreateVexServer (tests); an empty function restores the default.
void SetServerFactory(ServerFactory factory);
/// Replaces the factory behind CreateVexSrvGUI (tests); an empty function restores the default.
void SetGuiFactory(GuiFactory factory);
/// Sets the default behind CreateVexSrvGUI: the window side's dialogs (MakeDialogGui,
/// platform/vexsrv/dialogs.h), which the application installs for its lifetime; an empty
/// function: none. Returns the previous default.
GuiFactory SetDefaultGuiFactory(GuiFactory factory);

// ---- The simulated instrument world -------------------------------------------------------

/// The world folder: $VEXHAUL_INSTRUMENTS when set, else $XDG_DATA_HOME/VexHaul/instruments
/// ($HOME/.local/share when XDG_DATA_HOME is unset). Creates nothing.
std::string WorldFolder();

/// One instrument of the world, as the connection chooser lists it.
struct WorldInstrument {
    std::string id;         ///< its folder name in the world
    std::string model;      ///< lower-case model name, e.g. "vex575"
    std::string port;       ///< connection suffix, e.g. "usb"
    std::string serial;     ///< serial number text
    std::string status;     ///< running status word, e.g. "Idle"
    std::string connection; ///< its connection text, the "getconnection" reply
    std::string error;      ///< why it cannot be connected (a bad manifest); empty when usable
};

/// The instruments of @p world in name order; seeds the demo world first when @p world does
/// not exist.
///
/// @param error set to a message when the world cannot be read (left empty otherwise)
std::vector<WorldInstrument> ListWorld(const std::string &world, std::string &error);

/// Faults the simulated server injects into the calls addressed to one world instrument. They
/// are shared by every server instance of the process, so a client that recreates its server
/// after a failed call meets the same plan.
struct FaultPlan {
    /// Command word the call faults apply to, compared without case; empty: every command.
    std::string command;
    /// The next failCount matching calls fail: Command returns false and gives no reply.
    int failCount = 0;
    /// After this many further matching calls the connection drops: the next matching call and
    /// every later call of that server instance fail until a new instance is connected with
    /// "SetConnection". -1: never.
    int dropAfter = -1;
    /// When not empty, matching calls answer this text instead of doing their work.
    std::string answer;
    /// Matching calls answer the empty text (a reply with nothing in it).
    bool answerEmpty = false;
    /// Matching calls answer only after this many milliseconds (or at ReleaseHeldReplies).
    int delayMs = 0;
    /// Matching calls wait until ReleaseHeldReplies: a reply as slow as a test needs.
    bool hold = false;
    /// Folder listings gain rows whose names no file system holds ("..", "../escape.vbf",
    /// "a/b.vbf", an empty name); every request naming them is refused.
    bool hostileNames = false;
    /// "getfile" stops with a write error once this many bytes of one request have been
    /// copied, in the middle of a file. -1: never.
    long long breakCopyAfterBytes = -1;
    /// That break is a full disk (ENOSPC) rather than a write error.
    bool breakAsDiskFull = false;
};

/// Installs @p plan for the instrument with folder name @p id (replacing its previous plan).
void SetFaults(const std::string &id, const FaultPlan &plan);
/// Lets every held or delayed reply of @p id go and stops holding further ones.
void ReleaseHeldReplies(const std::string &id);
/// Removes every plan and command log.
void ClearFaults();
/// Every command line that reached a server for instrument @p id, in order, failed calls
/// included ("SetConnection" counts for the instrument it names).
std::vector<std::string> CommandLog(const std::string &id);

/// A user-interface component that answers from a script and records every call (tests).
class ScriptedVexSrvGUI : public IVexSrvGUI {
public:
    /// One queued answer of SelectConnection.
    struct Choice {
        bool cancel = false;
        std::string chosen;
    };

    /// Queues the answer to the next SelectConnection; with none queued the chooser cancels.
    void pushChoice(Choice choice) { m_choices.push_back(std::move(choice)); }
    /// Queues the setup the next EditSetup leaves (a cancel when @p cancel).
    void pushEdit(bool cancel, std::string setup = {});
    /// Makes every call fail (the component reports an error).
    void setFailing(bool failing) { m_failing = failing; }

    bool EditSetup(const std::string &options, bool &cancel) override;
    bool SelectConnection(const std::string &request, const std::string &models, const std::string &spare,
                          bool &cancel, std::string &chosen) override;
    bool SetCurrentSetup(const std::string &setup) override;
    bool GetSetup(std::string &setup) override;
    bool SetInstrumentData(const std::string &text) override;
    bool SetSetupTemplate(const std::string &text) override;

    /// Every call in order, as "Name(argument|argument...)".
    const std::vector<std::string> &calls() const { return m_calls; }
    const std::string &instrumentData() const { return m_instrumentData; }
    const std::string &setupTemplate() const { return m_template; }

private:
    struct Edit {
        bool cancel;
        std::string setup;
    };
    std::deque<Choice> m_choices;
    std::deque<Edit> m_edits;
    std::vector<std::string> m_calls;
    std::string m_setup;
    std::string m_instrumentData;
    std::string m_template;
    bool m_failing = false;
};

} // namespace vexsrv
