#pragma once

// Little-endian byte areas for building raw measurement files in tests.
//
// @code
//   Bytes header(128);
//   header.u8(2, 1).u16(4, 0x2600).bcd(9, "150399134507");
//   Bytes body;
//   body.block().u16(18, 0x4000);        // a fresh 128-byte block, offsets within it
// @endcode

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexhaul::test {

/// Packed BCD of an even number of decimal digits, "991231" -> 0x99 0x12 0x31.
std::vector<uint8_t> Bcd(const std::string &digits);

class BlockRef;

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
    Bytes &put(std::size_t offset, const std::vector<uint8_t> &bytes);
    /// Appends at the end.
    Bytes &add8(unsigned value) { return u8(m_data.size(), value); }
    Bytes &add16(unsigned value) { return u16(m_data.size(), value); }
    Bytes &add32(uint32_t value) { return u32(m_data.size(), value); }
    Bytes &add(const std::vector<uint8_t> &bytes) { return put(m_data.size(), bytes); }
    /// Appends a fresh 128-byte block and returns a writer of offsets within it.
    BlockRef block();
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
    BlockRef &put(std::size_t offset, const std::vector<uint8_t> &b)
    {
        return m_bytes.put(m_start + offset, b), *this;
    }

private:
    Bytes &m_bytes;
    std::size_t m_start;
};

} // namespace vexhaul::test
