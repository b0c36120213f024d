// quayfsd's places: who is served, who gives way, and the look-up of a TCP peer's process off the
// accept thread.

#include "places.h"

#include "platform/quaylink/quaylink.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quayfsd {

namespace {

/// A client with a request answered this recently is in use and keeps its place.
constexpr int64_t kInUseMs = 10000;
/// Connections that may wait for a look-up at once; beyond them the listener's queue holds
/// the rest.
constexpr size_t kMaxWaiting = 256;

using Group = std::vector<Client *>;
using KeyOf = const std::string &(*)(const Client *);

const std::string &userOf(const Client *c)
{
    return c->peer.user;
}

const std::string &processOf(const Client *c)
{
    return c->peer.process;
}

/// How many clients of @p group have @p value as their key (@p key). A group holds at most the
/// places' clients: counting costs no allocation.
int countOf(const Group &group, KeyOf key, const std::string &value)
{
    int n = 0;
    for (const Client *c : group)
        n += key(c) == value;
    return n;
}

/// Of the clients of @p group whose key (@p key) holds at least @p atLeast places and is not
/// @p except (null: none): one of the key holding the most, the one longest without a request
/// answered.
Client *busiest(const Group &group, KeyOf key, int atLeast, const std::string *except)
{
    Client *best = nullptr;
    int bestCount = 0;
    for (Client *c : group) {
        const std::string &k = key(c);
        if (except && k == *except)
            continue;
        const int n = countOf(group, key, k);
        if (n < atLeast)
            continue;
        if (!best || n > bestCount || (n == bestCount && c->idleSince() < best->idleSince())) {
            best = c;
            bestCount = n;
        }
    }
    return best;
}

/// The client of @p group longest without a request answered and not in use.
Client *longestIdle(const Group &group, int64_t now)
{
    Client *oldest = nullptr;
    for (Client *c : group)
        if (!c->inUse(now) && (!oldest || c->idleSince() < oldest->idleSince()))
            oldest = c;
    return oldest;
}

Group having(const Group &group, KeyOf key, const std::string &value)
{
    Group out;
    for (Client *c : group)
        if (key(c) == value)
            out.push_back(c);
    return out;
}

/// Whether something waits on @p fd: bytes of a frame, or the peer's end of the connection.
bool hasSomething(int fd)
{
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

/// Whether the peer at the other end of @p fd has already closed its end (sent nothing more).
bool closedByPeer(int fd)
{
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

} // namespace

int64_t Client::idleSince() const
{
    return std::max(acceptedMs, lastRequest.load());
}

bool Client::inUse(int64_t now) const
{
    const int64_t last = lastRequest.load();
    return last > 0 && now - last < kInUseMs;
}

void Client::evict()
{
    evicted = true;
    std::lock_guard lock(fdMutex);
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

void Client::closeFd()
{
    std::lock_guard lock(fdMutex);
    close(fd);
    fd = -1;
}

/// Places are shared among users first, then among a user's processes, each level alike:
///
/// 1. A user holding more places than the newcomer's user would after taking one gives one up,
///    in use or not: of its processes the one holding the most, its client longest without a
///    request answered. So another user's crowd of processes, however busy, cannot keep a user
///    out.
/// 2. Else, when the newcomer's user holds places, they are shared among its processes the same
///    way: a process of that user holding more than the newcomer's would after taking one gives
///    up its client longest without a request answered, in use or not; else the newcomer's own
///    process, when it holds places, gives up its client longest without one, if not in use;
///    else that user's client longest without one, if not in use. A user's processes never
///    push out another user's clients.
/// 3. Else (the newcomer's user holds none, and no user holds more than one) the client longest
///    without a request answered gives way, if it is not in use.
Client *placeToGive(const std::list<std::unique_ptr<Client>> &clients, const Peer &newcomer, int64_t now)
{
    Group live;
    for (const auto &c : clients)
        if (!c->evicted && !c->done)
            live.push_back(c.get());
    const int userHolds = countOf(live, userOf, newcomer.user);
    if (const Client *above = busiest(live, userOf, userHolds + 2, &newcomer.user))
        return busiest(having(live, userOf, above->peer.user), processOf, 1, nullptr);
    if (userHolds == 0)
        return longestIdle(live, now);
    const Group mine = having(live, userOf, newcomer.user);
    const Group ownProcess = having(mine, processOf, newcomer.process);
    const int processHolds = static_cast<int>(ownProcess.size());
    if (Client *above = busiest(mine, processOf, processHolds + 2, &newcomer.process))
        return above;
    return longestIdle(processHolds > 0 ? ownProcess : mine, now);
}

Places::Places(int maxClients, int idleMs, Serve serve)
    : m_maxClients(maxClients), m_idleMs(idleMs), m_serve(std::move(serve)), m_lookUp([this] { lookUp(); })
{
}

Places::~Places()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_waitingChanged.notify_all();
    m_lookUp.join();
    for (const Newcomer &w : m_waiting)
        close(w.fd);
    for (auto &c : m_clients) {
        if (c->started)
            c->thread.join();
        else
            close(c->fd);
    }
}

int Places::live() const
{
    int n = 0;
    for (const auto &c : m_clients)
        n += !c->evicted && !c->done;
    return n;
}

void Places::reap()
{
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

void Places::add(Newcomer newcomer)
{
    auto c = std::make_unique<Client>();
    c->peer = std::move(newcomer.peer);
    c->fd = newcomer.fd;
    c->acceptedMs = Quaylink::SteadyMs();
    m_clients.push_back(std::move(c));
}

void Places::start(Client *c)
{
    c->started = true;
    c->thread = std::thread([this, c] {
        m_serve(c->fd, &c->lastRequest);
        c->closeFd();
        c->done = true;
    });
}

void Places::launch()
{
    for (auto &entry : m_clients)
        if (!entry->started && !entry->evicted && hasSomething(entry->fd))
            start(entry.get());
}

std::vector<int> Places::lobby()
{
    std::lock_guard lock(m_mutex);
    std::vector<int> fds;
    for (const auto &c : m_clients)
        if (!c->started)
            fds.push_back(c->fd);
    return fds;
}

void Places::wake(const std::vector<int> &fds)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        Client &c = **it;
        if (c.started || std::find(fds.begin(), fds.end(), c.fd) == fds.end()) {
            ++it;
        } else if (closedByPeer(c.fd)) {
            // Closed before it sent anything (one of a connect-and-close flood): it goes
            // without a thread.
            close(c.fd);
            it = m_clients.erase(it);
        } else {
            start(&c);
            ++it;
        }
    }
}

int Places::dropSilent()
{
    std::lock_guard lock(m_mutex);
    const int64_t now = Quaylink::SteadyMs();
    int64_t next = m_idleMs;
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        Client &c = **it;
        const int64_t left = c.acceptedMs + m_idleMs - now;
        if (!c.started && left <= 0) {
            close(c.fd);
            it = m_clients.erase(it);
            continue;
        }
        if (!c.started)
            next = std::min(next, left);
        ++it;
    }
    return static_cast<int>(std::max<int64_t>(next, 1));
}

