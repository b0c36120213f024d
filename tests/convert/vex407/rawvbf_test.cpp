/*
 * Checks the decoding of measurement files from single words up to whole headers and blocks. Word,
 * float and name tests call the decoders directly, while reader and probe tests write fixture
 * bytes into a temporary tree and reopen them as a stream, since the readers work from the
 * stream's current position. Literal words and bytes anchor the decoders, and the fixture encoders
 * are then checked against them, so the two sides cannot agree on a shared mistake. The last test
 * covers streams made over a descriptor that someone else owns.
 */
#include "platform/rawvbf/rawvbf.h"
#include "platform/rawvbf/vex407file.h"
#include "platform/rawvbf/vex407names.h"
#include "platform/rawvbf/vex407words.h"
#include "support/temptree.h"
#include "vex407fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace rawvbf;

using vexhaul::test::TempTree;
namespace fx = vex407fixture;

namespace {

// Lets unique_ptr own a stream. The deleter is not called for a null pointer, so a failed open
// does not reach fclose.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Writes the bytes under the given name and reopens them in binary mode. The tree must outlive the
// returned stream's use, so the tests declare it first.
File OpenBytes(const TempTree &tree, const std::string &name, const std::string &bytes)
{
    return File(std::fopen(tree.write(name, bytes).c_str(), "rb"));
}

// Builds a header in memory for the describing functions, without a file. The block count is not
// set here.
RawFileHeader Header(unsigned mode, unsigned kind, uint16_t version, unsigned tag)
{
    RawFileHeader h;
    h.mode = static_cast<uint8_t>(mode);
    h.dataKind = static_cast<uint8_t>(kind);
    h.version = version;
    h.familyTag = static_cast<uint8_t>(tag);
    return h;
}

} // namespace

TEST(Vex407Words, LevelWordsDecodeAndNoValuePatternsIgnoreBit15)
{
    // The low 15 bits are a signed count of hundredths of a dB relative to 64, plus 0.001. 0x1000
    // is 4096, so 64.001 + 40.96 = 104.961; 0x7FFF is -1 and gives 63.991. Bit 15 does not change
    // the level, as 0x9000 shows.
    EXPECT_NEAR(Vex407LevelWordToDb(0x0000), 64.001, 1e-9);
    EXPECT_NEAR(Vex407LevelWordToDb(0x7FFF), 63.991, 1e-9);
    EXPECT_NEAR(Vex407LevelWordToDb(0x1000), 104.961, 1e-9);
    EXPECT_NEAR(Vex407LevelWordToDb(0x9000), 104.961, 1e-9);
    for (uint16_t w : {0x4054, 0xC054, 0x3FAC, 0xBFAC})
        EXPECT_TRUE(IsVex407SpecialLevel(w)) << std::hex << w;
    for (uint16_t w : {0x4055, 0x0054, 0x0000, 0x7FFF})
        EXPECT_FALSE(IsVex407SpecialLevel(w)) << std::hex << w;
    // With a setting of 25 the limit is 115 dB: 0x13EC is 5100, exactly 51.00 above 64, and still
    // in range. One hundredth more is over range.
    EXPECT_TRUE(IsVex407OverRange(0x13ED, 25));
    EXPECT_FALSE(IsVex407OverRange(0x13EC, 25));
    EXPECT_EQ(fx::LevelWord(64.0), 0x0000);
    EXPECT_EQ(fx::LevelWord(63.99), 0x7FFF);
    for (double dB : {-99.0, 0.0, 38.2, 64.0, 115.0, 147.6})
        EXPECT_NEAR(Vex407LevelWordToDb(fx::LevelWord(dB)), dB + 0.001, 1e-9) << dB;
}

TEST(Vex407Words, RtWordsGiveStatusAndSeconds)
{
    struct Case {
        uint16_t word;
        int status;
        double seconds;
    };
    // The low 13 bits are hundredths of a second: 0x64 is 100, hence 1.0. Bit 0x4000 gives status
    // 1 and wins over bit 0x2000, which gives 2; bit 0x8000 has no effect. 0xFFFF as a whole means
    // no value and reads as 0.0.
    for (const Case &c : {Case{0xFFFF, 0, 0.0}, Case{0x4064, 1, 1.0}, Case{0x2064, 2, 1.0},
                          Case{0x8064, 0, 1.0}, Case{0x6064, 1, 1.0}, Case{0x1FFF, 0, 81.91}}) {
        EXPECT_EQ(LevelWordStatus(c.word), c.status) << std::hex << c.word;
        EXPECT_NEAR(LevelWordValue(c.word), c.seconds, 1e-9) << std::hex << c.word;
    }
    // The plain dB conversion does not treat 0xFFFF specially: its low 13 bits are 8191, hence
    // 81.91. A caller has to sort out the no-value word itself.
    EXPECT_NEAR(LevelWordToDb(0xFFFF), 81.91, 1e-9);
    EXPECT_EQ(fx::RtWord(1.0, 1), 0x4064);
}

