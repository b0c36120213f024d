#pragma once

// The reader's band tables: band numbers count so that 1 kHz is band 10 x bands-per-octave
// (10 in octaves, 30 in third octaves, 120 in 1/12, 240 in 1/24 octaves).

#include <string>

namespace measreader {

/// Bands per octave of a bandwidth code (1 octave, 2 third, 3 twelfth, 4 twenty-fourth); 1 for
/// any other code.
int bandsPerOctave(int bandwidth);
/// Centre frequency in Hz of @p band.
double bandFrequency(int band, int bandwidth);
/// Nearest band of frequency @p hz.
int bandIndexOf(double hz, int bandwidth);
/// The band's text: nominal frequencies for octaves and third octaves ("31.5 Hz", "1.0 kHz"),
/// the exact centre frequency for finer bands.
std::string bandName(int band, int bandwidth);

} // namespace measreader
