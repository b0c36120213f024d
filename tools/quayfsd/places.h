#pragma once

// quayfsd's places: at most a given number of clients are served at once, each on a thread of
// its own. When all are taken, a newcomer may take the place of a client that gives way: the
// places are shared among users first and among a user's processes second (see
// placeToGive() in places.cpp and docs/packet-link.md).
//
// The accept thread only hands connections over (Places::take): nothing it does grows with the
// machine's connections or processes. The process behind a TCP connection from this machine is
// looked up only when every place is taken, and then on a thread of its own, one user at a time
// (the user of the connection that has waited longest, for all of that user's connections
// waiting at that moment), among that user's processes only and within a bounded allowance: a
// newcomer never waits for a pass over another user's processes or descriptors. A client gets its thread once
// it sends something: until then the accept thread watches it, so a crowd of silent connections that push out
// each other costs no thread.
//
// @code
//   quayfsd::Places places(16, 120000, [&](int fd, std::atomic<int64_t> *lastRequest) { serve(fd,
//   lastRequest); }); while (!stop) {
//       places.waitForRoom(200);
//       poll(listener + places.lobby(), places.dropSilent());   // then places.wake(those ready)
//       int fd = accept4(...);
//       places.take({{fd, quayfsd::PeerOf(fd)}});
//   }
// @endcode

#include "peers.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quayfsd {

/// One client's thread, kept so that the daemon waits for every client before it ends.
struct Client {
    Peer peer;
    std::thread thread;
    std::atomic<bool> done{false};
    int64_t acceptedMs = 0;
    std::atomic<int64_t> lastRequest{0}; ///< when its last whole request came; 0: none yet
    bool evicted = false;                ///< its place was given to a newer client
    bool started = false;                ///< its thread runs (from its first byte on)
    std::mutex fdMutex;                  ///< the descriptor is closed by the client's thread
    int fd = -1;

    /// The moment since which the client has not been served.
    int64_t idleSince() const;
    /// Whether it had a request answered within the last 10 s.
    bool inUse(int64_t now) const;
    /// Ends the client's session: its thread sees the stream end and closes the descriptor.
    void evict();
    void closeFd();
};

/// The live client to give way to @p newcomer when every place is taken; null when the newcomer
/// is to be closed instead. The clients of a user whose processes are not known yet count as
/// one process of that user.
Client *placeToGive(const std::list<std::unique_ptr<Client>> &clients, const Peer &newcomer, int64_t now);

class Places {
public:
    /// Serves a client on its descriptor until the session ends; the descriptor stays open.
    using Serve = std::function<void(int fd, std::atomic<int64_t> *lastRequest)>;

    /// At most @p maxClients served at once; one that sends nothing for @p idleMs goes.
    Places(int maxClients, int idleMs, Serve serve);
    /// Closes the connections still waiting for a place and waits for every client's thread
    /// (they end when the daemon's stop flag is set).
    ~Places();
    Places(const Places &) = delete;
    Places &operator=(const Places &) = delete;

    struct Newcomer {
        int fd;
        Peer peer;
    };

    /// Takes connections accepted together, in the order they came: each is served, closed at
    /// once, or (all places taken, a process to be looked up) waits for the look-up. Only those
    /// that keep their place to the end of the batch get a thread: a crowd of connections
    /// that push out each other costs no thread each. Takes ownership of the descriptors.
    void take(std::vector<Newcomer> batch);
    /// Waits up to @p ms while so many connections wait for a look-up that no more should be
    /// accepted now (they stay queued in the listener). False when it is still so.
    bool waitForRoom(int ms);

    /// The descriptors of the clients that hold a place but have sent nothing yet: they get a
    /// thread only once something comes (wake()), so a crowd of silent connections costs none.
    std::vector<int> lobby();
    /// Starts the threads of the clients in the lobby on @p fds (something came on them);
    /// those whose peer closed without sending anything are closed without one.
    void wake(const std::vector<int> &fds);
    /// Closes the clients in the lobby that have sent nothing for the idle time; the
    /// milliseconds until the next one's time is up.
    int dropSilent();

private:
    /// Joins the threads of clients whose session has ended. With m_mutex held.
    void reap();
    /// Gives @p newcomer a place, or closes it, by the rule of places. With m_mutex held.
    void place(Newcomer newcomer);
    /// A client for @p newcomer, whose thread starts with launch().
    void add(Newcomer newcomer);
    /// Starts the threads of the clients placed since the last call on which something came.
    void launch();
    void start(Client *c);
    int live() const;
    /// Whether placing @p peer now needs a process of its user that is not known yet.
    bool needsLookup(const Peer &peer) const;
    /// The look-up thread: takes the user whose connection has waited longest, finds the
    /// processes of that user's waiting connections (and of its clients whose process is not
    /// known yet) among that user's processes, then places those connections.
    void lookUp();

    const int m_maxClients;
    const int m_idleMs;
    const Serve m_serve;
    std::mutex m_mutex;
    std::condition_variable m_waitingChanged;
    std::list<std::unique_ptr<Client>> m_clients;
    std::deque<Newcomer> m_waiting;
    /// What the look-ups remember for each user (the processes found holding its clients'
    /// sockets, where the last one stopped), by Peer::user.
    std::map<std::string, OwnerSearch> m_searches;
    bool m_stopping = false;
    std::thread m_lookUp;
};

} // namespace quayfsd
