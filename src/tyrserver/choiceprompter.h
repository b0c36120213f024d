#pragma once

// Who answers the transfer engine's questions: the user through the choice dialogs
// (DialogChoicePrompter, choicedialogs.h), or, without a display and in tests, a scripted
// answerer.
//
// @code
//   auto scripted = std::make_unique<tyrserver::ScriptedChoicePrompter>();
//   scripted->PushChoice(1);                         // "Skip All"
//   engine.Questions().SetChoicePrompter(std::move(scripted));
// @endcode
//
// A prompter with nothing left to answer gives the safe answers: "nobody to ask" to a choice
// (the engine cancels the transfer, so nothing is overwritten; a file that failed is skipped,
// so that its error is what the result tells) and No to a question.

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tyrserver {

class ChoicePrompter {
public:
    /// Whether the question is still to be answered; once false, an open question closes
    /// without an answer (its transfer has ended, or its caller can wait no longer).
    using StillAsked = std::function<bool()>;

    /// Select()'s answer when nobody can be asked (no display).
    static constexpr int kNobodyToAsk = -2;

    virtual ~ChoicePrompter() = default;
    /// Asks for one of the choices.
    /// @param options element 0 the caption, then the choices in the order shown
    /// @return the chosen index (0 = first choice), -1 when cancelled or withdrawn,
    ///         kNobodyToAsk when nobody can answer
    virtual int Select(const std::vector<std::string> &options, const StillAsked &stillAsked = {}) = 0;
    /// Asks @p question. @return true when it was confirmed with OK (not withdrawn).
    virtual bool Confirm(const std::string &question, const StillAsked &stillAsked = {}) = 0;
};

/// Answers from queues and records what it was asked; never blocks.
class ScriptedChoicePrompter : public ChoicePrompter {
public:
    /// Queues the answer to the next choice (-1 = Cancel); with none queued, kNobodyToAsk.
    void PushChoice(int index) { m_Choices.push_back(index); }
    /// Queues the answer to the next question.
    void PushConfirm(bool ok) { m_Confirms.push_back(ok); }

    int Select(const std::vector<std::string> &options, const StillAsked &stillAsked = {}) override;
    bool Confirm(const std::string &question, const StillAsked &stillAsked = {}) override;

    /// Everything asked so far, in order: the options of a choice, or the question alone.
    const std::vector<std::vector<std::string>> &Asked() const { return m_Asked; }

private:
    std::deque<int> m_Choices;
    std::deque<bool> m_Confirms;
    std::vector<std::vector<std::string>> m_Asked;
};

} // namespace tyrserver
