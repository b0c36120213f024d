#pragma once

// The shared part of a PacketHandler: pending packets and the owner to post events to. Links
// and engines hold it by shared pointer, so a handler deleted while they still run only makes
// them drop their packets.

#include "packet_p.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace Quaylink {

struct PacketHandler::Sink {
    std::mutex mutex;
    std::condition_variable arrived;
    QObject *owner = nullptr;
    int base = 0;
    bool attached = true;
    std::deque<PacketHandle> pending;

    /// Keeps @p packet pending and posts its event.
    void deliver(const PacketHandle &packet);
    /// Claims pending packets for which @p match is true (they are dropped).
    void drop(const std::function<bool(const detail::PacketData &)> &match);
};

/// Marks a packet as one that came in (claimable) and hands it to @p sink (may be null).
void deliverTo(const std::shared_ptr<PacketHandler::Sink> &sink, const Packet &packet);

} // namespace Quaylink
