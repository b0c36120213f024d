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
// (docs/instrument-server.md) unless a test has installed its own factory.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
/// A new user-interface component; nullptr when none can be made.
std::unique_ptr<IVexSrvGUI> CreateVexSrvGUI();

/// Replaces the factory behind CreateVexServer (tests); an empty function restores the default.
void SetServerFactory(ServerFactory factory);
/// Replaces the factory behind CreateVexSrvGUI (tests); an empty function restores the default.
void SetGuiFactory(GuiFactory factory);

} // namespace vexsrv
