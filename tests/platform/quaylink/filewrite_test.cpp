// The write protocol of one destination file (FileWrite) against a link of the test's own: what
// it asks, how many writes it keeps in flight, and that no failure ends as a committed file.

#include "platform/quaylink/filewrite_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Quaylink;

namespace {

/// A link whose server is the test's function: every request is answered when sent, the reply
/// kept until it is awaited. It records what was sent, forgotten and awaited.
class RecordingLink : public WriteLink {
public:
    /// The reply to @p request (a null packet: none comes).
    std::function<Packet(Packet &request)> server;
    bool up = true;

    struct Sent {
        uint16_t type;
        bool commit; ///< of a close
    };
    std::vector<Sent> sent;
    std::vector<uint32_t> forgotten;
    size_t mostInFlight = 0;

    uint32_t send(Packet &request) override
    {
        if (!up)
            return 0;
        Sent s{request.Type(), false};
        if (request.Type() == PtCloseFile) {
            Packet copy = Packet::FromWire(request.Type(), 0, request.Payload());
            uint32_t handle = 0;
            copy >> handle >> s.commit;
        }
        sent.push_back(s);
        const uint32_t sequence = ++m_last;
        m_replies[sequence] = server(request);
        size_t writes = 0;
        for (const auto &[seq, reply] : m_replies)
            writes += m_types[seq] == PtWriteBlock ? 1 : 0;
        m_types[sequence] = request.Type();
        writes += request.Type() == PtWriteBlock ? 1 : 0;
        mostInFlight = std::max(mostInFlight, writes);
        return sequence;
    }
    Packet await(uint32_t sequence) override
    {
        Packet reply = m_replies[sequence];
        m_replies.erase(sequence);
        return reply;
    }
    void forget(uint32_t sequence) override
    {
        forgotten.push_back(sequence);
        m_replies.erase(sequence);
    }
    bool connected() const override { return up; }
    int32_t noReply() const override { return ErrConnectionFailed; }

    std::vector<uint16_t> types() const
    {
        std::vector<uint16_t> out;
        for (const Sent &s : sent)
            out.push_back(s.type);
        return out;
    }
    /// The commit flag of the last close sent (false when none was).
    bool committed() const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->type == PtCloseFile)
                return it->commit;
        return false;
    }
    bool closed() const
    {
        for (const Sent &s : sent)
            if (s.type == PtCloseFile)
                return true;
        return false;
    }

private:
    uint32_t m_last = 0;
    std::map<uint32_t, Packet> m_replies;
    std::map<uint32_t, uint16_t> m_types;
};

Packet errorReply(uint16_t type, int32_t error, bool withHandle = false)
{
    Packet reply(type);
    reply << static_cast<uint32_t>(error);
    if (withHandle)
        reply << uint32_t(7);
    return reply;
}

/// A server that opens and takes every write, failing the @p failAt-th write (1-based) with
/// @p error, or going silent (no reply) at it when @p error is 0.
std::function<Packet(Packet &)> serverFailingWrite(int failAt, int32_t error)
{
    auto writes = std::make_shared<int>(0);
    return [=](Packet &request) {
        if (request.Type() == PtOpenWrite)
            return errorReply(PtOpenWrite, ErrOk, true);
        if (request.Type() == PtWriteBlock && ++*writes == failAt)
            return error != ErrOk ? errorReply(PtWriteBlock, error) : Packet();
        return errorReply(request.Type(), ErrOk);
    };
}

} // namespace

TEST(FileWrite, AWholeFileIsOpenedWrittenAndCommittedWithWritesInFlightUpToTheDepth)
{
    RecordingLink link;
    link.server = serverFailingWrite(0, ErrOk);
    FileWrite out(link, 3);
    ASSERT_EQ(out.open("/pc/a.bin", 10 * 4, 0), ErrOk);
    const std::string block(4, 'x');
    for (uint64_t offset = 0; offset < 40; offset += 4)
        ASSERT_EQ(out.write(offset, block.data(), block.size()), ErrOk);
    EXPECT_EQ(out.commit(), ErrOk);
    EXPECT_EQ(link.mostInFlight, 3u);
    std::vector<uint16_t> expected{PtOpenWrite};
    expected.insert(expected.end(), 10, PtWriteBlock);
    expected.push_back(PtCloseFile);
    EXPECT_EQ(link.types(), expected);
    EXPECT_TRUE(link.committed());
    EXPECT_TRUE(link.forgotten.empty());
}

// Whatever fails, the close that goes out (if any) gives the file up: the server then drops
// it, and a file it was to replace stays.
TEST(FileWrite, NoFailureEndsInACommit)
{
    struct Case {
        const char *what;
        int failAt;         ///< the write that fails (0: none)
        int32_t writeError; ///< with this (0: no reply comes)
        bool downBeforeCommit;
        int32_t expected;
    };
    const Case cases[] = {
        {"the first write refused", 1, ErrNoSpace, false, ErrNoSpace},
        {"a later write refused", 4, ErrIo, false, ErrIo},
        {"the last write refused", 6, ErrIo, false, ErrIo},
        {"a write never answered", 2, ErrOk, false, ErrConnectionFailed},
        {"the link down before the commit", 0, ErrOk, true, ErrConnectionFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLink link;
        link.server = serverFailingWrite(c.failAt, c.writeError);
        FileWrite out(link, 3);
        ASSERT_EQ(out.open("/pc/a.bin", 24, 0), ErrOk);
        const std::string block(4, 'x');
        int32_t failure = ErrOk;
        for (uint64_t offset = 0; offset < 24 && failure == ErrOk; offset += 4)
            failure = out.write(offset, block.data(), block.size());
        if (c.downBeforeCommit)
            link.up = false;
        if (failure == ErrOk)
            failure = out.commit();
        else
            out.giveUp();
        EXPECT_EQ(failure, c.expected);
        EXPECT_FALSE(link.committed());
        if (!c.downBeforeCommit) {
            EXPECT_TRUE(link.closed()); // given up on the server, not left open
        }
    }
}

TEST(FileWrite, ARefusedOpenIsTheServersAnswerAndAMissingOneTheLinks)
{
    RecordingLink link;
    link.server = [](Packet &) { return errorReply(PtOpenWrite, ErrAccessDenied, true); };
    {
        FileWrite out(link, 3);
        EXPECT_EQ(out.open("/pc/a.bin", 4, 0), ErrAccessDenied);
        EXPECT_TRUE(out.answered());
    }
    EXPECT_EQ(link.types(), std::vector<uint16_t>{PtOpenWrite}); // nothing to close
    link.server = [](Packet &) { return Packet(); };
    FileWrite silent(link, 3);
    EXPECT_EQ(silent.open("/pc/a.bin", 4, 0), ErrConnectionFailed);
    EXPECT_FALSE(silent.answered());
}

TEST(FileWrite, AFileDroppedUnfinishedIsGivenUp)
{
    RecordingLink link;
    link.server = serverFailingWrite(0, ErrOk);
    {
        FileWrite out(link, 8);
        ASSERT_EQ(out.open("/pc/a.bin", 8, 0), ErrOk);
        const std::string block(4, 'x');
        ASSERT_EQ(out.write(0, block.data(), block.size()), ErrOk);
    }
    EXPECT_TRUE(link.closed());
    EXPECT_FALSE(link.committed());
    EXPECT_EQ(link.forgotten.size(), 2u); // the write's reply and the close's
}
