#include "buscallmessages.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>
#include <vector>

namespace app {

namespace {

/// The prompter of a bus call: keeps OK boxes for later and answers questions at once.
class HeldBackPrompter : public ui::Prompter {
public:
    ui::Answer show(const ui::Message &message) override
    {
        // A question cannot wait for its answer, and asking it after the call has ended would
        // ask about something already done: it gets the safe answer.
        if (message.buttons == ui::Buttons::Ok)
            m_held.push_back(message);
        return ui::safeAnswer(message.buttons);
    }
    std::vector<ui::Message> take() { return std::move(m_held); }

private:
    std::vector<ui::Message> m_held;
};

} // namespace

BusCallMessages::BusCallMessages(bool fromBus)
{
    if (!fromBus || dynamic_cast<HeldBackPrompter *>(&ui::prompter()) != nullptr)
        return;
    m_previous = ui::setPrompter(std::make_unique<HeldBackPrompter>());
}

BusCallMessages::~BusCallMessages()
{
    if (!m_previous)
        return;
    std::unique_ptr<ui::Prompter> mine = ui::setPrompter(std::move(m_previous));
    auto *heldBack = dynamic_cast<HeldBackPrompter *>(mine.get());
    std::vector<ui::Message> held = heldBack ? heldBack->take() : std::vector<ui::Message>();
    if (held.empty() || QCoreApplication::instance() == nullptr)
        return;
    // Queued: the reply is sent as soon as the member returns, before the event loop runs this.
    QTimer::singleShot(0, QCoreApplication::instance(), [held = std::move(held)] {
        for (const ui::Message &message : held)
            ui::prompter().show(message);
    });
}

} // namespace app
