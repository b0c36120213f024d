#include "buscallmessages.h"

#include "programprompter.h"

#include "common/messagerecord.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>
#include <vector>

namespace app {

namespace {

/// The user's message being shown after its hand-over: it passes every script's prompter that
/// holds boxes back. Only that one message: a script's box shown meanwhile (in the box's own
/// event loop) is held as before.
const ui::Message *g_usersMessage = nullptr;

/// The prompter of a bus call: keeps OK boxes for later and answers questions at once.
class HeldBackPrompter : public ui::Prompter {
public:
    /// @param unseenAtOnce   a box that nobody would see now is answered at once, not kept
    explicit HeldBackPrompter(bool unseenAtOnce) : m_unseenAtOnce(unseenAtOnce) {}
    /// The prompter this one replaces, which shows the boxes once they may be shown.
    void SetBelow(ui::Prompter *below) { m_below = below; }

    ui::Answer show(const ui::Message &message) override
    {
        if (m_below != nullptr && (&message == g_usersMessage || (m_unseenAtOnce && reachesNobody(m_below))))
            return m_below->show(message);
        // A question cannot wait for its answer, and asking it after the call has ended would
        // ask about something already done: it gets the safe answer.
        if (message.buttons == ui::Buttons::Ok)
            m_held.push_back(message);
        return ui::safeAnswer(message.buttons);
    }
    std::vector<ui::Message> take() { return std::move(m_held); }

private:
    /// Whether @p prompter answers without anyone seeing the box now (a program nobody sees).
    static bool reachesNobody(ui::Prompter *prompter)
    {
        if (ui::Prompter *below = common::MessageRecord::Below(prompter))
            return reachesNobody(below);
        if (auto *held = dynamic_cast<HeldBackPrompter *>(prompter))
            return held->m_below != nullptr && reachesNobody(held->m_below);
        if (auto *program = dynamic_cast<ProgramPrompter *>(prompter))
            return program->Unseen();
        return false;
    }

    ui::Prompter *m_below = nullptr;
    bool m_unseenAtOnce;
    std::vector<ui::Message> m_held;
};

/// Whether @p prompter holds a call's boxes back, also under the message records on it.
bool holdsBack(ui::Prompter *prompter)
{
    if (ui::Prompter *below = common::MessageRecord::Below(prompter))
        return holdsBack(below);
    return dynamic_cast<HeldBackPrompter *>(prompter) != nullptr;
}

} // namespace

BusCallMessages::BusCallMessages(bool fromBus, Whose whose) : m_user(whose == Whose::User)
{
    if (!fromBus)
        return;
    auto heldBack = std::make_unique<HeldBackPrompter>(!m_user);
    HeldBackPrompter *mine = heldBack.get();
    // ui::prompter() is the door in front of the installed prompter: the one installed shows
    // only when this one takes its place.
    m_previous = ui::setPrompter(std::move(heldBack));
    if (!m_user && holdsBack(m_previous.get())) {
        // A script's call inside another one's: that call's prompter holds the boxes already
        // and shows them, in order, once it has been answered.
        ui::setPrompter(std::move(m_previous));
        return;
    }
    if (m_user)
        m_apart.emplace();
    // The prompter below stays alive in m_previous while this one is installed.
    mine->SetBelow(m_previous.get());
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
    QTimer::singleShot(0, QCoreApplication::instance(), [held = std::move(held), user = m_user] {
        for (const ui::Message &message : held) {
            const ui::Message *const outer = g_usersMessage;
            if (user)
                g_usersMessage = &message;
            ui::prompter().show(message);
            g_usersMessage = outer;
        }
    });
}

} // namespace app
