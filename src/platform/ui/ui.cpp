#include "ui.h"

#include <cstdio>

namespace ui {

namespace {

std::unique_ptr<Prompter> &current()
{
    static std::unique_ptr<Prompter> p = std::make_unique<HeadlessPrompter>();
    return p;
}

} // namespace

Answer safeAnswer(Buttons buttons)
{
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

Prompter &prompter()
{
    return *current();
}

std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p)
{
    std::unique_ptr<Prompter> old = std::move(current());
    current() = p ? std::move(p) : std::make_unique<HeadlessPrompter>();
    return old;
}

} // namespace ui
