/*
 * Both calls record the question first, so it is kept even when no answer is queued, then take the
 * oldest answer from their own queue; the still-asked callback is ignored.
 */
#include "choiceprompter.h"

namespace tyrserver {

int ScriptedChoicePrompter::Select(const std::vector<std::string> &options, const StillAsked &)
{
    m_Asked.push_back(options);
    if (m_Choices.empty())
        return kNobodyToAsk;
    int index = m_Choices.front();
    m_Choices.pop_front();
    return index;
}

bool ScriptedChoicePrompter::Confirm(const std::string &question, const StillAsked &)
{
    m_Asked.push_back({question});
    if (m_Confirms.empty())
        return false;
    bool ok = m_Confirms.front();
    m_Confirms.pop_front();
    return ok;
}

} // namespace tyrserver
