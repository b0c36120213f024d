// Small files written to a folder of this PC by threads of their own.

#include "scriptwrites_p.h"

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

/// Sends @p request on the in-process link @p link, which answers it before Send returns.
bool ask(FileServer *link, Packet &request, Packet &reply)
{
    const uint32_t sequence = link->Send(request);
    reply = sequence ? link->Await(sequence, 0) : Packet();
    if (reply.IsNull() && sequence)
        link->Forget(sequence);
    return !reply.IsNull();
}

/// The error a reply of a single error field gives (a reply too short to hold it is corrupt).
int32_t errorOf(Packet &reply)
{
    uint32_t e = 0;
    reply >> e;
    return reply.Failed() ? ErrUnexpectedPacket : static_cast<int32_t>(e);
}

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
    Packet open(PtOpenWrite, PacketSize::Medium);
    open << job.dstPath << job.size << job.modified;
    Packet created;
    if (!ask(link, open, created)) {
        job.linkLost = true;
        job.openError = ErrConnectionFailed;
        return;
    }
    uint32_t e = 0, handle = 0;
    created >> e >> handle;
    if (e != 0) {
        job.openError = static_cast<int32_t>(e);
        return;
    }
    Packet block(PtWriteBlock, PacketSize::Large);
    block << handle << uint64_t(0);
    block.WriteBytes(job.data, static_cast<size_t>(job.size));
    Packet written;
    if (!ask(link, block, written)) {
        job.linkLost = true;
        job.failure = ErrConnectionFailed;
        return;
    }
    job.failure = errorOf(written);
    Packet close(PtCloseFile);
    close << handle << (job.failure == ErrOk);
    if (job.failure != ErrOk) {
        // Given up: the server drops the file; its answer is not needed.
        if (link->IsConnected())
            link->Forget(link->Send(close));
        return;
    }
    Packet closed;
    if (!ask(link, close, closed)) {
        job.linkLost = true;
        job.failure = ErrConnectionFailed;
        return;
    }
    job.failure = errorOf(closed);
}

} // namespace Quaylink
