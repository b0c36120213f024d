#pragma once

// Decoders of the numbers stored in Vex407 files: level words, reverberation-time (RT) words,
// the instrument's own 4-byte float and percentile settings.
//
// A level word's low 15 bits are a signed 15-bit number v (bit 14 the sign); the level is
// (v + 6400) / 100 dB. Bit 15 is no part of the level: band records and time periods keep an
// overload flag there. Two bit patterns mean "no value".
//
// @code
//   const uint16_t word = 0x83E8;                        // v = 1000, bit 15 set
//   if (!rawvbf::IsVex407SpecialLevel(word))
//       level = rawvbf::Vex407LevelWordToDb(word);       // 74.001 dB
//   const bool overload = (word & 0x8000) != 0;          // true
// @endcode

#include <cstdint>
#include <string>

namespace rawvbf {

/// True when @p word holds no value (low 15 bits 0x4054 or 0x3FAC).
bool IsVex407SpecialLevel(uint16_t word);

/// The level of @p word in hundredths of a dB (v + 6400), no-value check not included.
int Vex407LevelHundredths(uint16_t word);

/// The level of @p word in dB, 0.001 dB above the stored level so one-decimal rounding is stable.
double Vex407LevelWordToDb(uint16_t word);

/// True when the level of @p word lies above the top of the measuring range, fullscale + 90 dB.
bool IsVex407OverRange(uint16_t word, int fullscale);

/// Status of an RT word: 0 none (also for 0xFFFF), 1 bit 0x4000, 2 bit 0x2000.
int LevelWordStatus(uint16_t word);

/// Value of an RT word in seconds; 0.0 for 0xFFFF (no value).
double LevelWordValue(uint16_t word);

/// (word AND 0x1FFF) x 0.01, without the no-value check.
double LevelWordToDb(uint16_t word);

/// The instrument's float: 24-bit fraction, exponent (b3 AND 0x7F) - 64, sign in bit 7 of b3.
double InstrumentFloat(const uint8_t bytes[4]);

/// A percentile setting in tenths of a per cent. From @p version 0x3010 on the setting is stored
/// in tenths; older files store whole per cent, and a stored 0 reads as 0.1 %.
int Vex407PercentileTenths(int16_t setting, uint16_t version);

/// The percentile's name, "L%4.1f" of the setting in per cent («L 1.0», «L90.0»).
std::string Vex407PercentileName(int16_t setting, uint16_t version);

/// True when the firmware @p version, read as a signed 16-bit number, is at least @p gate.
inline bool Vex407VersionAtLeast(uint16_t version, int gate)
{
    return static_cast<int16_t>(version) >= gate;
}

} // namespace rawvbf
