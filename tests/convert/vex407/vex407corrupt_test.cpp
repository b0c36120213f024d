// Bad raw files are common (cut transfers, other files renamed .vbf): every one converts or
// fails with a message, in bounded time, and never crashes or hangs.

#include "convert/vex407/vex407convertxl.h"
#include "vex407fixture.h"
#include "vex407testbench.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace convert;

namespace fx = vex407fixture;

namespace {

// The limit is compared after a conversion returns, so it catches a slow one; a conversion that
// did not return would hold up the test itself.
constexpr auto kTimeLimit = std::chrono::seconds(5);

struct Outcome {
    std::string result, data, setup;
    std::vector<std::string> messages;
    std::chrono::steady_clock::duration took;
};

Outcome ConvertBad(const std::vector<uint8_t> &bytes)
{
    // The bench ends with this call, so sheets and messages are copied into the Outcome first.
    // Only the conversion call is timed, not the reading back.
    fx::TestBench bench;
    const auto start = std::chrono::steady_clock::now();
    Outcome o;
    o.result = bench.Convert<Vex407ConvertXl>("bad.vbf", bytes);
    o.took = std::chrono::steady_clock::now() - start;
    o.data = bench.Sheet("bad", "Data");
    o.setup = bench.Sheet("bad", "Setup");
    o.messages = bench.TakeMessages();
    return o;
}

class Vex407Corrupt : public testing::TestWithParam<fx::Fixture> {};

} // namespace

TEST_P(Vex407Corrupt, CutFilesGiveTheWholeSheetsOrAMessage)
{
    const fx::Fixture &fixture = GetParam();
    const Outcome whole = ConvertBad(fixture.bytes);
    // The undamaged fixture has to convert without a message, because silence is what marks a cut
    // as harmless below.
    ASSERT_TRUE(whole.messages.empty());
    for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
        // Multiplying before dividing keeps the steps even: a 1000-byte file is cut at 0, 62, 125
        // and so on up to 937 bytes. The first cut is an empty file, and the full length is not
        // reached.
        const std::size_t size = fixture.bytes.size() * sixteenth / 16;
        SCOPED_TRACE("cut at " + std::to_string(size) + " of " + std::to_string(fixture.bytes.size()));
        const Outcome cut =
            ConvertBad(std::vector<uint8_t>(fixture.bytes.begin(), fixture.bytes.begin() + size));
        EXPECT_LT(cut.took, kTimeLimit);
        EXPECT_NE(cut.result, "");
        if (cut.messages.empty()) {
            // Only padding was cut: the sheets are those of the whole file.
            EXPECT_EQ(cut.data, whole.data);
            EXPECT_EQ(cut.setup, whole.setup);
        } else {
            EXPECT_EQ(cut.messages.front().rfind("ERROR MESSAGE\nError when  reading from file", 0), 0u)
                << cut.messages.front();
        }
    }
}

