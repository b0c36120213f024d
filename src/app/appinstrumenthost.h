#pragma once

// The running application as the instrument side of the browser sees it: its user-interface
// component of the instrument server, client name, progress handler and the download settings
// (the transfer folder comes from its AppServices side).
//
// @code
//   class CVexRoamApp ... {
//       AppInstrumentHost m_instrumentHost{*this};
//   };
//   instrument::SetInstrumentHost(&m_instrumentHost);   // in CVexRoamApp's constructor
// @endcode

#include "instrument/instrumenthost.h"

#include <memory>

namespace app {

class CVexRoamApp;

class AppInstrumentHost : public instrument::InstrumentHost {
public:
    explicit AppInstrumentHost(CVexRoamApp &app);
    ~AppInstrumentHost() override;

    vexsrv::IVexSrvGUI *ConnectionChooser() override;
    bool CanAskUser() override;
    std::string ClientName() override;
    instrument::InstrumentProgress *Progress() override;
    bool OptionCache() override;
    bool Transfer575Wav() override;

private:
    class ProgressAdaptor;

    CVexRoamApp &m_app;
    std::unique_ptr<ProgressAdaptor> m_progress;
};

} // namespace app
