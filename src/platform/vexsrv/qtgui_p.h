#pragma once

// The user-interface component shown with Qt: the connection chooser and the setup editor over
// the world folder. GUI thread only.

#include "platform/vexsrv/vexsrv.h"

#include <string>

namespace vexsrv {

class QtVexSrvGUI : public IVexSrvGUI {
public:
    explicit QtVexSrvGUI(std::string world) : m_world(std::move(world)) {}

    bool EditSetup(const std::string &options, bool &cancel) override;
    bool SelectConnection(const std::string &request, const std::string &models, const std::string &spare,
                          bool &cancel, std::string &chosen) override;
    bool SetCurrentSetup(const std::string &setup) override;
    bool GetSetup(std::string &setup) override;
    bool SetInstrumentData(const std::string &text) override;
    bool SetSetupTemplate(const std::string &text) override;

private:
    std::string m_world;
    std::string m_setup;
    std::string m_instrumentData;
    std::string m_template;
};

} // namespace vexsrv
