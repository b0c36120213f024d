/*
 * Turns the little-endian bytes of a raw file into integers and byte arrays, one field at a time.
 * The field methods end in fill(), which zeroes the target, reads it and keeps a sticky success
 * flag, so a caller can fetch a whole record and check ok() once. RawStreamOn() supplies the
 * stream, and ReadRawFileHeader() is the simplest such record reader.
 */
#include "platform/rawvbf/rawvbf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rawvbf {

bool RawFieldReader::fill(uint8_t *data, std::size_t count)
{
    // fread() may deliver fewer bytes than asked; those it does not reach stay zero.
    std::memset(data, 0, count);
    const bool complete = m_file != nullptr && std::fread(data, 1, count, m_file) == count;
    m_ok = m_ok && complete;
    return complete;
}

void RawFieldReader::u8(uint8_t &value)
{
    fill(&value, 1);
}

void RawFieldReader::i8(int8_t &value)
{
    uint8_t raw = 0;
    fill(&raw, 1);
    value = static_cast<int8_t>(raw);
}

void RawFieldReader::u16(uint16_t &value)
{
    uint8_t raw[2];
    fill(raw, 2);
    // The low byte comes first: 00 26 gives 0x2600.
    value = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
}

void RawFieldReader::i16(int16_t &value)
{
    uint16_t raw = 0;
    u16(raw);
    value = static_cast<int16_t>(raw);
}

void RawFieldReader::u32(uint32_t &value)
{
    uint8_t raw[4];
    fill(raw, 4);
    value = static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
            static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24;
}

void RawFieldReader::bytes(uint8_t *data, std::size_t count)
{
    fill(data, count);
}

void RawFieldReader::chars(char *data, std::size_t count)
{
    fill(reinterpret_cast<uint8_t *>(data), count);
}

void RawFieldReader::skip(std::size_t count)
{
    uint8_t scratch[kRawBlockSize];
    while (count > 0) {
        const std::size_t n = count < sizeof scratch ? count : sizeof scratch;
        // Reading instead of seeking lets a truncated file clear ok(), because fseek() can move
        // past the end without an error.
        fill(scratch, n);
        count -= n;
    }
}

FILE *RawStreamOn(int fd)
{
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    FILE *file = ::fdopen(own, "rb");
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
        // fclose() or close() may overwrite errno.
        const int error = errno;
        if (file != nullptr)
            std::fclose(file);
        else
            ::close(own);
        errno = error;
        return nullptr;
    }
    return file;
}

bool ReadRawFileHeader(FILE *file, RawFileHeader &header)
{
    header = RawFileHeader{};
    RawFieldReader in(file);
    in.u16(header.blockCount);
    in.u8(header.mode);
    in.u8(header.dataKind);
    in.u16(header.version);
    in.u8(header.familyTag);
    return in.ok();
}

} // namespace rawvbf
