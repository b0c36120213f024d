#include "choiceprompter.h"

#include "choicedialogs.h"

#include <QTimer>

namespace tyr {

namespace {

/// Runs @p dialog modally; it closes (rejected) as soon as @p stillAsked says no more.
/// @return the dialog's result, or -1 when it was withdrawn
int runWhileAsked(QDialog &dialog, const ChoicePrompter::StillAsked &stillAsked)
{
    if (stillAsked && !stillAsked())
        return -1;
    bool withdrawn = false;
    QTimer check;
    check.setInterval(DialogChoicePrompter::kCheckMs);
    QObject::connect(&check, &QTimer::timeout, &dialog, [&] {
        if (stillAsked && !stillAsked()) {
            withdrawn = true;
            dialog.reject();
        }
    });
    check.start();
    const int result = dialog.exec();
    return withdrawn ? -1 : result;
}

} // namespace

int DialogChoicePrompter::Select(const std::vector<std::string> &options, const StillAsked &stillAsked)
{
    CSelectDlg dialog(options, m_Parent);
    return runWhileAsked(dialog, stillAsked) == QDialog::Accepted ? dialog.m_SelectedIndex : -1;
}

bool DialogChoicePrompter::Confirm(const std::string &question, const StillAsked &stillAsked)
{
    CPromptDlg dialog(question, m_Parent);
    return runWhileAsked(dialog, stillAsked) == QDialog::Accepted;
}

int ScriptedChoicePrompter::Select(const std::vector<std::string> &options, const StillAsked &)
{
    m_Asked.push_back(options);
    if (m_Choices.empty())
        return -1;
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

} // namespace tyr
