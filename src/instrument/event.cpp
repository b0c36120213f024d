/*
 * Numbers each default-constructed event for its name and supplies the empty task body and the
 * self-deletion.
 */
#include "instrument/event.h"

#include <atomic>

namespace instrument {

namespace {
std::atomic<int> eventCounter{0};
} // namespace

Event::Event() : m_Name(std::to_string(++eventCounter)) {}

void Event::Fire(void *, void *) {}

void Event::Close()
{
    Stop();
}

void Event::Release()
{
    delete this;
}

} // namespace instrument
