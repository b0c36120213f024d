// The packet fields and the frame codec, on bytes alone; truncated and corrupted input.

#include "platform/quaylink/packet_p.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace Quaylink;

namespace {

// Checks serialization in three steps: fields written and read back, frames classified by
// decodePacket, and valid frames damaged at random and then read as a client would read them. This
// helper links writing to reading: it rebuilds a packet from type and payload, so reading starts
// at the first byte with nothing kept from the writer. sampleFrame feeds the frame tests.
// readLikeAClient gets only those damaged frames that still decode as Ok.
Packet received(const Packet &sent) { return Packet::FromWire(sent.Type(), 7, sent.Payload()); }

TEST(Packet, FieldsComeBackInOrderAndLittleEndian)
{
    Packet p(PtFileInfo, PacketSize::Medium);
    p << true << uint32_t(0x01020304) << int32_t(-63001) << uint64_t(1) << int64_t(-2) << "B:\\MEAS" << PtFileSizeDiffers
      << std::string("\xC3\xA4", 2);
    // The bool gives 01 and 0x01020304 follows as 04 03 02 01. Nothing in these five bytes marks a
    // field's type, so reads must repeat the order and widths of the writes.
    EXPECT_EQ(p.Payload().substr(0, 5), std::string("\x01\x04\x03\x02\x01", 5)); // bool is one byte
    Packet r = received(p);
    bool b = false;
    uint32_t u = 0;
    int32_t i = 0;
    uint64_t big = 0;
    int64_t neg = 0;
    String text;
    // Starts at a value other than the one sent, so a read that stores nothing fails the check.
    PromptType prompt = PtDirBoth;
    std::string utf8;
    r >> b >> u >> i >> big >> neg >> text >> prompt >> utf8;
    EXPECT_TRUE(b);
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(i, -63001);
    EXPECT_EQ(big, 1u);
    EXPECT_EQ(neg, -2);
    EXPECT_EQ(text.str(), "B:\\MEAS");
    EXPECT_EQ(prompt, PtFileSizeDiffers);
    EXPECT_EQ(utf8, "\xC3\xA4");
    EXPECT_FALSE(r.Failed());
    // With nothing left over, the reads took exactly the bytes that the writes produced.
    EXPECT_FALSE(r.HasMoreData());
}

TEST(Packet, ReadStringCutsToTheBufferAndReportsTheFullLength)
{
    Packet p(PtChangeDirectory);
    p << std::string(300, 'a');
    Packet r = received(p);
    char buffer[260];
    // The buffer gets 259 characters and the terminator, while the result is the full 300. A
    // caller can compare it with the buffer size to notice the cut.
    EXPECT_EQ(r.ReadString(buffer, sizeof(buffer)), 300u);
    EXPECT_EQ(std::string(buffer), std::string(259, 'a'));
}

TEST(Packet, ACopySharesTheReadPositionAndAReplyCanBecomeTheNextRequest)
{
    Packet p(PtReadDirectory);
    p << true << true;
    WriteFileInfoToPacket(p, FileInfo("M0001", FaDirectory, 0, 5), true);
    p << false;
    Packet r = received(p);
    bool flag = false, clear = false, more = true;
    r >> flag >> clear;
    FileInfo info;
    ASSERT_TRUE(ReadFileInfoFromPacket(Packet(r), info, flag));
    EXPECT_TRUE(info.IsDirectory());
    EXPECT_EQ(r.RemainingDataSize(), 1u); // the copy advanced the original
    r >> more;
    EXPECT_FALSE(more);

    // Writing to a packet that has been read starts a new payload and keeps the type. The eight
    // bytes are the four bools and four bytes for the text, with nothing left of the reply.
    r << true << false << "" << false << false;
    EXPECT_EQ(r.Type(), PtReadDirectory);
    EXPECT_EQ(r.Payload(), std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
}

TEST(Packet, ReadsPastTheEndGiveZerosAndMarkThePacketFailed)
{
    Packet p(PtFileError);
    p << uint32_t(5) << uint32_t(0xFFFFFFF0); // a text length far beyond the payload
    p << "abc";
    Packet r = received(p);
    uint32_t e = 0;
    std::string name = "old";
    bool flag = true;
    // `e` is read whole. `name` then takes 0xFFFFFFF0 as its length with only seven bytes behind
    // it, which fails the packet and drops the rest, so `flag` reads as false.
    r >> e >> name >> flag;
    EXPECT_EQ(e, 5u);
    EXPECT_EQ(name, "");
    EXPECT_FALSE(flag);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.RemainingDataSize(), 0u);
}

// One input for decodePacket and the result it must give; `name` becomes the test's suffix.
struct FrameCase {
    const char *name;
    std::string bytes;
    DecodeResult expected;
};

class FrameDecode : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameDecode, ClassifiesTheBytes)
{
    Frame frame;
    // Starts at 99 so that the 0 expected for unfinished and corrupt input must have been stored
    // by the decoder. A caller can then advance by `consumed` without losing part of an unfinished
    // frame.
    size_t consumed = 99;
    EXPECT_EQ(decodePacket(GetParam().bytes.data(), GetParam().bytes.size(), frame, consumed), GetParam().expected);
    if (GetParam().expected != DecodeResult::Ok) {
        EXPECT_EQ(consumed, 0u);
    }
}

std::string sampleFrame()
{
    Packet p(PtRename);
    p << "a" << "b";
    return encodePacket(p, 3);
}

