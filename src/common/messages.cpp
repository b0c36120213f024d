#include "messages.h"

#include "common/appservices.h"
#include "common/displaytext.h"
#include "common/separatemessages.h"
#include "platform/ui/ui.h"

#include <atomic>

using common::App;
using common::Controls;
using common::DisplayText;
using common::kAppTitle;
using common::kUnknownResourceString;
using common::LoadStringId;

namespace {

constexpr const char *kVersionStamp = "v1.0";

std::atomic<unsigned long long> g_ShownMessages{0};

/// The innermost collector of this thread; null when none lives.
thread_local common::CollectedMessages *t_Collector = nullptr;

ui::Buttons buttonsOf(unsigned type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return ui::Buttons::OkCancel;
    case MB_ABORTRETRYIGNORE:
        return ui::Buttons::AbortRetryIgnore;
    case MB_YESNOCANCEL:
        return ui::Buttons::YesNoCancel;
    case MB_YESNO:
        return ui::Buttons::YesNo;
    case MB_RETRYCANCEL:
        return ui::Buttons::RetryCancel;
    default:
        return ui::Buttons::Ok;
    }
}

ui::Icon iconOf(unsigned type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return ui::Icon::Error;
    case MB_ICONQUESTION:
        return ui::Icon::Question;
    case MB_ICONWARNING:
        return ui::Icon::Warning;
    case MB_ICONINFORMATION:
        return ui::Icon::Information;
    default:
        return ui::Icon::None;
    }
}

} // namespace

int ShowMessage(const std::string &given, unsigned type, unsigned helpId)
{
    // Names in a message are bytes from the file system: those that are no UTF-8 are shown
    // escaped, in the box and in the last result alike (the message's own line breaks stay).
    const std::string text = DisplayText(given, Controls::Keep);
    // Set before the box: a client polling the last result sees the text while the box waits.
    App().m_LastResult = text;
    ++g_ShownMessages;
    for (common::CollectedMessages *collector = t_Collector; collector != nullptr;
         collector = collector->m_outer)
        collector->m_texts.push_back(text);
    // Every prompter box is on top and in front (MB_TOPMOST | MB_SETFOREGROUND).
    ui::Message message{text, kAppTitle, iconOf(type), buttonsOf(type)};
    return static_cast<int>(ui::prompter().show(message));
}

int ShowMessageId(unsigned id, unsigned type, unsigned helpId)
{
    std::string text;
    if (!LoadStringId(id, text))
        text = kUnknownResourceString;
    return ShowMessage(text, type, helpId);
}

std::string GetFileVersionStamp()
{
    return std::string(kVersionStamp) + "/" + App().m_VersionText;
}

unsigned long long common::ShownMessageCount()
{
    return g_ShownMessages.load();
}

common::CollectedMessages::CollectedMessages() : m_outer(t_Collector)
{
    t_Collector = this;
}

common::CollectedMessages::~CollectedMessages()
{
    t_Collector = m_outer;
}

std::string common::CollectedMessages::Joined() const
{
    std::string text;
    for (std::size_t i = 0; i < m_texts.size(); ++i)
        text += (i == 0 ? "" : "\n") + m_texts[i];
    return text;
}

common::SeparateMessages::SeparateMessages() : m_collectors(t_Collector), m_lastResult(App().m_LastResult)
{
    t_Collector = nullptr;
}

common::SeparateMessages::~SeparateMessages()
{
    t_Collector = m_collectors;
    App().m_LastResult = m_lastResult;
}
