#pragma once

// The questions the transfer engine asks while a script list runs: a folder or file on both
// sides, a file error, a folder meeting a file. Each is put to a ChoicePrompter and answered
// to the running list's script engine. Widget-free; part of `TransferEngine`, which routes the
// prompt packets here.
//
// @code
//   tyrserver::ListQuestions questions(lists, report);
//   questions.SetChoicePrompter(std::make_unique<tyrserver::DialogChoicePrompter>(&window));
//   questions.OnFilePrompt(packet);   // asks, then answers the running list
// @endcode
//
// An answer goes only to the list that asked, and only while it waits: a question whose list
// has ended (stopped, its link lost, an upload's call over) is closed unanswered. "All" answers
// change the running script's option; Cancel shows "CANCELLED" and stops the list, so its end
// still frees the server.

#include "tyrserver/choiceprompter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Quaylink {
class Packet;
} // namespace Quaylink

namespace tyrserver {

class EngineReport;
class ScriptLists;

class ListQuestions {
public:
    ListQuestions(ScriptLists &lists, EngineReport &report);

    /// Who answers the questions; a scripted prompter without answers until set.
    void SetChoicePrompter(std::unique_ptr<ChoicePrompter> prompter);

    void OnDirPrompt(Quaylink::Packet &packet);
    void OnFilePrompt(Quaylink::Packet &packet);
    void OnFileErrorPrompt(Quaylink::Packet &packet);
    /// The same question whatever the names: the packet's fields are not read.
    void OnDirFileMismatchPrompt();

private:
    /// Asks for one of @p options while the running list waits for an answer. @return the
    /// choice; -1 when none is to be given: the list no longer waits, or Cancel (which shows
    /// "CANCELLED" and stops the list). With @p skipWhenNobody, a question nobody can answer
    /// (no display) gives "Skip" instead of Cancel.
    int SelectForRunningList(const std::vector<std::string> &options, bool skipWhenNobody = false);
    /// Asks for one of @p options and answers a directory or file prompt of @p type by the choice.
    void AnswerChoice(uint16_t packetType, int type, const std::vector<std::string> &options);
    /// Whether the list that sent a prompt still runs and waits for it.
    bool IsAsking(uint64_t list) const;
    /// Whether a question of @p list is still to be answered: its list waits for it, and, for an
    /// upload, its call's time has not run out.
    bool QuestionStillOpen(uint64_t list) const;

    ScriptLists &m_Lists;
    EngineReport &m_Report;
    std::unique_ptr<ChoicePrompter> m_ChoicePrompter;
};

} // namespace tyrserver