TEST(Vex407Words, InstrumentFloatAndItsEncoderAgree)
{
    // The bytes run from the lowest mantissa byte to the sign and exponent byte. The mantissa is a
    // fraction, so 0x80 on top is 0.5, scaled by two to the power of the exponent minus 0x40: 0x41
    // gives 0.5 * 2 = 1.0. 0xC0 is the sign bit with exponent 0x40, hence -0.5. A zero mantissa is
    // zero whatever the exponent.
    const uint8_t one[4] = {0x00, 0x00, 0x80, 0x41};
    const uint8_t minusHalf[4] = {0x00, 0x00, 0x80, 0xC0};
    const uint8_t zero[4] = {0x00, 0x00, 0x00, 0x41};
    EXPECT_DOUBLE_EQ(InstrumentFloat(one), 1.0);
    EXPECT_DOUBLE_EQ(InstrumentFloat(minusHalf), -0.5);
    EXPECT_DOUBLE_EQ(InstrumentFloat(zero), 0.0);
    for (double v : {1.0, -0.5, 1000.0, 1.5625, 3150.5, 0.0, -12345.25}) {
        const auto b = fx::InstrumentFloatBytes(v);
        EXPECT_DOUBLE_EQ(InstrumentFloat(b.data()), v) << v;
    }
}

// Files at 0x3000 store whole per cent, files at 0x3010 store tenths: 90 and 500 become 90.0 and
// 50.0. A stored 0 means 0.1 in the old form but 0.0 in the new one.
TEST(Vex407Words, PercentileSettingsFollowTheVersionRule)
{
    EXPECT_EQ(Vex407PercentileName(1, 0x3000), "L 1.0");
    EXPECT_EQ(Vex407PercentileName(90, 0x3000), "L90.0");
    EXPECT_EQ(Vex407PercentileName(0, 0x3000), "L 0.1");
    EXPECT_EQ(Vex407PercentileName(500, 0x3010), "L50.0");
    EXPECT_EQ(Vex407PercentileName(0, 0x3010), "L 0.0");
    // The version is compared as a signed number: 0x8000 is an old file.
    EXPECT_EQ(Vex407PercentileTenths(5, 0x8000), 50);
}

TEST(Vex407Names, CodesOutsideATableGiveTheFallbackText)
{
    // The padding spaces belong to the table text. Code 57 is the last valid one here, so 58 tests
    // the edge.
    EXPECT_STREQ(Vex407Name(vex407names::kFrequency, 57), "PeakW  ");
    EXPECT_STREQ(Vex407Name(vex407names::kFrequency, 58), kVex407UnknownName);
    EXPECT_STREQ(Vex407Name(vex407names::kNoiseType, 9), kVex407UnknownName);
    EXPECT_STREQ(Vex407Name(vex407names::kModeShort, 255), kVex407UnknownName);
    EXPECT_STREQ(Vex407Name(vex407names::kModeShort, -1), kVex407UnknownName);
    // Unlike the tables above, an unknown mode gives an empty string, which is why the header
    // descriptions below read " data" with a leading space.
    EXPECT_EQ(Vex407ModeName(12), "");
}

TEST(Vex407Probe, DescribesHeaders)
{
    EXPECT_EQ(DescribeVex407File(Header(1, 2, 0x2600, 156)), "Unknown");
    EXPECT_EQ(DescribeVex407File(Header(0, 2, 0x2600, 151)), " data");
    EXPECT_EQ(DescribeVex407File(Header(3, 1, 0x2600, 151)), "RT setup");
    EXPECT_EQ(DescribeVex407File(Header(6, 3, 0x2600, 0)), "Event");
    EXPECT_EQ(DescribeVex407File(Header(12, 2, 0x2600, 151)), " data");

    // The text is cut from the version's hexadecimal digits. Family 151 takes the first three, so
    // 3215 reads 3.21; family 0 skips the second, giving 3.15. Leading zeros are dropped first, so
    // 0x0260 also reads 2.60. 0x8000 is negative as a signed number and extends to ffff8000, which
    // gives f.ff.
    EXPECT_EQ(DescribeVex407Version(Header(1, 2, 0x3215, 0)), "0 ver. 3.15");
    EXPECT_EQ(DescribeVex407Version(Header(1, 2, 0x3215, 151)), "151 ver. 3.21");
    EXPECT_EQ(DescribeVex407Version(Header(1, 2, 0x2600, 151)), "151 ver. 2.60");
    EXPECT_EQ(DescribeVex407Version(Header(1, 2, 0x0260, 151)), "151 ver. 2.60");
    EXPECT_EQ(DescribeVex407Version(Header(1, 2, 0x0260, 0)), "0 ver. 2.0");
    EXPECT_EQ(DescribeVex407Version(Header(1, 2, 0x0000, 151)), "151 ver. 0.");
    EXPECT_EQ(DescribeVex407Version(Header(1, 2, 0x8000, 156)), "156 ver. f.ff");
}

