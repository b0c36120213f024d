#pragma once

// Message boxes behind one door, so the conversion core runs with or without a screen.
//
// @code
//   ui::Answer a = ui::prompter().show({"Delete files permanently ?", "VexHaul",
//                                       ui::Icon::Question, ui::Buttons::YesNo});
//   if (a == ui::Answer::Yes) ...
// @endcode
//
// Three prompters: GuiPrompter (QMessageBox, on top and in front), HeadlessPrompter (the
// default: logs to stderr, records, never blocks and answers questions with the safe, negative
// answer) and ScriptedPrompter (tests: answers from a queue, records every message).
// The numeric values of Buttons, Icon and Answer are the classic message-box codes, so code
// that stores or compares them keeps working.

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class Buttons { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Icon { None = 0, Error = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct Message {
    std::string text;
    std::string title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    /// Shows @p message and returns the user's answer.
    virtual Answer show(const Message &message) = 0;
};

/// The safe answer to a box nobody can see: the negative or cancelling button.
Answer safeAnswer(Buttons buttons);

class HeadlessPrompter : public Prompter {
public:
    Answer show(const Message &message) override;
    const std::vector<Message> &shown() const { return m_shown; }

private:
    std::vector<Message> m_shown;
};

class ScriptedPrompter : public Prompter {
public:
    /// Queues the answer to the next box; with the queue empty a box gets safeAnswer().
    void push(Answer answer) { m_answers.push_back(answer); }
    Answer show(const Message &message) override;
    const std::vector<Message> &shown() const { return m_shown; }
    /// Texts of all boxes shown so far.
    std::vector<std::string> texts() const;

private:
    std::deque<Answer> m_answers;
    std::vector<Message> m_shown;
};

/// QMessageBox, modal, on top and in front. Needs a QApplication.
class GuiPrompter : public Prompter {
public:
    Answer show(const Message &message) override;
};

/// The process-wide prompter (a HeadlessPrompter until one is installed).
Prompter &prompter();
/// Installs @p p as the process-wide prompter; returns the previous one.
std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p);

} // namespace ui
