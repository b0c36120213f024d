// A script run's copy of one file: opening ahead of the file's turn, the pipelined block reads
// and writes, and closing the source and the destination.

#include "scriptrunner_p.h"

#include <system_error>

namespace Quaylink {

namespace {

/// The last part of a path, as a reply's file information names it.
std::string lastPart(const std::string &path)
{
    return FileInfo(path, 0, 0, 0).FileName(true);
}

/// Names compared as the instrument does (without regard to ASCII case).
bool sameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

/// The destination of a file copied on the script's thread: requests wait as every request of
/// the script does (bounded, cut short by a stop), and the open waits for the files written in
/// the background first (ScriptRunner::call).
class ScriptRunner::DestinationLink : public WriteLink {
public:
    explicit DestinationLink(ScriptRunner &runner) : m_runner(runner) {}
    uint32_t send(Packet &request) override
    {
        const uint32_t sequence = m_runner.dst->Send(request);
        if (sequence == 0) {
            m_runner.waitError = ErrConnectionFailed;
            m_runner.note(ErrConnectionFailed);
        }
        return sequence;
    }
    Packet await(uint32_t sequence) override { return m_runner.awaitReply(m_runner.dst, sequence); }
    Packet call(Packet &request) override { return m_runner.call(m_runner.dst, request); }
    void forget(uint32_t sequence) override { m_runner.dst->Forget(sequence); }
    bool connected() const override { return m_runner.dst->IsConnected(); }
    int32_t noReply() const override { return m_runner.waitError; }

private:
    ScriptRunner &m_runner;
};

uint32_t ScriptRunner::sendOpen(const std::string &srcPath)
{
    leaveFirstRequests();
    Packet openSrc(PtOpenRead, PacketSize::Medium);
    openSrc << srcPath << kBlockSize;
    return src->Send(openSrc);
}

void ScriptRunner::openAhead(const std::string &srcFolder, const std::vector<FileInfo> &children, size_t from)
{
    const bool due = from < children.size() && !openedAhead.count(joinPath(srcFolder, children[from].FileName(false)));
    if (openedAhead.size() > kOpenAhead / 2 && !due)
        return;
    std::vector<Packet> opens;
    std::vector<std::string> paths;
    for (size_t j = from; j < children.size() && openedAhead.size() + paths.size() < kOpenAhead; ++j) {
        const std::string name = children[j].FileName(false);
        if (children[j].IsDirectory() || !isPlainName(name))
            continue;
        const std::string path = joinPath(srcFolder, name);
        if (openedAhead.count(path))
            continue;
        Packet open(PtOpenRead, PacketSize::Medium);
        open << path << kBlockSize;
        opens.push_back(open);
        paths.push_back(path);
    }
    // Near the end of a folder there is nothing left to open: the closes due wait for the
    // folder's end (or until many are due) instead of waking the server for each file.
    if (opens.empty())
        return;
    leaveFirstRequests();
    std::vector<Packet> group = closeRequests();
    const size_t closes = group.size();
    group.insert(group.end(), opens.begin(), opens.end());
    const std::vector<uint32_t> sequences = src->SendAll(group);
    for (size_t i = 0; i < closes; ++i)
        src->Forget(sequences[i]);
    for (size_t i = 0; i < paths.size(); ++i)
        if (sequences[closes + i] != 0)
            openedAhead[paths[i]] = sequences[closes + i];
}

std::vector<Packet> ScriptRunner::closeRequests()
{
    std::vector<Packet> requests;
    for (uint32_t handle : closesDue) {
        Packet close(PtCloseFile);
        close << handle << false;
        requests.push_back(close);
    }
    closesDue.clear();
    return requests;
}

void ScriptRunner::sendCloses()
{
    if (closesDue.empty() || !src || !src->IsConnected()) {
        closesDue.clear();
        return;
    }
    std::vector<Packet> group = closeRequests();
    for (uint32_t sequence : src->SendAll(group))
        src->Forget(sequence);
}

void ScriptRunner::closeSource(uint32_t handle)
{
    closesDue.push_back(handle);
    if (closesDue.size() >= kOpenAhead)
        sendCloses();
}

void ScriptRunner::releaseOpen(const std::string &srcPath)
{
    auto it = openedAhead.find(srcPath);
    if (it == openedAhead.end())
        return;
    const uint32_t sequence = it->second;
    openedAhead.erase(it);
    Packet reply = src->Await(sequence, 0);
    int64_t deadline = SteadyMs() + engine.replyTimeMs.load();
    engine.flush();
    while (reply.IsNull() && src->IsConnected()) {
        // A list stopped by its caller waits a little longer for the answer, to close the file.
        if (engine.aborting) {
            if (abortGiveUpAt == 0)
                abortGiveUpAt = SteadyMs() + std::min(kAbortGraceMs, engine.replyTimeMs.load());
            deadline = std::min(deadline, abortGiveUpAt);
        }
        if (SteadyMs() >= deadline)
            break;
        reply = src->Await(sequence, 100);
    }
    uint32_t e = 1, handle = 0;
    if (!reply.IsNull()) {
        reply >> e >> handle;
    } else {
        src->Forget(sequence);
        openLeftOpen = openLeftOpen || engine.aborting;
    }
    if (e == 0 && !reply.Failed())
        closeSource(handle);
}

void ScriptRunner::releaseOpens()
{
    while (!openedAhead.empty())
        releaseOpen(openedAhead.begin()->first);
}

void ScriptRunner::endFile(bool ok)
{
    Packet p(PtEndFile);
    p << ok;
    engine.post(p);
}

void ScriptRunner::copyFile(const std::string &relName, const std::string &srcPath,
                            const std::string &dstPath, const FileInfo &s, bool replacing)
{
    uint64_t size = s.FileSize();
    // A file that may be written in the background, after files still being written there, is
    // told of in its turn, once they are; any other as it begins.
    Packet begin(PtBeginFile);
    begin << srcPath << size;
    bool begun = false;
    auto tellBegin = [&] {
        if (begun)
            return;
        settle();
        engine.post(begin);
        begun = true;
    };
    if (size > kBlockSize || !writes || writes->pending() == 0)
        tellBegin();
    // The open's reply brings the first block too: a small file takes one round trip, or
    // none of its own when it was opened ahead.
    Packet reply;
    uint32_t openSequence = 0;
    if (auto ahead = openedAhead.find(srcPath); ahead != openedAhead.end()) {
        openSequence = ahead->second;
        openedAhead.erase(ahead);
    } else {
        openSequence = sendOpen(srcPath);
        if (openSequence == 0) {
            waitError = ErrConnectionFailed;
            note(ErrConnectionFailed);
        }
    }
    if (openSequence != 0) {
        reply = awaitReply(src, openSequence, true);
        // Stopped meanwhile: the answer is still taken, to close the file.
        if (reply.IsNull() && waitError == ErrCancelled) {
            openedAhead[srcPath] = openSequence;
            releaseOpen(srcPath);
        }
    }
    uint32_t e = 0, srcHandle = 0;
    const char *first = nullptr;
    size_t firstLength = 0;
    bool haveFirst = false;
    if (!reply.IsNull()) {
        reply >> e >> srcHandle;
        FileInfo opened;
        if (e == 0 && ReadFileInfoFromPacket(reply, opened, true) && reply.HasMoreData())
            haveFirst = reply.ReadBytes(first, firstLength);
        if (reply.Failed() && e == 0)
            e = static_cast<uint32_t>(ErrUnexpectedPacket);
        // The reply must be the one of this file: a peer that answers one open with another
        // file's reply would otherwise have that file's bytes copied under this name.
        if (e == 0 && !sameName(opened.FileName(true), lastPart(srcPath)))
            e = static_cast<uint32_t>(ErrUnexpectedPacket);
        // The file is copied as it is when opened (it may have grown or shrunk since the
        // folder was listed), as a copy on one file system would.
        if (e == 0)
            size = opened.FileSize();
    }
    if (reply.IsNull() || e != 0) {
        tellBegin();
        fileDone({relName, dstPath, size, replacing, false, e ? static_cast<int32_t>(e) : waitError, e != 0});
        return;
    }
    if (writesInBackground(dstPath, size, firstLength, haveFirst)) {
        closeSource(srcHandle); // every byte is here
        BackgroundWrites::Job job;
        job.dstPath = dstPath;
        job.size = size;
        job.modified = s.ModificationTime();
        job.source = reply;
        job.data = first;
        job.relName = relName;
        job.srcPath = srcPath;
        job.listedSize = s.FileSize();
        job.replacing = replacing;
        job.begun = begun;
        writeInBackground(std::move(job));
        return;
    }
    tellBegin();
    // (The open's reply stays: the first block is read from it.)
    DestinationLink destination(*this);
    FileWrite out(destination, kPipelineDepth);
    if (const int32_t failure = out.open(dstPath, size, s.ModificationTime()); failure != ErrOk) {
        closeSource(srcHandle);
        fileDone({relName, dstPath, size, replacing, false, failure, out.answered()});
        return;
    }
    int32_t failure = pump(srcHandle, out, size, haveFirst ? first : nullptr, firstLength);
    if (failure == ErrOk)
        failure = out.commit();
    else
        out.giveUp();
    closeSource(srcHandle);
    fileDone({relName, dstPath, size, replacing, true, ErrOk, true, failure});
}

void ScriptRunner::fileDone(const FileOutcome &file)
{
    if (!file.opened) {
        endFile(false);
        if (namesFailures())
            fileError(file.openAnswered ? file.openError : reasonFor(file.openError), false, file.relName,
                      file.relName);
        return;
    }
    endFile(file.failure == ErrOk);
    if (file.failure != ErrOk) {
        if (namesFailures())
            fileError(reasonFor(file.failure), false, file.relName, file.relName);
        return;
    }
    ++script.m_filesDone;
    script.m_bytesDone += file.size;
    if (file.replacing) {
        Packet renamed(PtRenamed);
        renamed << file.dstPath;
        engine.post(renamed);
    }
}

bool ScriptRunner::writesInBackground(const std::string &dstPath, uint64_t size, size_t firstLength,
                                      bool haveFirst)
{
    // Only a PC path is taken the same way by every in-process link. A failed file that is to
    // be asked about is asked about before the next file is written.
    if (!haveFirst || size == 0 || firstLength < size || dst == src || !isPcFolder(dst, dstPath) ||
        script.PromptOption(PtFileErrorPrompt) == ToAsk)
        return false;
    if (!writes && !writesRefused) {
        try {
            writes = std::make_unique<BackgroundWrites>(kBackgroundThreads);
        } catch (const std::system_error &) {
            writesRefused = true; // no thread to be had: the files are written here
        }
    }
    return writes != nullptr;
}

void ScriptRunner::writeInBackground(BackgroundWrites::Job job)
{
    writesBytes += job.size;
    writes->submit(std::move(job));
    settle(0);
    while (writes->pending() >= kBackgroundFiles || writesBytes > kBackgroundBytes)
        settle(1);
}

void ScriptRunner::settle(size_t atLeast)
{
    if (!writes || settling)
        return;
    settling = true;
    for (const auto &job : writes->take(atLeast)) {
        writesBytes -= job->size;
        report(*job);
    }
    settling = false;
}

void ScriptRunner::report(const BackgroundWrites::Job &job)
{
    if (!job.begun) {
        Packet begin(PtBeginFile);
        begin << job.srcPath << job.listedSize;
        engine.post(begin);
    }
    if (job.linkLost) {
        waitError = ErrConnectionFailed;
        note(ErrConnectionFailed);
    }
    const bool opened = job.openError == ErrOk;
    if (opened) {
        Packet progress(PtFileProgress);
        progress << job.size << job.size;
        engine.post(progress);
    }
    fileDone({job.relName, job.dstPath, job.size, job.replacing, opened, job.openError, !job.linkLost, job.failure});
}

int32_t ScriptRunner::pump(uint32_t srcHandle, FileWrite &out, uint64_t size, const char *first, size_t firstLength)
{
    std::deque<std::pair<uint32_t, uint64_t>> reads; // sequence, offset
    uint64_t next = 0, done = 0, reported = 0;
    auto forgetReads = [&]() {
        for (auto &r : reads)
            src->Forget(r.first);
    };
    if (first && size > 0) {
        // Like every block it must come whole (a source that shrank fails the file), and
        // beyond the listed size nothing is copied.
        const uint64_t expected = std::min<uint64_t>(kBlockSize, size);
        if (firstLength < expected)
            return ErrIo;
        if (const int32_t we = out.write(0, first, static_cast<size_t>(expected)))
            return we;
        next = done = expected;
        if (done == size && size > 0) {
            reported = done;
            Packet progress(PtFileProgress);
            progress << size << done;
            engine.post(progress);
        }
    }
    for (;;) {
        if (engine.aborting) {
            note(ErrCancelled);
            forgetReads();
            return ErrCancelled;
        }
        while (reads.size() < kPipelineDepth && next < size) {
            uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, size - next));
            Packet r(PtReadBlock);
            r << srcHandle << next << length;
            uint32_t sequence = src->Send(r);
            if (sequence == 0) {
                waitError = ErrConnectionFailed;
                note(ErrConnectionFailed);
                forgetReads();
                return ErrConnectionFailed;
            }
            reads.emplace_back(sequence, next);
            next += length;
        }
        if (reads.empty())
            break;
        auto [sequence, offset] = reads.front();
        reads.pop_front();
        Packet block = awaitReply(src, sequence);
        if (block.IsNull()) {
            forgetReads();
            return waitError;
        }
        uint32_t e = 0;
        uint64_t echoed = 0;
        const char *data = nullptr;
        size_t length = 0;
        block >> e >> echoed;
        if (e == 0 && (echoed != offset || !block.ReadBytes(data, length)))
            e = static_cast<uint32_t>(ErrUnexpectedPacket);
        // Every block must come whole: a source that ends before the size it announced
        // (it shrank, or the peer cut it) fails the file, which then replaces nothing.
        const uint64_t expected = std::min<uint64_t>(kBlockSize, size - offset);
        if (e == 0 && length < expected)
            e = static_cast<uint32_t>(ErrIo);
        if (e != 0) {
            forgetReads();
            return static_cast<int32_t>(e);
        }
        int32_t we = ErrOk;
        if (length > expected) {
            length = static_cast<size_t>(expected); // the file grew: copy what was listed
            we = out.write(offset, data, length);
        } else {
            we = out.writeBlockReply(block);
        }
        if (we != ErrOk) {
            forgetReads();
            return we;
        }
        done += length;
        if (done - reported >= kProgressStep || done == size) {
            reported = done;
            Packet progress(PtFileProgress);
            progress << size << done;
            engine.post(progress);
        }
    }
    if (const int32_t we = out.finishWrites())
        return we;
    if (size == 0) {
        Packet progress(PtFileProgress);
        progress << size << done;
        engine.post(progress);
    }
    return ErrOk;
}

} // namespace Quaylink