// Input that is merely short gives NeedMore, because later bytes could complete it; a wrong start
// or an oversized length gives Corrupt, because none could. hugeLength has no payload at all, so
// the length must be judged before the payload is awaited.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameDecode,
    testing::Values(FrameCase{"whole", sampleFrame(), DecodeResult::Ok},
                    FrameCase{"headerOnly", sampleFrame().substr(0, 12), DecodeResult::NeedMore},
                    FrameCase{"lastByteMissing", sampleFrame().substr(0, sampleFrame().size() - 1), DecodeResult::NeedMore},
                    FrameCase{"empty", "", DecodeResult::NeedMore},
                    FrameCase{"badMagic", "XX" + sampleFrame().substr(2), DecodeResult::Corrupt},
                    FrameCase{"hugeLength", encodeFrameHeader(PtReadBlock, 1, kMaxPayload + 1), DecodeResult::Corrupt}),
    [](const testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

TEST(FrameDecode, KeepsTypeSequenceAndPayload)
{
    // With two equal frames back to back, the decoder must stop at the end of the first, which is
    // half of the bytes.
    std::string bytes = sampleFrame() + sampleFrame();
    Frame frame;
    size_t consumed = 0;
    ASSERT_EQ(decodePacket(bytes.data(), bytes.size(), frame, consumed), DecodeResult::Ok);
    EXPECT_EQ(consumed, bytes.size() / 2);
    EXPECT_EQ(frame.type, PtRename);
    EXPECT_EQ(frame.sequence, 3u);
    Packet r = Packet::FromWire(frame.type, frame.sequence, frame.payload);
    EXPECT_EQ(r.ReadString(), "a");
    EXPECT_EQ(r.ReadString(), "b");
}

/// Reads a packet the way the clients do, with every loop bounded by the data.
size_t readLikeAClient(Packet r)
{
    size_t fields = 0;
    switch (r.Type()) {
    case PtReadDirectory: {
        bool flag = false, clear = false, more = false;
        r >> flag >> clear;
        while (r.RemainingDataSize() > 1) {
            FileInfo info;
            // The result can be ignored: a failed read leaves no data remaining, and that ends the
            // loop. The drive loop below ends on damaged input for the same reason.
            ReadFileInfoFromPacket(Packet(r), info, flag);
            ++fields;
        }
        r >> more;
        break;
    }
    case PtDriveList:
        while (r.HasMoreData()) {
            int32_t value = 0, icon = 0;
            uint32_t type = 0;
            String description;
            r >> value >> description >> type >> icon;
            ++fields;
        }
        break;
    default: {
        PromptType type;
        String a, b, c;
        bool hasS = false, hasD = false;
        r >> type >> a >> b >> c >> hasS >> hasD;
        FileInfo s, d;
        if (hasS)
            ReadFileInfoFromPacket(Packet(r), s, true);
        if (hasD)
            ReadFileInfoFromPacket(Packet(r), d, true);
        const char *data = nullptr;
        size_t size = 0;
        r.ReadBytes(data, size);
        // ReadBytes gives a pointer into the payload itself, not a copy, so the range must end
        // within it.
        if (data) {
            EXPECT_LE(data + size, r.Payload().data() + r.Payload().size());
        }
        fields = 1;
        break;
    }
    }
    // A failed packet must have nothing left to read; the loops above rely on this to end.
    EXPECT_TRUE(r.RemainingDataSize() == 0 || !r.Failed());
    return fields;
}

TEST(PacketFuzz, TruncatedAndCorruptedPacketsNeverReadOutOfBounds)
{
    // Each sample matches one branch of readLikeAClient: a folder listing, a drive list and a file
    // prompt.
    std::vector<Packet> samples;
    {
        Packet p(PtReadDirectory);
        p << true << true;
        for (int i = 0; i < 20; ++i)
            WriteFileInfoToPacket(p, FileInfo("file" + std::to_string(i), FaNormal, i * 1000, i), true);
        p << true;
        samples.push_back(p);
    }
    {
        Packet p(PtDriveList);
        p << int32_t(1) << "FLOPPY (B:)" << uint32_t(2) << int32_t(3) << int32_t(2) << "Hard Disk (C:)" << uint32_t(3)
          << int32_t(4);
        samples.push_back(p);
    }
    {
        Packet p(PtFilePrompt);
        p << PtFileBoth << "a" << "b" << "c" << true << true;
        WriteFileInfoToPacket(p, FileInfo("a", FaNormal, 1, 2), true);
        WriteFileInfoToPacket(p, FileInfo("b", FaNormal, 3, 4), true);
        p.WriteBytes("data", 4);
        samples.push_back(p);
    }
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced. Each
    // sample gets 1000 rounds of each kind of damage.
    std::mt19937 gen(42);
    for (const Packet &sample : samples) {
        std::string wire = encodePacket(sample, 9);
        for (int round = 0; round < 3000; ++round) {
            std::string bytes = wire;
            switch (round % 3) {
            case 0: // truncated
                // The new size is between 0 and one less than the full size, so at least one byte
                // is always lost.
                bytes.resize(gen() % bytes.size());
                break;
            case 1: // a few bytes flipped, header included
                for (int k = 0; k < 3; ++k)
                    bytes[gen() % bytes.size()] = static_cast<char>(gen());
                break;
            default: // random payload under a valid header
                // The header stays whole and its length still fits, so these rounds get past the
                // decoder and exercise the field readers.
                for (size_t k = kFrameHeaderSize; k < bytes.size(); ++k)
                    bytes[k] = static_cast<char>(gen());
                break;
            }
            Frame frame;
            size_t consumed = 0;
            DecodeResult result = decodePacket(bytes.data(), bytes.size(), frame, consumed);
            if (result != DecodeResult::Ok)
                continue;
            ASSERT_LE(consumed, bytes.size());
            // Uses the sample's type rather than the decoded one, so a damaged type field still
            // leads to the branch made for this layout.
            readLikeAClient(Packet::FromWire(sample.Type(), frame.sequence, frame.payload));
        }
    }
}

} // namespace
