#pragma once

// A user-interface component that forwards every call to a test's ScriptedVexSrvGUI, so code
// that makes (and releases) its own component through the factory can be scripted:
//
// @code
//   vexsrv::ScriptedVexSrvGUI gui;
//   vexsrv::SetGuiFactory([&] { return std::make_unique<vexsrvtest::ForwardingGui>(gui); });
// @endcode

#include "platform/vexsrv/vexsrv.h"

#include <functional>
#include <string>

namespace vexsrvtest {

class ForwardingGui : public vexsrv::IVexSrvGUI {
public:
    /// @param onEdit called when the editor opens, before @p to answers
    explicit ForwardingGui(vexsrv::ScriptedVexSrvGUI &to, std::function<void()> onEdit = {})
        : m_to(to), m_onEdit(std::move(onEdit))
    {
    }
    bool EditSetup(const std::string &options, bool &cancel) override
    {
        if (m_onEdit)
            m_onEdit();
        return m_to.EditSetup(options, cancel);
    }
    bool SelectConnection(const std::string &request, const std::string &models, const std::string &spare,
                          bool &cancel, std::string &chosen) override
    {
        return m_to.SelectConnection(request, models, spare, cancel, chosen);
    }
    bool SetCurrentSetup(const std::string &setup) override { return m_to.SetCurrentSetup(setup); }
    bool GetSetup(std::string &setup) override { return m_to.GetSetup(setup); }
    bool SetInstrumentData(const std::string &text) override { return m_to.SetInstrumentData(text); }
    bool SetSetupTemplate(const std::string &text) override { return m_to.SetSetupTemplate(text); }

private:
    vexsrv::ScriptedVexSrvGUI &m_to;
    std::function<void()> m_onEdit;
};

} // namespace vexsrvtest