TEST(Vex407Probe, TypesEveryFixtureAndRefusesShortOrForeignFiles)
{
    TempTree tree;
    for (const fx::Fixture &fixture : fx::AllFixtures()) {
        SCOPED_TRACE(fixture.name);
        File f =
            OpenBytes(tree, fixture.name + ".vbf", std::string(fixture.bytes.begin(), fixture.bytes.end()));
        RawFileHeader header;
        std::fseek(f.get(), 300, SEEK_SET); // the probe rewinds
        EXPECT_EQ(IsVex407File(f.get(), header), 1);
        // A successful probe leaves the stream just behind the seven header bytes.
        EXPECT_EQ(std::ftell(f.get()), 7);
        EXPECT_EQ(DescribeVex407File(header), fixture.kindText);
        EXPECT_EQ(DescribeVex407Version(header), fixture.versionText);
        // A partly filled last block counts as a whole one: 129 bytes would be 2 blocks.
        EXPECT_EQ(header.blockCount, (fixture.bytes.size() + 127) / 128);
    }

    RawFileHeader header;
    File shortFile = OpenBytes(tree, "short.vbf", std::string(5, '\x01'));
    // Five bytes cannot fill the seven-byte header. A negative result keeps this case apart from
    // 0, a readable header of another family.
    EXPECT_EQ(IsVex407File(shortFile.get(), header), -5);

    fx::FileBuilder vex412(1, 2, 0x0110, 156);
    File foreign = OpenBytes(tree, "412.vbf", vex412.str());
    EXPECT_EQ(IsVex407File(foreign.get(), header), 0);
    // The header is filled in even when the probe refuses the file, so a caller can still describe
    // it.
    EXPECT_EQ(header.familyTag, 156);
    EXPECT_EQ(DescribeVex407File(header), "Unknown");
}

TEST(Vex407Readers, SetupBlockFieldsLandAtTheirOffsets)
{
    TempTree tree;
    fx::FileBuilder file(1, 2, 0x3010);
    // These calls overwrite fields of the prepared setup block; the other values checked below,
    // such as ROOM01, come from the builder.
    file.setup.u16(126, 0x2100).u8(117, 1).i16(29, -6).u32(33, 0x01020304);
    File f = OpenBytes(tree, "s.vbf", file.str());
    // The setup block is the second block, and the reader does not seek to it by itself.
    std::fseek(f.get(), 128, SEEK_SET);
    Vex407SetupBlock s;
    ASSERT_TRUE(ReadVex407SetupBlock(f.get(), s));
    EXPECT_EQ(std::ftell(f.get()), 256);
    EXPECT_EQ(std::string(s.directoryName, 6), "ROOM01");
    EXPECT_EQ(s.fileNumber[1], 0x12);
    EXPECT_EQ(s.startDateTime[0], 0x15);
    EXPECT_EQ(s.startDateTime[5], 0x07);
    EXPECT_EQ(s.mainTimeConstant, 2);
    EXPECT_EQ(s.frequency, 30);
    EXPECT_EQ(s.triggerUpLevel, fx::LevelWord(80.0));
    EXPECT_EQ(s.gain, -6);
    EXPECT_EQ(s.distributionCounter, 0x01020304u);
    EXPECT_EQ(s.fullscale, 25);
    EXPECT_EQ(s.averageCounter, 7);
    EXPECT_EQ(s.percentiles[0], 10);
    EXPECT_EQ(s.percentiles[7], 5);
    EXPECT_EQ(s.triggerEndClock[1], 0x30);
    EXPECT_EQ(s.eventEndDelay, 3);
    EXPECT_DOUBLE_EQ(InstrumentFloat(s.freeFrequency), 1000.0);
    EXPECT_EQ(s.endDateTime[4], 0x00);
    EXPECT_EQ(s.endDateTime[3], 0x14);
    EXPECT_EQ(s.timeDistributionStored, 1);
    EXPECT_EQ(s.fftAverageCount, 16);
    EXPECT_EQ(s.version, 0x3010);
    EXPECT_EQ(s.options, 0x2100);
}

