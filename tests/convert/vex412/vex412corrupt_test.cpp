// Bad raw files are common (cut transfers, other files renamed .vbf): every one converts or
// fails with a message, in bounded time, and never crashes or hangs.

#include "convert/vex412/vex412convertxl.h"
#include "vex412fixture.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace convert;

namespace fx = vex412fixture;

namespace {

// Applies to a single conversion, not to a whole test: ConvertData times just the Convert call,
// without creating the bench or reading the sheet back.
constexpr auto kTimeLimit = std::chrono::seconds(5);

struct NamedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Gives one convertible file for each of the header modes 1, 2 and 3, plus one of mode 1 that ends
// right after the setup block, so damage is tried against four layouts.
std::vector<NamedFile> ModeFiles()
{
    std::vector<NamedFile> files;
    {
        fx::LevelFile level = fx::StandardLevelFile();
        level.file.setup.u16(126, 0x40).u8(48, 0x3F);
        files.push_back({"level", level.bytes()});
    }
    {
        fx::FileBuilder power(2, 2);
        fx::Bytes block;
        block.u16(7, fx::LevelWord(80)).u32(11, 5000);
        std::vector<fx::PowerPosition> positions(
            41, fx::PowerPosition{0x4000, 0x4100, 0x4200, 0x3000, 0x2100, 0x2080});
        files.push_back({"power", fx::PowerFileBytes(power, block, positions)});
    }
    {
        fx::FileBuilder kommune(3, 2);
        kommune.body = fx::Bytes(119 + 127);
        for (std::size_t offset = 20; offset < 119 + 100; offset += 2)
            kommune.body.u16(offset, 0x4000 + static_cast<unsigned>(offset));
        files.push_back({"kommune", kommune.bytes()});
    }
    files.push_back({"setup_only", fx::FileBuilder(1, 1).bytes()});
    return files;
}

using Outcome = fx::Converted;

Outcome ConvertBad(const std::vector<uint8_t> &bytes)
{
    return fx::ConvertData("bad", bytes);
}

} // namespace

TEST(Vex412Corrupt, FilesCutAtEveryFewBytesGiveAWorkbookAndOneReadError)
{
    for (const NamedFile &file : ModeFiles()) {
        // The intact file has to convert without a message, or a message after a cut would prove
        // nothing about the cut.
        ASSERT_TRUE(ConvertBad(file.bytes).messages.empty()) << file.name;
        // Starts with an empty file. Multiples of 5 alternate between even and odd, so cuts fall
        // between 16-bit words as well as inside them.
        for (std::size_t size = 0; size < file.bytes.size(); size += 5) {
            SCOPED_TRACE(file.name + " cut at " + std::to_string(size));
            const Outcome o = ConvertBad(std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + size));
            EXPECT_LT(o.took, kTimeLimit);
            EXPECT_NE(o.result, "");
            // Only padding of the setup-only file can go without a message.
            if (file.name != "setup_only" || size < 256) {
                // Stops here when the count is wrong, because front() on an empty vector is
                // undefined.
                ASSERT_EQ(o.messages.size(), 1u);
                EXPECT_EQ(o.messages.front().rfind("ERROR MESSAGE\nError when  reading from file", 0), 0u)
                    << o.messages.front();
            }
        }
    }
}

TEST(Vex412Corrupt, HostileCountsCodesAndPositionsStayBounded)
{
    // Offsets of the file: header 0..6, setup 128 + offset, level block 256 + offset.
    const std::vector<std::size_t> offsets = {
        0,         1,         2,         3,         6,         128 + 27,  128 + 28,  128 + 29,
        128 + 30,  128 + 47,  128 + 52,  128 + 53,  128 + 55,  128 + 56,  128 + 61,  128 + 62,
        128 + 65,  128 + 76,  128 + 77,  128 + 78,  128 + 126, 256 + 5,   256 + 58,  256 + 113,
        256 + 114, 256 + 115, 256 + 116, 256 + 119, 256 + 120, 256 + 123, 256 + 124, 256 + 127};
    for (const NamedFile &file : ModeFiles()) {
        for (std::size_t offset : offsets) {
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
                // The setup-only file has 256 bytes, so the level block offsets lie past its end
                // and are skipped rather than written out of bounds.
                if (offset >= file.bytes.size())
                    continue;
                SCOPED_TRACE(file.name + " byte " + std::to_string(offset) + " = " + std::to_string(value));
                std::vector<uint8_t> bytes = file.bytes;
                // At most one byte differs from the intact file, since the copy is made anew for
                // each value. At 128 + 62 = 190, for example, this changes the setup flag that
                // says whether a distribution is stored.
                bytes[offset] = value;
                const Outcome o = ConvertBad(bytes);
                EXPECT_LT(o.took, kTimeLimit);
                EXPECT_NE(o.result, "");
                // No message is fine too: writing 0x00 over a byte that is already zero leaves the
                // file intact.
                EXPECT_LE(o.messages.size(), 2u);
            }
        }
    }
}
