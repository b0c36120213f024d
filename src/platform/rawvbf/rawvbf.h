#pragma once

// Raw measurement files (.vbf) of the Vex407 and Vex412 families: the header every such file
// starts with, and the little-endian field reader the record readers of both families use.
//
// @code
//   FILE *f = RawStreamOn(fd);            // fd: the file, opened once by whoever owns it
//   RawFileHeader header;
//   if (ReadRawFileHeader(f, header) && header.familyTag == kVex412FamilyTag) ...
// @endcode
//
// The files are sequences of 128-byte blocks; records are packed, so every reader fetches its
// fields one by one with their own widths and never depends on the in-memory layout. Readers
// start from a zeroed record: a short read leaves zeros, never leftovers of an earlier file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace rawvbf {

/// Size of one block of a raw file.
constexpr std::size_t kRawBlockSize = 128;
/// Family tag of Vex407 (and TR407) files; 0 is taken as a Vex407 file too.
constexpr uint8_t kVex407FamilyTag = 151;
/// Family tag of Vex412 files.
constexpr uint8_t kVex412FamilyTag = 156;

/// The first seven bytes of block 0 of a Vex407 or Vex412 file.
struct RawFileHeader {
    uint16_t blockCount = 0; ///< blocks of the file, as the instrument stored it
    uint8_t mode = 0;        ///< measurement mode (meaning per family)
    uint8_t dataKind = 0;    ///< 1 setup only, 2 data, 3 event or time data
    uint16_t version = 0;    ///< firmware version as four hexadecimal digits (0x2600)
    uint8_t familyTag = 0;   ///< 151 Vex407, 156 Vex412, 0 old Vex407
};

/// A binary stream at the start of the regular file open on @p fd, without opening the file
/// again: the stream reads through a duplicate of @p fd, so closing it leaves @p fd open. The
/// duplicate shares the file position with @p fd; only one stream over a descriptor is in use
/// at a time, and each starts at offset 0.
///
/// @return the stream (the caller closes it); nullptr with errno set
FILE *RawStreamOn(int fd);

/// Reads the seven header bytes at the stream's position into @p header (zeroed first).
///
/// @return true when all seven bytes were read; the stream advances by the bytes read.
bool ReadRawFileHeader(FILE *file, RawFileHeader &header);

/// Reads little-endian fields one at a time from a stream opened in binary mode.
///
/// Every read is attempted even after an earlier one failed (the stream position then advances
/// only by what was actually there); ok() tells whether every field so far was read in full.
/// A field that is only partly there keeps zeros in its missing bytes.
class RawFieldReader {
public:
    explicit RawFieldReader(FILE *file) : m_file(file) {}

    void u8(uint8_t &value);
    void i8(int8_t &value);
    void u16(uint16_t &value);
    void i16(int16_t &value);
    void u32(uint32_t &value);
    void bytes(uint8_t *data, std::size_t count);
    void chars(char *data, std::size_t count);
    /// Reads @p count bytes and drops them (a field the program never shows).
    void skip(std::size_t count);

    bool ok() const { return m_ok; }

private:
    bool fill(uint8_t *data, std::size_t count);

    FILE *m_file;
    bool m_ok = true;
};

/// Reads up to @p count records into @p records with @p readOne, never more than the span holds.
///
/// Each record is zeroed before it is read. Stops at the first record that fails.
/// @return false when a record could not be read in full; true otherwise (also for count < 1).
template <typename Record, typename ReadOne>
bool ReadRecordList(std::span<Record> records, int16_t count, ReadOne readOne)
{
    if (count < 1)
        return true;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), records.size());
    for (std::size_t i = 0; i < n; ++i) {
        records[i] = Record{};
        if (!readOne(records[i]))
            return false;
    }
    return true;
}

} // namespace rawvbf
