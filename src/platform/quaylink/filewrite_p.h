#pragma once

// The one way a script writes a file to its destination server: opened for its size and time,
// written block by block with several writes in flight, then committed, or given up so that the
// server drops it (a file it was to replace stays as it was). The script's thread writes through
// it with its waits (bounded, cut short by a stop), the background writers through their own
// in-process links; how the copy ends is told the same way for both (ScriptRunner::fileDone).
//
// @code
//   FileWrite file(link, kPipelineDepth);          // link: a WriteLink
//   int32_t failure = file.open(dstPath, size, modified);
//   if (failure == ErrOk)
//       failure = file.write(0, bytes, size);
//   if (failure == ErrOk)
//       failure = file.commit();                  // any failure gives the file up
// @endcode

#include "quaylink.h"

#include <cstdint>
#include <deque>
#include <string>

namespace Quaylink {

/// How the requests of a FileWrite reach the destination server and their replies come back.
class WriteLink {
public:
    virtual ~WriteLink() = default;
    /// Sends @p request; 0 when it could not be sent (the link is down).
    virtual uint32_t send(Packet &request) = 0;
    /// The reply of @p sequence; a null packet when none came.
    virtual Packet await(uint32_t sequence) = 0;
    /// Sends @p request and waits for its reply: send, then await, unless the link has a way of
    /// its own.
    virtual Packet call(Packet &request)
    {
        const uint32_t sequence = send(request);
        return sequence ? await(sequence) : Packet();
    }
    /// Gives up the reply of @p sequence.
    virtual void forget(uint32_t sequence) = 0;
    virtual bool connected() const = 0;
    /// Why the last request got no reply: ErrConnectionFailed when it could not be sent.
    virtual int32_t noReply() const = 0;
};

class FileWrite {
public:
    /// Writes through @p link with at most @p depth writes waiting for their replies.
    FileWrite(WriteLink &link, size_t depth);
    /// Gives the file up when it was opened and neither committed nor given up.
    ~FileWrite();
    FileWrite(const FileWrite &) = delete;
    FileWrite &operator=(const FileWrite &) = delete;

    /// Opens @p path on the server for @p size bytes modified at @p modified: ErrOk, the
    /// server's error (answered() true), or why no reply came (answered() false).
    int32_t open(const std::string &path, uint64_t size, int64_t modified);
    /// Whether the open's outcome came from the server.
    bool answered() const { return m_answered; }

    /// Writes @p length bytes of @p data at @p offset; waits for the oldest write when
    /// @p depth are in flight. ErrOk, or the first failure (the file is then to be given up).
    int32_t write(uint64_t offset, const char *data, size_t length);
    /// Writes the bytes of the block reply @p block (error, offset, bytes) where it says, as
    /// write does, taking the reply's payload over instead of copying the bytes.
    int32_t writeBlockReply(Packet &block);
    /// Waits for every write in flight: ErrOk or the first failure.
    int32_t finishWrites();

    /// Waits for the writes in flight, then commits the file: ErrOk, or the failure, in which
    /// case the file is given up.
    int32_t commit();
    /// Gives the file up: the replies still due are forgotten and the close is sent without
    /// waiting for its answer (the server takes requests in order, so the handle is closed
    /// before anything asked later). Nothing is sent on a link that is down.
    void giveUp();

private:
    int32_t send(Packet &request);
    int32_t finishOldest();

    WriteLink &m_link;
    size_t m_depth;
    uint32_t m_handle = 0;
    bool m_open = false;
    bool m_answered = false;
    std::deque<uint32_t> m_writes; ///< sequences of the writes waiting for their replies
};

/// The error a reply of a single error field gives (a reply too short to hold it is corrupt).
int32_t ReplyError(Packet &reply);

} // namespace Quaylink
