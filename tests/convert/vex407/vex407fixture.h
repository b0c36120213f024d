#pragma once

// Builds small Vex407 raw files for tests: encoders for every kind of field and a catalogue of
// files, one per measurement mode, data kind and firmware-version gate.
//
// @code
//   vex407fixture::FileBuilder file(vex407mode::Level, 2, 0x3010);
//   file.setup.u16(37, static_cast<uint16_t>(25));      // fullscale
//   file.body.block().u16(16, vex407fixture::LevelWord(72.4));
//   tree.write("m.vbf", file.str());
// @endcode

#include "support/rawbytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vex407fixture {

/// The two no-value level words, and the no-value RT word.
constexpr uint16_t kNoValue = 0x4054;
constexpr uint16_t kNoValueAlt = 0x3FAC;
constexpr uint16_t kRtNoValue = 0xFFFF;
constexpr uint16_t kOverloadBit = 0x8000;

/// The level word of @p dB (to the nearest hundredth of a dB).
uint16_t LevelWord(double dB);
/// The RT word of @p seconds with a status (0, 1 or 2) and the overload flag.
uint16_t RtWord(double seconds, int status = 0, bool overload = false);
/// The instrument float of @p value.
std::array<uint8_t, 4> InstrumentFloatBytes(double value);
/// The instrument float of @p value as the four bytes of a record field.
std::vector<uint8_t> InstrumentFloatField(double value);

using vexhaul::test::Bcd;
using vexhaul::test::BlockRef;
using vexhaul::test::Bytes;

/// A whole file: header block, setup block and what follows.
class FileBuilder {
public:
    /// Header with mode, data kind, version and tag; the setup block carries the same version
    /// and the usual settings of the fixtures (directory «ROOM01», file 0012, fullscale 25 ...).
    FileBuilder(unsigned mode, unsigned dataKind, uint16_t version, unsigned familyTag = 151);

    Bytes header{128};
    Bytes setup{128};
    Bytes body;

    /// header + setup + body, with the header's block count set to the file's blocks.
    std::vector<uint8_t> bytes() const;
    std::string str() const;
};

/// One fixture file of the catalogue.
struct Fixture {
    std::string name;
    std::vector<uint8_t> bytes;
    /// The browser's kind and version texts of the file.
    std::string kindText;
    std::string versionText;
};

/// Every fixture: each mode, data kind and version gate of the Vex407 format.
std::vector<Fixture> AllFixtures();

} // namespace vex407fixture
