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
/// Packed BCD of an even number of decimal digits, "991231" -> 0x99 0x12 0x31.
std::vector<uint8_t> Bcd(const std::string &digits);

/// A little-endian byte area written at offsets (grows as needed).
class Bytes {
public:
    explicit Bytes(std::size_t size = 0) : m_data(size, 0) {}
    Bytes &u8(std::size_t offset, unsigned value);
    Bytes &u16(std::size_t offset, unsigned value);
    Bytes &i16(std::size_t offset, int value) { return u16(offset, static_cast<uint16_t>(value)); }
    Bytes &u32(std::size_t offset, uint32_t value);
    Bytes &bcd(std::size_t offset, const std::string &digits);
    Bytes &text(std::size_t offset, const std::string &characters);
    Bytes &instrumentFloat(std::size_t offset, double value);
    Bytes &put(std::size_t offset, const std::vector<uint8_t> &bytes);
    /// Appends at the end.
    Bytes &add8(unsigned value) { return u8(m_data.size(), value); }
    Bytes &add16(unsigned value) { return u16(m_data.size(), value); }
    Bytes &add32(uint32_t value) { return u32(m_data.size(), value); }
    Bytes &add(const std::vector<uint8_t> &bytes) { return put(m_data.size(), bytes); }
    /// Appends a fresh 128-byte block and returns a writer of offsets within it.
    class BlockRef block();
    /// Pads with zeros up to the next multiple of 128 bytes.
    Bytes &padToBlock();

    std::size_t size() const { return m_data.size(); }
    const std::vector<uint8_t> &data() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

/// Offsets relative to one block of a Bytes area.
class BlockRef {
public:
    BlockRef(Bytes &bytes, std::size_t start) : m_bytes(bytes), m_start(start) {}
    BlockRef &u8(std::size_t offset, unsigned value) { return m_bytes.u8(m_start + offset, value), *this; }
    BlockRef &u16(std::size_t offset, unsigned value) { return m_bytes.u16(m_start + offset, value), *this; }
    BlockRef &i16(std::size_t offset, int value) { return m_bytes.i16(m_start + offset, value), *this; }
    BlockRef &u32(std::size_t offset, uint32_t value) { return m_bytes.u32(m_start + offset, value), *this; }
    BlockRef &bcd(std::size_t offset, const std::string &d)
    {
        return m_bytes.bcd(m_start + offset, d), *this;
    }
    BlockRef &text(std::size_t offset, const std::string &t)
    {
        return m_bytes.text(m_start + offset, t), *this;
    }
    BlockRef &instrumentFloat(std::size_t offset, double v)
    {
        return m_bytes.instrumentFloat(m_start + offset, v), *this;
    }

private:
    Bytes &m_bytes;
    std::size_t m_start;
};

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
