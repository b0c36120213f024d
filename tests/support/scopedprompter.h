#pragma once

// A prompter installed as the process-wide one for the object's lifetime; the previous prompter
// comes back when it goes, also when a test's assertion leaves early. ScopedPrompter installs a
// scripted one; ScopedPrompterOf<P> any kind, made from its arguments or handed over.
//
// @code
//   ScopedPrompter prompter;
//   prompter->push(ui::Answer::Yes);       // the answer to the next box
//   RunSomething();
//   EXPECT_EQ(prompter->texts(), ...);     // the boxes shown
//
//   ScopedPrompterOf<ui::GuiPrompter> boxes;                     // boxes a person has to press
//   ScopedPrompterOf<ThrowingPrompter> throwing(std::make_unique<ThrowingPrompter>(...));
// @endcode

#include "platform/ui/ui.h"

#include <memory>
#include <utility>

namespace vexhaul::test {

template <class P>
class ScopedPrompterOf {
public:
    /// Installs a new P made from @p args.
    template <class... Args>
    explicit ScopedPrompterOf(Args &&...args) : ScopedPrompterOf(std::make_unique<P>(std::forward<Args>(args)...))
    {
    }
    /// Installs @p prompter.
    explicit ScopedPrompterOf(std::unique_ptr<P> prompter)
        : m_prompter(prompter.get()), m_previous(ui::setPrompter(std::move(prompter)))
    {
    }
    ~ScopedPrompterOf() { ui::setPrompter(std::move(m_previous)); }
    ScopedPrompterOf(const ScopedPrompterOf &) = delete;
    ScopedPrompterOf &operator=(const ScopedPrompterOf &) = delete;

    P *get() const { return m_prompter; }
    P *operator->() const { return m_prompter; }
    P &operator*() const { return *m_prompter; }

private:
    P *m_prompter = nullptr;
    std::unique_ptr<ui::Prompter> m_previous;
};

using ScopedPrompter = ScopedPrompterOf<ui::ScriptedPrompter>;

} // namespace vexhaul::test
