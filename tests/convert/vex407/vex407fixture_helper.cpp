/*
 * Encodes values into the Vex407 field formats and puts whole raw files together from them. The
 * FileBuilder constructor fills header and setup with defaults, and a test may then overwrite
 * fields by offset. bytes() joins the three parts and sets the block count last; str() gives the
 * same bytes as a string.
 */
#include "vex407fixture.h"

#include <cmath>

namespace vex407fixture {

uint16_t LevelWord(double dB)
{
    // Hundredths of a dB from 64 dB: 72.4 gives 840, and 60.0 gives -400, stored as 0x7E70. The
    // mask leaves the top bit clear for the overload flag.
    const long v = std::lround(dB * 100.0) - 6400;
    return static_cast<uint16_t>(v & 0x7FFF);
}

uint16_t RtWord(double seconds, int status, bool overload)
{
    // Thirteen bits hold at most 81.91 s; 82 s would wrap to 0.08.
    uint16_t word = static_cast<uint16_t>(std::lround(seconds * 100.0) & 0x1FFF);
    if (status == 1)
        word |= 0x4000;
    else if (status == 2)
        word |= 0x2000;
    if (overload)
        word |= 0x8000;
    return word;
}

std::array<uint8_t, 4> InstrumentFloatBytes(double value)
{
    if (value == 0.0)
        return {0, 0, 0, 0x40};
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // For 1000.0, 0.9765625 * 2^24 with exponent 10 gives the bytes 00 00 FA 4A.
    long mantissa = std::lround(std::ldexp(fraction, 24));
    // Rounding can reach 2^24, one bit more than the three mantissa bytes hold.
    if (mantissa >= (1L << 24)) {
        mantissa >>= 1;
        ++exponent;
    }
    const uint8_t top = static_cast<uint8_t>(((exponent + 64) & 0x7F) | (value < 0 ? 0x80 : 0));
    return {static_cast<uint8_t>(mantissa), static_cast<uint8_t>(mantissa >> 8),
            static_cast<uint8_t>(mantissa >> 16), top};
}

std::vector<uint8_t> InstrumentFloatField(double value)
{
    const auto b = InstrumentFloatBytes(value);
    return std::vector<uint8_t>(b.begin(), b.end());
}

FileBuilder::FileBuilder(unsigned mode, unsigned dataKind, uint16_t version, unsigned familyTag)
{
    header.u8(2, mode).u8(3, dataKind).u16(4, version).u8(6, familyTag);
    setup.text(1, "ROOM01")
        .bcd(7, "0012")
        .bcd(9, "150399134507")
        .u8(15, 2)
        .bcd(16, "000130")
        .u8(19, 0)
        .u8(20, 30)
        .u8(21, 0)
        .u16(22, LevelWord(80.0))
        .u16(24, LevelWord(60.0))
        .bcd(26, "120000")
        .i16(29, 10)
        .u16(31, LevelWord(94.0))
        .u32(33, 1234)
        .i16(37, 25)
        .u16(39, 7)
        .bcd(41, "000200")
        .u8(44, 0)
        .bcd(61, "123000")
        .u16(64, LevelWord(70.0))
        .u8(66, 2)
        .u8(67, 3)
        .put(107, InstrumentFloatField(1000.0))
        .bcd(111, "150399140007")
        .u8(117, 0)
        .i16(118, 16)
        .u16(124, version)
        .u16(126, 0);
    // Percentile settings: tenths of a per cent from version 0x3010 on, whole per cent before.
    const int tenths[8] = {10, 50, 100, 500, 900, 950, 990, 5};
    const int whole[8] = {1, 10, 50, 90, 95, 0, 5, 99};
    // The cast is signed, so a version from 0x8000 on gets whole per cent.
    for (int k = 0; k < 8; ++k)
        setup.i16(45 + 2 * k, static_cast<int16_t>(version) >= 0x3010 ? tenths[k] : whole[k]);
}

std::vector<uint8_t> FileBuilder::bytes() const
{
    std::vector<uint8_t> out = header.data();
    out.insert(out.end(), setup.data().begin(), setup.data().end());
    out.insert(out.end(), body.data().begin(), body.data().end());
    // A partial last block counts as one: 300 bytes make 3. The count goes into the copy and
    // replaces whatever header held in bytes 0 and 1.
    const std::size_t blocks = (out.size() + 127) / 128;
    out[0] = static_cast<uint8_t>(blocks);
    out[1] = static_cast<uint8_t>(blocks >> 8);
    return out;
}

std::string FileBuilder::str() const
{
    const auto b = bytes();
    return std::string(b.begin(), b.end());
}

} // namespace vex407fixture
