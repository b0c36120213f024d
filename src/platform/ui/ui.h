#pragma once

// Message boxes, busy indications and the progress of file operations behind one door each, so
// the layers below the window side run with or without a screen and never make a window
// themselves. Nothing here needs Qt: the windows that answer are the window side's
// (platform/ui/widgets/, linked only by the programs), installed by the program.
//
// @code
//   ui::Answer a = ui::prompter().show({"Delete files permanently ?", "VexHaul",
//                                       ui::Icon::Question, ui::Buttons::YesNo});
//   if (a == ui::Answer::Yes) ...
//
//   std::unique_ptr<ui::BusyIndication> busy = ui::busyDisplay().begin({"Converting files ..."});
//   busy->setMessage("m01.vbf");                      // shown until busy goes
//
//   std::unique_ptr<ui::OperationProgress> copy = ui::progressDisplay().begin("Copying files");
//   if (!copy->step("/data/m01.vbf")) ...              // the user pressed Cancel
// @endcode
//
// Three prompters: GuiPrompter (platform/ui/widgets/guiprompter.h: QMessageBox, on top and in
// front), HeadlessPrompter (the default: logs to stderr, records, never blocks and answers
// questions with the safe, negative answer) and ScriptedPrompter (tests: answers from a queue,
// records every message).
// The numeric values of Buttons, Icon and Answer are the classic message-box codes, so code
// that stores or compares them keeps working.

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class Buttons {
    Ok = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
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

/// The process-wide prompter (a HeadlessPrompter until one is installed).
Prompter &prompter();
/// Installs @p p as the process-wide prompter; returns the previous one.
std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p);

// Busy indications: an operation that runs a while (a conversion) says so through the
// process-wide busy display and shows nothing itself. The program installs a display that shows
// a busy window (the window side's); the default, HeadlessBusyDisplay, shows nothing. A command
// that shows its own busy indication for the whole of its work holds a ScopedBusyDisplay with a
// HeadlessBusyDisplay, so the operations inside it show no second one.

/// What an operation asks its busy indication to show.
struct BusyRequest {
    /// The caption; empty keeps the display's own ("Processing...").
    std::string caption;
    /// When not 0, the bar runs and fills in that many seconds, then starts again.
    int seconds = 0;
};

/// One busy indication, shown while it lives.
class BusyIndication {
public:
    virtual ~BusyIndication() = default;
    /// Replaces the line of text above the bar.
    virtual void setMessage(const std::string &text) = 0;
    /// Moves the bar to @p position (0 .. 100).
    virtual void setPosition(int position) = 0;
};

class BusyDisplay {
public:
    virtual ~BusyDisplay() = default;
    /// Starts a busy indication; it ends when the answer goes.
    virtual std::unique_ptr<BusyIndication> begin(const BusyRequest &request) = 0;
};

/// Shows nothing: the default display, and the one a command with its own busy indication holds.
class HeadlessBusyDisplay : public BusyDisplay {
public:
    std::unique_ptr<BusyIndication> begin(const BusyRequest &request) override;
};

/// Tests: shows nothing and records every request and message (it outlives the indications it
/// begins).
class RecordingBusyDisplay : public BusyDisplay {
public:
    std::unique_ptr<BusyIndication> begin(const BusyRequest &request) override;
    /// The captions of the indications begun so far.
    const std::vector<std::string> &captions() const { return m_captions; }
    /// The messages given to them, in order.
    const std::vector<std::string> &messages() const { return m_messages; }

private:
    std::vector<std::string> m_captions;
    std::vector<std::string> m_messages;
};

/// The process-wide busy display (a HeadlessBusyDisplay until one is installed).
BusyDisplay &busyDisplay();
/// Installs @p display as the process-wide busy display (none: a HeadlessBusyDisplay); returns
/// the previous one.
std::unique_ptr<BusyDisplay> setBusyDisplay(std::unique_ptr<BusyDisplay> display);

/// Installs a busy display for its lifetime and puts the previous one back when it goes.
class ScopedBusyDisplay {
public:
    explicit ScopedBusyDisplay(std::unique_ptr<BusyDisplay> display)
        : m_previous(setBusyDisplay(std::move(display)))
    {
    }
    ~ScopedBusyDisplay() { setBusyDisplay(std::move(m_previous)); }
    ScopedBusyDisplay(const ScopedBusyDisplay &) = delete;
    ScopedBusyDisplay &operator=(const ScopedBusyDisplay &) = delete;

private:
    std::unique_ptr<BusyDisplay> m_previous;
};

// The progress of a file operation the user sees (a copy from the browser): the operation
// reports each item it works on and stops when the user has cancelled. The program installs the
// window side's progress window; the default, HeadlessProgressDisplay, shows nothing and is never
// cancelled. A copy nobody sees (silent) asks for no progress at all.

/// The progress of one operation, shown while it lives.
class OperationProgress {
public:
    virtual ~OperationProgress() = default;
    /// Reports that @p item is being worked on; false once the user has cancelled.
    virtual bool step(const std::string &item) = 0;
};

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    /// Starts the progress of an operation titled @p title; it ends when the answer goes.
    virtual std::unique_ptr<OperationProgress> begin(const std::string &title) = 0;
};

/// Shows nothing and never cancels: the default display.
class HeadlessProgressDisplay : public ProgressDisplay {
public:
    std::unique_ptr<OperationProgress> begin(const std::string &title) override;
};

/// The process-wide progress display (a HeadlessProgressDisplay until one is installed).
ProgressDisplay &progressDisplay();
/// Installs @p display as the process-wide progress display (none: a HeadlessProgressDisplay);
/// returns the previous one.
std::unique_ptr<ProgressDisplay> setProgressDisplay(std::unique_ptr<ProgressDisplay> display);

} // namespace ui
