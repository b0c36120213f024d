#include "messages.h"

#include "common/appservices.h"
#include "common/displaytext.h"
#include "common/messagerecord.h"
#include "common/separatemessages.h"
#include "platform/ui/ui.h"

#include <utility>

using common::App;
using common::Controls;
using common::DisplayText;
using common::kAppTitle;
using common::kUnknownResourceString;
using common::LoadStringId;

namespace {

constexpr const char *kVersionStamp = "v1.0";

/// The box ShowMessage is showing now (the innermost, when a box's own events show another);
/// null when none. Boxes are shown on the user-interface thread only.
const ui::Message *g_Showing = nullptr;

/// A record's layer on the installed prompter: keeps the text of each box ShowMessage shows and
/// passes every box on to the prompter below.
class RecordingLayer : public ui::Prompter {
public:
    RecordingLayer(std::vector<std::string> &texts, ui::Prompter *below) : m_texts(texts), m_below(below) {}
    ui::Answer show(const ui::Message &message) override
    {
        if (&message == g_Showing)
            m_texts.push_back(message.text);
        return m_below->show(message);
    }
    void SetBelow(ui::Prompter *below) { m_below = below; }
    ui::Prompter *Below() const { return m_below; }

private:
    std::vector<std::string> &m_texts;
    ui::Prompter *m_below;
};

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
    // Every prompter box is on top and in front (MB_TOPMOST | MB_SETFOREGROUND).
    const ui::Message message{text, kAppTitle, iconOf(type), buttonsOf(type)};
    const ui::Message *const outer = std::exchange(g_Showing, &message);
    const ui::Answer answer = ui::prompter().show(message);
    g_Showing = outer;
    return static_cast<int>(answer);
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

common::MessageRecord::MessageRecord()
{
    auto layer = std::make_unique<RecordingLayer>(m_texts, nullptr);
    RecordingLayer *mine = layer.get();
    m_below = ui::setPrompter(std::move(layer));
    // The prompter below stays alive in m_below while the layer is installed.
    mine->SetBelow(m_below.get());
}

common::MessageRecord::~MessageRecord()
{
    // Takes the layer off again; it goes with the returned pointer.
    ui::setPrompter(std::move(m_below));
}

ui::Prompter *common::MessageRecord::Below(ui::Prompter *prompter)
{
    auto *layer = dynamic_cast<RecordingLayer *>(prompter);
    return layer != nullptr ? layer->Below() : nullptr;
}

std::string common::JoinedMessages(const std::vector<std::string> &texts)
{
    std::string text;
    for (std::size_t i = 0; i < texts.size(); ++i)
        text += (i == 0 ? "" : "\n") + texts[i];
    return text;
}

common::SeparateMessages::SeparateMessages() : m_lastResult(App().m_LastResult) {}

common::SeparateMessages::~SeparateMessages()
{
    App().m_LastResult = m_lastResult;
}
