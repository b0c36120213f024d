#pragma once

// Small files written to a folder of this PC by threads of their own: the script's thread hands
// over each file whose bytes came whole with its open, and goes on with the next files' sources
// while the file is opened, written and committed (FileWrite, as the script's thread writes a
// file) through an in-process link of the writing thread's own (with every check those requests
// have there). The writing threads take the files
// in turn, so that several are written at once; the results are taken back in the order given.
//
// @code
//   BackgroundWrites writes(2);
//   BackgroundWrites::Job job;
//   job.dstPath = "/home/u/a.bin"; // a PC path
//   job.source = openReply;        // holds the bytes (job.data, job.size)
//   writes.submit(std::move(job));
//   for (auto &done : writes.take(SIZE_MAX)) // every file given so far, in order
//       report(*done);
// @endcode

#include "quaylink.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quaylink {

class BackgroundWrites {
public:
    struct Job {
        std::string dstPath;
        uint64_t size = 0;
        int64_t modified = 0;
        Packet source; ///< keeps the bytes at @c data alive
        const char *data = nullptr;
        // What the script's thread reports once the file is done (not used here).
        std::string relName;
        std::string srcPath;
        uint64_t listedSize = 0;
        bool replacing = false;
        bool begun = false; ///< its beginning was told already
        // The results.
        int32_t openError = ErrOk; ///< the destination's open failed with this
        int32_t failure = ErrOk;   ///< the write or the commit failed with this
        bool linkLost = false;     ///< a request found the destination's link down
        bool done = false;
    };

    /// Starts @p threads writing threads, each with a link of kind CtLocal of its own (fewer
    /// when no more can be started; std::system_error when none can).
    explicit BackgroundWrites(size_t threads);
    /// Waits for the files given and ends the threads.
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites &) = delete;
    BackgroundWrites &operator=(const BackgroundWrites &) = delete;

    void submit(Job job);
    /// Every file done, in the order given, taken out, once at least @p atLeast more of those
    /// given are done (or all of them: SIZE_MAX); 0 waits for none.
    std::vector<std::unique_ptr<Job>> take(size_t atLeast);
    /// Files given and not taken back yet.
    size_t pending() const;

private:
    void run(FileServer *link);
    static void write(Job &job, FileServer *link);

    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::unique_ptr<Job>> m_jobs; ///< given and not taken back, in order
    // Counts of files since the start: taken back, started, given, done (all before it too).
    size_t m_taken = 0;
    std::atomic<size_t> m_started{0}; ///< these are read without the lock while waiting
    std::atomic<size_t> m_given{0};
    std::atomic<size_t> m_doneInOrder{0};
    size_t m_sleeping = 0;
    size_t m_waitingFor = 0; ///< the script's thread waits until this many are done in order
    bool m_stop = false;
    std::vector<std::unique_ptr<FileServer>> m_links;
    std::vector<std::thread> m_threads;
};

} // namespace Quaylink
