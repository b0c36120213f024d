/*
 * Stands in for the dialogs by replaying queued answers in the order they were pushed and logging
 * each interface call with its arguments. Calls are logged before the failure switch is looked at,
 * so failing ones show up too. The setup is shared: an accepted edit replaces what SetCurrentSetup
 * stored, and GetSetup returns it.
 */
#include "platform/vexsrv/vexsrv.h"

namespace vexsrv {

void ScriptedVexSrvGUI::pushEdit(bool cancel, std::string setup)
{
    m_edits.push_back(Edit{cancel, std::move(setup)});
}

bool ScriptedVexSrvGUI::EditSetup(const std::string &options, bool &cancel)
{
    m_calls.push_back("EditSetup(" + options + ")");
    // A failing call takes no answer from the queue and leaves cancel as the caller set it.
    if (m_failing)
        return false;
    // With no answer left, the call succeeds as if the user had cancelled.
    cancel = true;
    if (m_edits.empty())
        return true;
    const Edit edit = m_edits.front();
    m_edits.pop_front();
    cancel = edit.cancel;
    if (!cancel)
        m_setup = edit.setup;
    return true;
}

bool ScriptedVexSrvGUI::SelectConnection(const std::string &request, const std::string &models,
                                         const std::string &spare, bool &cancel, std::string &chosen)
{
    m_calls.push_back("SelectConnection(" + request + "|" + models + "|" + spare + ")");
    if (m_failing)
        return false;
    cancel = true;
    if (m_choices.empty())
        return true;
    const Choice choice = m_choices.front();
    m_choices.pop_front();
    cancel = choice.cancel;
    if (!cancel)
        chosen = choice.chosen;
    return true;
}

bool ScriptedVexSrvGUI::SetCurrentSetup(const std::string &setup)
{
    m_calls.push_back("SetCurrentSetup(" + setup + ")");
    m_setup = setup;
    // The value is stored even when failure is reported.
    return !m_failing;
}

bool ScriptedVexSrvGUI::GetSetup(std::string &setup)
{
    m_calls.push_back("GetSetup()");
    setup = m_setup;
    return !m_failing;
}

bool ScriptedVexSrvGUI::SetInstrumentData(const std::string &text)
{
    m_calls.push_back("SetInstrumentData(" + text + ")");
    m_instrumentData = text;
    return !m_failing;
}

bool ScriptedVexSrvGUI::SetSetupTemplate(const std::string &text)
{
    m_calls.push_back("SetSetupTemplate(" + text + ")");
    m_template = text;
    return !m_failing;
}

} // namespace vexsrv
