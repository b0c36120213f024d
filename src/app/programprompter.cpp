/*
 * Decides anew for each message whether to print it and return the safe answer for its buttons or
 * to show it on screen.
 */
#include "programprompter.h"

#include <cstdio>
#include <utility>

namespace app {

ProgramPrompter::ProgramPrompter(std::function<bool()> unseen) : m_unseen(std::move(unseen)) {}

ui::Answer ProgramPrompter::show(const ui::Message &message)
{
    if (Unseen()) {
        std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
        return ui::safeAnswer(message.buttons);
    }
    return m_screen.show(message);
}

} // namespace app
