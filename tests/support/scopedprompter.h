#pragma once

// A scripted prompter installed as the process-wide one for the object's lifetime; the
// previous prompter comes back when it goes.
//
// @code
//   ScopedPrompter prompter;
//   prompter->push(ui::Answer::Yes);       // the answer to the next box
//   RunSomething();
//   EXPECT_EQ(prompter->texts(), ...);     // the boxes shown
// @endcode

#include "platform/ui/ui.h"

#include <memory>

namespace vexhaul::test {

class ScopedPrompter {
public:
    ScopedPrompter()
    {
        auto scripted = std::make_unique<ui::ScriptedPrompter>();
        m_prompter = scripted.get();
        m_previous = ui::setPrompter(std::move(scripted));
    }
    ~ScopedPrompter() { ui::setPrompter(std::move(m_previous)); }
    ScopedPrompter(const ScopedPrompter &) = delete;
    ScopedPrompter &operator=(const ScopedPrompter &) = delete;

    ui::ScriptedPrompter *get() const { return m_prompter; }
    ui::ScriptedPrompter *operator->() const { return m_prompter; }
    ui::ScriptedPrompter &operator*() const { return *m_prompter; }

private:
    ui::ScriptedPrompter *m_prompter = nullptr;
    std::unique_ptr<ui::Prompter> m_previous;
};

} // namespace vexhaul::test