TEST_P(Vex407Corrupt, FlippedHeaderAndSetupBytesNeverCrashOrHang)
{
    const fx::Fixture &fixture = GetParam();
    // Every header byte, and the setup bytes the writers decide on (fullscale, version, options,
    // distribution flags, code fields).
    std::vector<std::size_t> offsets = {0, 1, 2, 3, 4, 5, 6, 7};
    // Setup offsets count from the end of the 128-byte header, so 37 is byte 165 of the file. The
    // highest, byte 255, exists in every fixture that has a full header and setup block.
    for (std::size_t setupOffset : {15, 19, 20, 21, 37, 38, 44, 117, 124, 125, 126, 127})
        offsets.push_back(128 + setupOffset);
    for (std::size_t offset : offsets) {
        SCOPED_TRACE("byte " + std::to_string(offset) + " flipped");
        std::vector<uint8_t> bytes = fixture.bytes;
        // XOR with 0xFF inverts all eight bits, so the byte is sure to differ: family tag 151
        // becomes 104. The copy is fresh for each offset, so one byte differs at a time. Sheets
        // and messages are not checked, as the new value may still be a valid one.
        bytes[offset] ^= 0xFF;
        const Outcome o = ConvertBad(bytes);
        EXPECT_LT(o.took, kTimeLimit);
        EXPECT_NE(o.result, "");
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, Vex407Corrupt, testing::ValuesIn(fx::AllFixtures()),
                         [](const testing::TestParamInfo<fx::Fixture> &info) { return info.param.name; });

namespace {

// The four numbers go to offsets 107, 111, 115 and 123 of the first body block, and recordBytes
// goes to 101. A rows value of 0 means a Period# heading with nothing under it.
struct Ring {
    const char *name;
    uint32_t a, b, c, n;
    unsigned recordBytes;
    int rows;         // period rows written
    bool readFailure; // the table ends with the read error
};

// A Time data file (version 0x2500: no time distribution) whose ring description is replaced.
std::vector<uint8_t> TimeFileWithRing(const Ring &r)
{
    fx::FileBuilder f(4, 2, 0x2500);
    fx::BlockRef p = f.body.block();
    p.u8(21, 1).u8(101, r.recordBytes).u32(107, r.a).u32(111, r.b).u32(115, r.c).u32(123, r.n);
    f.body.padToBlock();
    // The 22 words after these empty blocks, 44 bytes, end the file. That is why
    // huge_ring_cut_short gets 22 rows of two bytes and then the read error.
    for (int block = 0; block < 4 + 7 + 1; ++block) // markers, areas, one block not used
        f.body.block();
    for (int word = 0; word < 22; ++word)
        f.body.add16(fx::LevelWord(60.0 + word));
    return f.bytes();
}

int PeriodRows(const std::string &data)
{
    // No heading gives -1, which differs from a table without rows. Otherwise the line ends from
    // the heading on are counted and the heading's own is taken off, so three of them mean two
    // rows. The table must come last on the sheet, or later lines would count as rows.
    const auto heading = data.find("Period#");
    if (heading == std::string::npos)
        return -1;
    int rows = 0;
    for (auto pos = data.find("\r\n", heading); pos != std::string::npos; pos = data.find("\r\n", pos + 2))
        ++rows;
    return rows - 1;
}

} // namespace

TEST(Vex407CorruptRing, MalformedRingsEndInBoundedTime)
{
    // The 11 rows of the sound case agree with the 5 slots from 17 to 21 of a ring of 22 and the 6
    // from 0 to 5. Equal ends, as in a_equals_c, give no row rather than a full turn.
    const std::vector<Ring> rings = {
        {"sound", 17, 20, 6, 22, 2, 11, false},
        {"a_equals_c", 5, 5, 5, 22, 2, 0, false},
        {"ring_size_zero", 2, 0, 9, 0, 2, 0, false},
        {"count_capped_at_ring_size", 0, 0, 4000000000u, 22, 2, 22, false},
        {"start_beyond_ring", 30, 0, 31, 22, 2, 0, true},
        {"start_far_beyond_the_file", 0xFFFFFFF0u, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 2, 0, true},
        {"huge_ring_cut_short", 0, 0, 0xFFFFFFF0u, 0xFFFFFFFFu, 2, 22, true},
        {"trigger_beyond_ring", 0, 0xFFFFFFFFu, 4, 22, 2, 4, false},
        {"record_size_below_two", 0, 0, 10, 22, 1, 0, false},
        {"odd_record_size", 0, 0, 10, 22, 7, 4, false},
    };
    for (const Ring &ring : rings) {
        SCOPED_TRACE(ring.name);
        const Outcome o = ConvertBad(TimeFileWithRing(ring));
        EXPECT_LT(o.took, kTimeLimit);
        EXPECT_EQ(PeriodRows(o.data), ring.rows) << o.data;
        EXPECT_EQ(!o.messages.empty(), ring.readFailure);
    }
}