bool Places::needsLookup(const Peer &peer) const
{
    if (!peer.processKnown())
        return true;
    // Shared among its user's processes: those of the user's clients must be known too.
    for (const auto &c : m_clients)
        if (!c->evicted && !c->done && !c->peer.processKnown() && c->peer.user == peer.user)
            return true;
    return false;
}

void Places::place(Newcomer newcomer)
{
    if (live() >= m_maxClients) {
        Client *gives = placeToGive(m_clients, newcomer.peer, Quaylink::SteadyMs());
        if (!gives) {
            close(newcomer.fd);
            return;
        }
        if (gives->started) {
            gives->evict();
        } else {
            // One that has not sent anything yet goes without ever having had a thread.
            close(gives->fd);
            m_clients.remove_if([gives](const auto &c) { return c.get() == gives; });
        }
    }
    add(std::move(newcomer));
}

void Places::take(std::vector<Newcomer> batch)
{
    std::lock_guard lock(m_mutex);
    reap();
    bool waits = false;
    for (Newcomer &n : batch) {
        if (live() >= m_maxClients && needsLookup(n.peer)) {
            m_waiting.push_back(std::move(n));
            waits = true;
        } else {
            place(std::move(n));
        }
    }
    launch();
    if (waits)
        m_waitingChanged.notify_all();
}

bool Places::waitForRoom(int ms)
{
    std::unique_lock lock(m_mutex);
    return m_waitingChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                     [this] { return m_waiting.size() < kMaxWaiting; });
}

void Places::lookUp()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_waitingChanged.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        // One user at a time, the one whose connection has waited longest: with all of that
        // user's connections waiting now. The others wait for their own user's turn, never for
        // a pass over this user's processes.
        const std::string user = m_waiting.front().peer.user;
        const uid_t uid = m_waiting.front().peer.uid;
        std::deque<Newcomer> batch, others;
        for (Newcomer &w : m_waiting)
            (w.peer.user == user ? batch : others).push_back(std::move(w));
        m_waiting.swap(others);
        m_waitingChanged.notify_all();
        // What to look for: the waiting connections' sockets and those of the user's clients
        // whose process is not known yet. The clients' peers change only under the lock.
        std::set<unsigned long> inodes;
        auto want = [&](const Peer &p) {
            if (!p.processKnown() && p.user == user)
                inodes.insert(p.socketInode);
        };
        for (const Newcomer &w : batch)
            want(w.peer);
        for (const auto &c : m_clients)
            want(c->peer);
        OwnerSearch search = m_searches[user];
        lock.unlock();
        // A flood of connections that close at once costs no look-up.
        std::deque<Newcomer> open;
        for (Newcomer &w : batch) {
            if (closedByPeer(w.fd))
                close(w.fd);
            else
                open.push_back(std::move(w));
        }
        const std::map<unsigned long, pid_t> owners = open.empty() || inodes.empty()
                                                          ? std::map<unsigned long, pid_t>()
                                                          : OwnersOfSockets(inodes, uid, search);
        lock.lock();
        if (open.empty())
            continue;
        // Only what was looked for is settled: a client placed meanwhile waits for the next pass.
        auto settle = [&](Peer &p) {
            if (p.processKnown() || p.user != user || !inodes.count(p.socketInode))
                return;
            const auto found = owners.find(p.socketInode);
            p.process = found == owners.end() ? "unseen" : ProcessName(found->second);
            p.pid = found == owners.end() ? 0 : found->second;
        };
        for (auto &c : m_clients)
            settle(c->peer);
        reap();
        // Next time the owners of the user's clients' sockets are looked into first: a crowd's
        // new connections are found there.
        search.likely.clear();
        for (const auto &[inode, pid] : owners)
            search.likely.insert(pid);
        for (const auto &c : m_clients)
            if (c->peer.user == user && c->peer.pid > 0 && c->peer.socketInode != 0)
                search.likely.insert(c->peer.pid);
        m_searches[user] = std::move(search);
        for (Newcomer &w : open) {
            settle(w.peer);
            if (m_stopping)
                close(w.fd);
            else
                place(std::move(w));
        }
        launch();
    }
}

} // namespace quayfsd
