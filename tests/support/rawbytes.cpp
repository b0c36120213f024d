/*
 * Builds byte images by offset: wider writes break down into single-byte writes, and that one
 * place grows the area with zeros. Blocks are 128 bytes and start on a multiple of 128.
 */
#include "support/rawbytes.h"

#include <stdexcept>

namespace vexhaul::test {

std::vector<uint8_t> Bcd(const std::string &digits)
{
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("BCD needs an even number of digits");
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    return out;
}

Bytes &Bytes::u8(std::size_t offset, unsigned value)
{
    if (m_data.size() < offset + 1)
        m_data.resize(offset + 1, 0);
    // Keeps the low 8 bits only; the wider writers rely on this.
    m_data[offset] = static_cast<uint8_t>(value);
    return *this;
}

Bytes &Bytes::u16(std::size_t offset, unsigned value)
{
    // The high byte goes first, so the area grows once: 0x2600 at 4 puts 0x26 at 5, then 0x00 at
    // 4.
    u8(offset + 1, value >> 8);
    return u8(offset, value & 0xFF);
}

Bytes &Bytes::u32(std::size_t offset, uint32_t value)
{
    u16(offset + 2, value >> 16);
    return u16(offset, value & 0xFFFF);
}

Bytes &Bytes::put(std::size_t offset, const std::vector<uint8_t> &bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        u8(offset + i, bytes[i]);
    return *this;
}

Bytes &Bytes::bcd(std::size_t offset, const std::string &digits)
{
    return put(offset, Bcd(digits));
}

Bytes &Bytes::text(std::size_t offset, const std::string &characters)
{
    return put(offset, std::vector<uint8_t>(characters.begin(), characters.end()));
}

BlockRef Bytes::block()
{
    padToBlock();
    const std::size_t start = m_data.size();
    m_data.resize(start + 128, 0);
    // Holds a reference and an offset, so it stays valid when the area grows, but not beyond the
    // area's lifetime.
    return BlockRef(*this, start);
}

Bytes &Bytes::padToBlock()
{
    // Rounds up: 130 bytes become 256, while 128 and 0 stay.
    m_data.resize((m_data.size() + 127) / 128 * 128, 0);
    return *this;
}

} // namespace vexhaul::test
