/*
 * Queues incoming packets under one mutex and offers each to two takers, a thread blocked in a
 * wait and the owner's event loop. Both routes share the same packet data, and its claimed flag
 * settles who gets it; a queue entry may outlast its claim and is trimmed later. Delivery goes
 * through the shared sink, which outlives the handler but accepts nothing once the handler is
 * destroyed.
 */
#include "packethandler_p.h"

#include <QCoreApplication>

#include <chrono>

namespace Quaylink {

namespace {

// Trims only the front, so a claimed packet behind an unclaimed one stays: claimed, open, claimed
// becomes open, claimed. Scans of the queue must therefore test the flag themselves. The caller
// holds the sink's mutex.
void removeClaimed(std::deque<PacketHandle> &pending)
{
    while (!pending.empty() && pending.front()->claimed)
        pending.pop_front();
}

} // namespace

PacketEvent::PacketEvent(int eventType, PacketHandle handle)
    : QEvent(static_cast<QEvent::Type>(eventType)), m_handle(std::move(handle))
{
}

// 0xFFFF stands for no packet, since 0 is a real type (PtConnectResult).
uint16_t PacketEvent::packetType() const { return m_handle ? m_handle->type : 0xFFFF; }

// An event that was delivered but whose packet nobody claimed releases the packet, as a window
// releases a message it has no handler for; a late reply thus never waits for a later request.
class ReleasingPacketEvent : public PacketEvent {
public:
    using PacketEvent::PacketEvent;
    ~ReleasingPacketEvent() override
    {
        if (handle())
            handle()->claimed = true;
    }
};

void PacketHandler::Sink::deliver(const PacketHandle &packet)
{
    std::lock_guard lock(mutex);
    if (!attached)
        return;
    packet->received = true;
    removeClaimed(pending);
    pending.push_back(packet);
    // Posting under the lock keeps the destructor from clearing the owner between this test and
    // the post.
    if (owner)
        QCoreApplication::postEvent(owner, new ReleasingPacketEvent(base + packet->type, packet));
    arrived.notify_all();
}

void PacketHandler::Sink::drop(const std::function<bool(const detail::PacketData &)> &match)
{
    std::lock_guard lock(mutex);
    for (const PacketHandle &p : pending)
        if (!p->claimed && match(*p))
            p->claimed = true;
    removeClaimed(pending);
}

void deliverTo(const std::shared_ptr<PacketHandler::Sink> &sink, const Packet &packet)
{
    if (sink && !packet.IsNull())
        sink->deliver(PacketAccess::data(packet));
}

PacketHandler::PacketHandler(QObject *owner, int baseEvent) : m_sink(std::make_shared<Sink>())
{
    m_sink->owner = owner;
    m_sink->base = baseEvent;
}

PacketHandler::~PacketHandler()
{
    std::lock_guard lock(m_sink->mutex);
    m_sink->attached = false;
    m_sink->owner = nullptr;
    // Events still queued hold these packets too; the claim makes them read as null.
    for (const PacketHandle &p : m_sink->pending)
        p->claimed = true;
    m_sink->pending.clear();
    m_sink->arrived.notify_all();
}

Packet PacketHandler::WaitForPacket(uint16_t type, int timeoutMs)
{
    // The deadline is fixed once, so wake-ups for packets of other types don't extend the wait; a
    // negative time-out counts as 0.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    std::unique_lock lock(m_sink->mutex);
    for (;;) {
        for (const PacketHandle &p : m_sink->pending) {
            if (p->type == type && !p->claimed) {
                Packet packet(p);
                if (!packet.IsNull()) {
                    removeClaimed(m_sink->pending);
                    return packet;
                }
            }
        }
        if (m_sink->arrived.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: a packet may have come with the time-out.
            for (const PacketHandle &p : m_sink->pending)
                if (p->type == type && !p->claimed) {
                    Packet packet(p);
                    if (!packet.IsNull())
                        return packet;
                }
            return Packet();
        }
    }
}

size_t PacketHandler::PendingCount() const
{
    std::lock_guard lock(m_sink->mutex);
    size_t n = 0;
    for (const PacketHandle &p : m_sink->pending)
        n += p->claimed ? 0 : 1;
    return n;
}

void PacketHandler::Deliver(const Packet &packet) { deliverTo(m_sink, packet); }

} // namespace Quaylink