TEST(Vex407Readers, ShortReadFailsAndLeavesZerosNotLeftovers)
{
    TempTree tree;
    fx::FileBuilder file(1, 2, 0x3010);
    // Bytes 0 to 39 of the setup block survive. The full scale lies before the cut and the version
    // behind it, so the two preset values below must end up as 25 and 0.
    std::string bytes = file.str().substr(0, 128 + 40); // cut inside the setup block
    File f = OpenBytes(tree, "cut.vbf", bytes);
    std::fseek(f.get(), 128, SEEK_SET);
    Vex407SetupBlock s;
    s.version = 0x1234;
    s.fullscale = 99;
    EXPECT_FALSE(ReadVex407SetupBlock(f.get(), s));
    EXPECT_EQ(std::string(s.directoryName, 6), "ROOM01"); // read as far as it went
    EXPECT_EQ(s.fullscale, 25);
    EXPECT_EQ(s.version, 0); // zeroed, not the earlier value
    EXPECT_EQ(std::ftell(f.get()), static_cast<long>(bytes.size()));
}

TEST(Vex407Readers, ListReadersStopAtTheFirstShortRecordAndIgnoreCountsBelowOne)
{
    TempTree tree;
    fx::Bytes b;
    // A record is a one-byte code and a four-byte period. The 13 bytes hold two whole records and
    // then code 9 with half its period, so the third record keeps its code although the call
    // fails.
    b.add8(3).add32(7).add8(4).add32(0x80000001u).add8(9).add16(1); // two and a half markers
    File f = OpenBytes(tree, "items", std::string(b.data().begin(), b.data().end()));
    Vex407PeriodItem items[4];
    EXPECT_TRUE(ReadVex407PeriodItems(f.get(), items, 0));
    EXPECT_TRUE(ReadVex407PeriodItems(f.get(), items, -3));
    EXPECT_EQ(std::ftell(f.get()), 0);
    EXPECT_FALSE(ReadVex407PeriodItems(f.get(), items, 4));
    EXPECT_EQ(items[0].code, 3);
    EXPECT_EQ(items[0].period, 7u);
    EXPECT_EQ(items[1].period, 0x80000001u);
    EXPECT_EQ(items[2].code, 9);
    EXPECT_EQ(items[3].code, 0);

    // A count beyond the caller's array is cut to it.
    std::rewind(f.get());
    // The span holds two items, so the count of 100 is cut to 2, ten bytes are consumed and the
    // call succeeds.
    EXPECT_TRUE(ReadVex407PeriodItems(f.get(), std::span(items, 2), 100));
    EXPECT_EQ(std::ftell(f.get()), 10);
}

namespace {

// A stream over an open descriptor reads the file from its start wherever the descriptor's
// position was left, and closing it leaves the descriptor to its owner; a descriptor that is
// not open gives no stream.
TEST(RawStream, StartsAtTheFileStartAndLeavesTheDescriptorOpen)
{
    TempTree tree;
    const std::string path = tree.write("m.vbf", fx::FileBuilder(1, 2, 0x3010).str());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Position 200 lies inside the second block, where a header read would give wrong values. The
    // second pass also relies on the descriptor having survived the closing of the first stream.
    for (off_t position : {off_t(0), off_t(200)}) {
        SCOPED_TRACE(position);
        ASSERT_EQ(::lseek(fd, position, SEEK_SET), position);
        File stream(RawStreamOn(fd));
        ASSERT_NE(stream, nullptr);
        RawFileHeader header;
        ASSERT_TRUE(ReadRawFileHeader(stream.get(), header));
        EXPECT_EQ(header.blockCount, 2);
        EXPECT_EQ(header.mode, 1);
        EXPECT_EQ(header.familyTag, kVex407FamilyTag);
    }
    char first = 0;
    // pread succeeds only on an open descriptor and does not depend on its position.
    EXPECT_EQ(::pread(fd, &first, 1, 0), 1) << "closing the stream closed the descriptor";
    ::close(fd);
    EXPECT_EQ(RawStreamOn(-1), nullptr);
}

} // namespace
