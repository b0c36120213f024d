#include "choiceprompter.h"

#include "choicedialogs.h"

namespace tyr {

int DialogChoicePrompter::Select(const std::vector<std::string> &options)
{
    CSelectDlg dialog(options, m_Parent);
    return dialog.DoModal() == QDialog::Accepted ? dialog.m_SelectedIndex : -1;
}

bool DialogChoicePrompter::Confirm(const std::string &question)
{
    CPromptDlg dialog(question, m_Parent);
    return dialog.DoModal() == QDialog::Accepted;
}

int ScriptedChoicePrompter::Select(const std::vector<std::string> &options)
{
    m_Asked.push_back(options);
    if (m_Choices.empty())
        return -1;
    int index = m_Choices.front();
    m_Choices.pop_front();
    return index;
}

bool ScriptedChoicePrompter::Confirm(const std::string &question)
{
    m_Asked.push_back({question});
    if (m_Confirms.empty())
        return false;
    bool ok = m_Confirms.front();
    m_Confirms.pop_front();
    return ok;
}

} // namespace tyr
