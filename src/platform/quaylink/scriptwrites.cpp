// Small files written to a folder of this PC by threads of their own.

#include "scriptwrites_p.h"

#include "filewrite_p.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace Quaylink {

namespace {

/// How long a side that finds nothing to do looks again before it sleeps: files come a few
/// microseconds apart, and a wake-up costs more than that.
constexpr std::chrono::microseconds kSpinTime(50);

/// Waits, without sleeping, at most kSpinTime until @p ready.
template <typename Ready> void spinUntil(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

/// The in-process link of a writing thread, which answers each request before Send returns.
class LocalWriteLink : public WriteLink {
public:
    explicit LocalWriteLink(FileServer *link) : m_link(link) {}
    uint32_t send(Packet &request) override
    {
        const uint32_t sequence = m_link->Send(request);
        m_lost = m_lost || sequence == 0;
        return sequence;
    }
    Packet await(uint32_t sequence) override
    {
        Packet reply = m_link->Await(sequence, 0);
        if (reply.IsNull()) {
            m_link->Forget(sequence);
            m_lost = true;
        }
        return reply;
    }
    void forget(uint32_t sequence) override { m_link->Forget(sequence); }
    bool connected() const override { return m_link->IsConnected(); }
    int32_t noReply() const override { return ErrConnectionFailed; }
    /// A request found the link down.
    bool lost() const { return m_lost; }

private:
    FileServer *m_link;
    bool m_lost = false;
};

} // namespace

BackgroundWrites::BackgroundWrites(size_t threads)
{
    for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) {
        auto link = std::make_unique<FileServer>();
        link->Connect(nullptr, CtLocal, "", true);
        try {
            m_threads.emplace_back([this, server = link.get()] { run(server); });
        } catch (const std::system_error &) {
            if (m_threads.empty())
                throw; // none at all: the caller writes the files itself
            break;     // fewer threads than asked for
        }
        m_links.push_back(std::move(link));
    }
}

BackgroundWrites::~BackgroundWrites()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_work.notify_all();
    }
    for (std::thread &t : m_threads)
        t.join();
}

void BackgroundWrites::submit(Job job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::make_unique<Job>(std::move(job)));
    ++m_given;
    if (m_sleeping > 0)
        m_work.notify_one();
}

std::vector<std::unique_ptr<BackgroundWrites::Job>> BackgroundWrites::take(size_t atLeast)
{
    // Done once this many more have completed, in the order given.
    const size_t given = m_given.load(), done = m_doneInOrder.load();
    const size_t target = atLeast >= given - done ? given : done + atLeast;
    auto enough = [&] { return m_doneInOrder.load() >= target; };
    if (!enough())
        spinUntil(enough);
    std::unique_lock lock(m_mutex);
    if (!enough()) {
        m_waitingFor = target;
        m_done.wait(lock, enough);
        m_waitingFor = 0;
    }
    std::vector<std::unique_ptr<Job>> out;
    while (m_taken < m_doneInOrder.load()) {
        out.push_back(std::move(m_jobs.front()));
        m_jobs.pop_front();
        ++m_taken;
    }
    return out;
}

size_t BackgroundWrites::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

void BackgroundWrites::run(FileServer *link)
{
    for (;;) {
        spinUntil([this] { return m_started.load() < m_given.load(); });
        Job *job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            while (m_started.load() == m_given.load() && !m_stop) {
                ++m_sleeping;
                m_work.wait(lock);
                --m_sleeping;
            }
            if (m_started.load() == m_given.load())
                return; // stopped, and every file given is written
            job = m_jobs[m_started++ - m_taken].get();
        }
        write(*job, link);
        std::lock_guard lock(m_mutex);
        job->done = true;
        size_t inOrder = m_doneInOrder.load();
        while (inOrder < m_started.load() && m_jobs[inOrder - m_taken]->done)
            ++inOrder;
        m_doneInOrder = inOrder;
        if (m_waitingFor > 0 && inOrder >= m_waitingFor)
            m_done.notify_one();
    }
}

void BackgroundWrites::write(Job &job, FileServer *link)
{
    LocalWriteLink destination(link);
    FileWrite out(destination, 1);
    job.openError = out.open(job.dstPath, job.size, job.modified);
    if (job.openError == ErrOk) {
        job.failure = out.write(0, job.data, static_cast<size_t>(job.size));
        if (job.failure == ErrOk)
            job.failure = out.commit();
        else
            out.giveUp();
    }
    job.linkLost = destination.lost();
}

} // namespace Quaylink
