#pragma once

// The two small dialogs of the transfer prompts (a list of choices and a question with a short
// text field), and the prompter that asks the engine's questions with them.
//
// @code
//   tyrserver::CSelectDlg select({"\"a.txt\" exists on both", "Skip", "Skip All", "Transfer",
//                                 "Transfer All"});
//   if (select.DoModal() == QDialog::Accepted)
//       int choice = select.m_SelectedIndex;    // 0 "Skip" ... 3 "Transfer All"
//
//   tyrserver::CPromptDlg prompt("Directory/file mismatch, continue ?");
//   bool goOn = prompt.DoModal() == QDialog::Accepted;
// @endcode
//
// Both stay on top of other windows: the transfer window that owns them is usually hidden.

#include "choiceprompter.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QTextEdit;

namespace tyrserver {

/// A caption and a list of choices; OK takes the selected one.
///
/// The caption names a file of the peer's, which may be long (a legal name of 255 bytes, or
/// far more from a hostile peer): it is shown whole in a read-only text that wraps anywhere
/// and scrolls, so the dialog always fits its screen with OK and Cancel on it; the window
/// title shows it cut short.
class CSelectDlg : public QDialog {
    Q_OBJECT
public:
    /// @param options element 0 is the caption, elements 1, 2, ... the choices in the order
    ///                shown; the first empty text ends them. The first choice starts selected.
    explicit CSelectDlg(const std::vector<std::string> &options, QWidget *parent = nullptr);

    /// Runs the dialog modally: QDialog::Accepted after OK with a choice selected, else
    /// QDialog::Rejected.
    int DoModal();
    QListWidget *List() const { return m_List; }
    /// Longest window title, in characters; a longer caption is cut there with "...".
    static constexpr int kMaxTitleLength = 120;
    /// Lines of the caption shown at most before it scrolls.
    static constexpr int kCaptionLines = 4;

    /// Index of the chosen choice after OK; -1 when nothing was selected.
    int m_SelectedIndex = -1;

    /// OK: keeps the list's selection, or counts as Cancel when there is none.
    void accept() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::string m_Caption;
    QTextEdit *m_Question;
    QListWidget *m_List;
};

/// A question with a one-line text field of at most 32 characters.
///
/// The question is shown whole above the field (it may be longer than the field allows).
class CPromptDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTextLength = 32;

    explicit CPromptDlg(const std::string &question, QWidget *parent = nullptr);

    /// Runs the dialog modally: QDialog::Accepted after OK, QDialog::Rejected after Cancel.
    int DoModal();
    QLineEdit *Edit() const { return m_Edit; }

    /// The field's text: given to the field when the dialog opens, read back at OK.
    std::string m_Text;

    void accept() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *m_Edit;
};

/// Asks through CSelectDlg and CPromptDlg, modal over @p parent; a dialog closes by itself once
/// its question is no longer asked.
class DialogChoicePrompter : public ChoicePrompter {
public:
    /// How often an open dialog checks whether it is still asked.
    static constexpr int kCheckMs = 50;

    explicit DialogChoicePrompter(QWidget *parent) : m_Parent(parent) {}
    int Select(const std::vector<std::string> &options, const StillAsked &stillAsked = {}) override;
    bool Confirm(const std::string &question, const StillAsked &stillAsked = {}) override;

private:
    QWidget *m_Parent;
};

} // namespace tyrserver
