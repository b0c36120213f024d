/*
 * Encodes texts as length-prefixed runs of bytes and decodes them again from memory. The writer
 * picks the shortest of three prefix forms, and the reader follows the same escapes to find the
 * length. All reading goes through take, which alone moves the position and refuses to pass the
 * end of the stream.
 */
#include "vxrarchive.h"

#include <cstdint>

namespace browser {

namespace {

constexpr uint32_t kByteEscape = 0xFF;
constexpr uint32_t kWordEscape = 0xFFFF;
/// Marks a wide-character text in the archive form; templates never hold one.
constexpr uint32_t kWideMarker = 0xFFFE;

void appendLittleEndian(std::string &stream, uint32_t value, int bytes)
{
    // Shifting makes the byte order independent of the host: 300 in two bytes gives 0x2C, 0x01.
    for (int i = 0; i < bytes; ++i)
        stream.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t littleEndian(std::string_view bytes)
{
    uint32_t value = 0;
    // The cast to unsigned char keeps a byte such as 0xFF from being sign-extended into the higher
    // bits.
    for (size_t i = 0; i < bytes.size(); ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

} // namespace

void WriteArchiveText(std::string &stream, std::string_view text)
{
    const size_t length = text.size();
    // 254 is the longest length in one byte, since 255 is the escape.
    if (length < kByteEscape) {
        appendLittleEndian(stream, static_cast<uint32_t>(length), 1);
    } else if (length < kWideMarker) {
        appendLittleEndian(stream, kByteEscape, 1);
        appendLittleEndian(stream, static_cast<uint32_t>(length), 2);
    } else {
        appendLittleEndian(stream, kByteEscape, 1);
        appendLittleEndian(stream, kWordEscape, 2);
        appendLittleEndian(stream, static_cast<uint32_t>(length), 4);
    }
    stream.append(text);
}

bool ArchiveTextReader::take(size_t count, std::string_view &bytes)
{
    // m_pos never exceeds the size, so this subtraction cannot wrap, whereas m_pos + count could.
    if (count > m_stream.size() - m_pos)
        return false;
    bytes = m_stream.substr(m_pos, count);
    m_pos += count;
    return true;
}

ArchiveRead ArchiveTextReader::Next(std::string &text)
{
    if (m_pos == m_stream.size())
        return ArchiveRead::End;
    std::string_view field;
    take(1, field);
    uint32_t length = littleEndian(field);
    if (length == kByteEscape) {
        if (!take(2, field))
            return ArchiveRead::Damaged;
        length = littleEndian(field);
        if (length == kWideMarker)
            return ArchiveRead::Damaged;
        if (length == kWordEscape) {
            if (!take(4, field))
                return ArchiveRead::Damaged;
            length = littleEndian(field);
        }
    }
    // The length is checked against what is left before the text is copied out.
    if (!take(length, field))
        return ArchiveRead::Damaged;
    text.assign(field);
    return ArchiveRead::Text;
}

} // namespace browser
