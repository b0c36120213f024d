/*
 * Routes message boxes, busy indications and progress reports to replaceable back ends, one of
 * each kind held for the whole process. Each starts as a headless implementation, and the set
 * functions swap in another and hand the previous one back. Message boxes take one more step:
 * prompter() returns a logging wrapper that forwards to the installed back end, whereas
 * busyDisplay() and progressDisplay() return the installed object itself.
 */
#include "ui.h"

#include "platform/log/log.h"

#include <cstdio>

namespace ui {

namespace {

std::unique_ptr<Prompter> &current()
{
    // Callers use this without a null check, which holds because setPrompter puts a headless
    // prompter in place of a null one.
    static std::unique_ptr<Prompter> p = std::make_unique<HeadlessPrompter>();
    return p;
}

/// One log line: line ends become spaces.
std::string OneLine(std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

const char *AnswerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return "OK";
    case Answer::Cancel:
        return "Cancel";
    case Answer::Abort:
        return "Abort";
    case Answer::Retry:
        return "Retry";
    case Answer::Ignore:
        return "Ignore";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    }
    return "?";
}

/// The door every box goes through: the box's text and the answer go to the process log, the
/// box itself to the installed prompter.
class LoggingPrompter : public Prompter {
public:
    Answer show(const Message &message) override
    {
        // Handed to the log before the box is shown, so the text is recorded even while show()
        // still waits for an answer.
        vexlog::Write("ui", "message box \"" + OneLine(message.text) + "\"");
        const Answer answer = current()->show(message);
        vexlog::Write("ui", std::string("answer ") + AnswerName(answer));
        return answer;
    }
};

} // namespace

Answer safeAnswer(Buttons buttons)
{
    // Picks the choice that refuses or stops, so YesNo gives No and AbortRetryIgnore gives Abort;
    // a box with just Ok has nothing to refuse.
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel:
        return Answer::Cancel;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    case Buttons::YesNo:
        return Answer::No;
    }
    return Answer::Cancel;
}

Answer HeadlessPrompter::show(const Message &message)
{
    m_shown.push_back(message);
    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
    return safeAnswer(message.buttons);
}

Answer ScriptedPrompter::show(const Message &message)
{
    m_shown.push_back(message);
    // Scripted answers are used in order, one per box, and are not checked against the box's
    // buttons; once they run out, a box gets its safe answer.
    if (m_answers.empty())
        return safeAnswer(message.buttons);
    Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::vector<std::string> ScriptedPrompter::texts() const
{
    std::vector<std::string> t;
    for (const auto &m : m_shown)
        t.push_back(m.text);
    return t;
}

// Every box's text and its answer also go to the process log.
Prompter &prompter()
{
    // The wrapper looks up the installed prompter at each show, so a reference kept from here
    // stays valid after setPrompter.
    static LoggingPrompter door;
    return door;
}

std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p)
{
    // The caller now owns the previous prompter and can restore it by passing it back; dropping
    // the result destroys it.
    std::unique_ptr<Prompter> old = std::move(current());
    current() = p ? std::move(p) : std::make_unique<HeadlessPrompter>();
    return old;
}

namespace {

std::unique_ptr<BusyDisplay> &currentBusyDisplay()
{
    static std::unique_ptr<BusyDisplay> display = std::make_unique<HeadlessBusyDisplay>();
    return display;
}

class NoBusyIndication : public BusyIndication {
public:
    void setMessage(const std::string &) override {}
    void setPosition(int) override {}
};

class RecordedBusyIndication : public BusyIndication {
public:
    explicit RecordedBusyIndication(std::vector<std::string> &messages) : m_messages(messages) {}
    void setMessage(const std::string &text) override { m_messages.push_back(text); }
    void setPosition(int) override {}

private:
    // Refers to the display's own list, so an indication must not outlive the RecordingBusyDisplay
    // that began it.
    std::vector<std::string> &m_messages;
};

} // namespace

std::unique_ptr<BusyIndication> HeadlessBusyDisplay::begin(const BusyRequest &)
{
    return std::make_unique<NoBusyIndication>();
}

std::unique_ptr<BusyIndication> RecordingBusyDisplay::begin(const BusyRequest &request)
{
    m_captions.push_back(request.caption);
    return std::make_unique<RecordedBusyIndication>(m_messages);
}

BusyDisplay &busyDisplay()
{
    // Unlike prompter(), this refers to the installed object, so the reference dies with it once
    // setBusyDisplay's result is dropped.
    return *currentBusyDisplay();
}

std::unique_ptr<BusyDisplay> setBusyDisplay(std::unique_ptr<BusyDisplay> display)
{
    std::unique_ptr<BusyDisplay> old = std::move(currentBusyDisplay());
    currentBusyDisplay() = display ? std::move(display) : std::make_unique<HeadlessBusyDisplay>();
    return old;
}

namespace {

std::unique_ptr<ProgressDisplay> &currentProgressDisplay()
{
    static std::unique_ptr<ProgressDisplay> display = std::make_unique<HeadlessProgressDisplay>();
    return display;
}

class NoProgress : public OperationProgress {
public:
    bool step(const std::string &) override { return true; }
};

} // namespace

std::unique_ptr<OperationProgress> HeadlessProgressDisplay::begin(const std::string &)
{
    return std::make_unique<NoProgress>();
}

ProgressDisplay &progressDisplay()
{
    return *currentProgressDisplay();
}

std::unique_ptr<ProgressDisplay> setProgressDisplay(std::unique_ptr<ProgressDisplay> display)
{
    std::unique_ptr<ProgressDisplay> old = std::move(currentProgressDisplay());
    // Null brings back the headless display, which keeps the dereference in progressDisplay()
    // valid.
    currentProgressDisplay() = display ? std::move(display) : std::make_unique<HeadlessProgressDisplay>();
    return old;
}

} // namespace ui
