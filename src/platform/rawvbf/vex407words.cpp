/*
 * Turns raw stored words into levels, times, floats and percentile settings by masking flag bits
 * and scaling integers. The level decoders build on Vex407LevelHundredths, which stays in integers
 * so that range checks are exact. None of them tests for the no-value patterns, so
 * IsVex407SpecialLevel has to be asked first.
 */
#include "platform/rawvbf/vex407words.h"

#include <cmath>
#include <cstdio>

namespace rawvbf {

namespace {

// Decoded as levels, 0x4054 would pass for -99.00 dB and 0x3FAC for 227.00 dB.
constexpr uint16_t kNoValueA = 0x4054;
constexpr uint16_t kNoValueB = 0x3FAC;
constexpr uint16_t kRtNoValue = 0xFFFF;

} // namespace

bool IsVex407SpecialLevel(uint16_t word)
{
    const uint16_t low = word & 0x7FFF;
    return low == kNoValueA || low == kNoValueB;
}

int Vex407LevelHundredths(uint16_t word)
{
    int v = word & 0x7FFF;
    // Bit 14 is the sign: 0x7FFF becomes -1, which gives 6399, or 63.99 dB.
    if (v & 0x4000)
        v -= 0x8000;
    return v + 6400;
}

double Vex407LevelWordToDb(uint16_t word)
{
    return Vex407LevelHundredths(word) * 0.01 + 0.001;
}

bool IsVex407OverRange(uint16_t word, int fullscale)
{
    return Vex407LevelHundredths(word) > (fullscale + 90) * 100;
}

int LevelWordStatus(uint16_t word)
{
    // 0xFFFF has both status bits set, so it must be ruled out before they are tested.
    if (word == kRtNoValue)
        return 0;
    if (word & 0x4000)
        return 1;
    if (word & 0x2000)
        return 2;
    return 0;
}

double LevelWordValue(uint16_t word)
{
    return word == kRtNoValue ? 0.0 : LevelWordToDb(word);
}

double LevelWordToDb(uint16_t word)
{
    return (word & 0x1FFF) * 0.01;
}

double InstrumentFloat(const uint8_t bytes[4])
{
    const uint32_t fraction = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
    const int exponent = (bytes[3] & 0x7F) - 64;
    // The fraction counts as a part of 2^24, hence the 24. Bytes 00 00 80 41 give 2^23 x 2^(1-24)
    // = 1.0.
    const double value = std::ldexp(static_cast<double>(fraction), exponent - 24);
    return (bytes[3] & 0x80) ? -value : value;
}

int Vex407PercentileTenths(int16_t setting, uint16_t version)
{
    // The version compares as signed, so 0x8000 and above count as older.
    if (Vex407VersionAtLeast(version, 0x3010))
        return setting;
    const int tenths = setting * 10;
    return tenths == 0 ? 1 : tenths;
}

std::string Vex407PercentileName(int16_t setting, uint16_t version)
{
    char text[32];
    std::snprintf(text, sizeof text, "L%4.1f", Vex407PercentileTenths(setting, version) * 0.1);
    return text;
}

} // namespace rawvbf
