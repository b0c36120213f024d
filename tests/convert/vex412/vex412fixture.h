#pragma once

// Builds small Vex412 raw files for tests, and the bench the converter tests share: a temp
// folder, scripted message boxes, TAB-separated text sheets and helpers to read them back.
//
// @code
//   vex412fixture::LevelFile level;
//   level.leq.u16(18, vex412fixture::LevelWord(72.4));   // A-weighted Leq
//   level.markers = {{'A', 6, 7}};
//   vex412fixture::TestBench bench;
//   bench.Convert(converter, "m.vbf", level.bytes());
//   std::vector<std::string> lines = bench.SheetLines("m", "Data");
// @endcode

#include "convert/converterbench.h"
#include "convert/vex412/vex412convertxl.h"
#include "support/rawbytes.h"
#include "support/temptree.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vex412fixture {

using vexhaul::test::BlockRef;
using vexhaul::test::Bytes;

/// The level word of @p dB: 1/128 dB from -64 dB.
uint16_t LevelWord(double dB);

/// Header, setup block and body of a Vex412 file. The setup holds the usual settings of the
/// fixtures: directory «NOISE1», file 0003, fullscale 100 dB, gain step 3, percentiles 1, 5,
/// 10, 50, 90, 95, 99 and 99.5 %, firmware 0x2600, no logged parameters, options 0.
class FileBuilder {
public:
    FileBuilder(unsigned mode, unsigned dataKind, unsigned familyTag = 156);

    Bytes header{128};
    Bytes setup{128};
    Bytes body;
    /// The header's block count; the file's blocks when unset.
    std::optional<int> blockCount;

    std::vector<uint8_t> bytes() const;
};

/// One marker of a Level file.
struct Marker {
    unsigned character;
    int32_t first, last;
};

/// A Level data file: the level block, the marker list, the distribution, the gap of 2 a bytes
/// and the logged samples, laid out as the instrument stores them.
class LevelFile {
public:
    LevelFile();

    FileBuilder file{1, 2};
    /// The level block (file offset 256); markerBytes, s, a, b and c are set by bytes().
    Bytes leq{128};
    std::vector<Marker> markers;
    /// Bytes of the marker list; 15 per marker when unset.
    std::optional<int16_t> markerBytes;
    /// Class counts; written when not empty (the caller sets the two distribution flags).
    std::vector<uint32_t> distribution;
    uint8_t bytesPerPeriod = 4;
    int32_t a = 0, b = 0, c = 0;
    /// Write the gap of 2 a bytes before the samples (off for rings that point past any file).
    bool writeGap = true;
    std::vector<uint16_t> samples;

    std::vector<uint8_t> bytes();
};

/// Levels A 60..72 dB and C 80..92 dB in file order (A Min Slow without value), percentile
/// levels 50..56 dB and one over range, the distribution with class k counting k, two markers
/// ('A' with bit 7 over periods 6 and 7, 'B' on 9), and ten periods of two words (a = 10, b = 0,
/// c = 20, words 40, 41, ... dB, the first overloaded) logging A FSPL and A Leq.
LevelFile StandardLevelFile();

/// The six level words of one power position, in file order: LeqA, LeqAI, PeakC, BGN, DI, Imp.
using PowerPosition = std::array<uint16_t, 6>;

/// A Power data file: the 20-byte power block, then the positions (41 for a whole file).
std::vector<uint8_t> PowerFileBytes(FileBuilder &file, const Bytes &block,
                                    const std::vector<PowerPosition> &positions);

using TestBench = vexhaul::test::ConverterBench;

/// The box a file that ends too early shows.
inline const std::string kReadError = "ERROR MESSAGE\nError when  reading from file, size = 0: ";

/// What one conversion on a fresh bench gave.
struct Converted {
    std::string result;                         ///< the converter's answer
    std::vector<std::string> data;              ///< the "Data" sheet's lines
    std::vector<std::string> messages;          ///< the boxes shown
    std::chrono::steady_clock::duration took{}; ///< the conversion's time
};
/// Writes @p bytes as "<base>.vbf" on a fresh bench, converts it with a converter of its own and
/// reads the "Data" sheet back.
Converted ConvertData(const std::string &base, const std::vector<uint8_t> &bytes);

/// Index of the first line from @p from on that is @p label or starts with @p label and a TAB;
/// lines.size() when there is none.
std::size_t LineIndex(const std::vector<std::string> &lines, const std::string &label, std::size_t from = 0);
/// That line, or "<no line LABEL>".
std::string LineOf(const std::vector<std::string> &lines, const std::string &label, std::size_t from = 0);

} // namespace vex412fixture
