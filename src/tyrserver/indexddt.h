#pragma once

// The measurement catalogue INDEX.DDT of an instrument's storage medium, as read from its
// local copy.
//
// @code
//   tyrserver::DDTFile file;
//   if (file.Open(path) == tyrserver::DDTFile::Status::Ok)
//       for (const tyrserver::DDTRecord &r : file.records()) ...
// @endcode
//
// Layout (little-endian): a 16-byte header (version, record count, two unused words), then
// fixed-size records: 88 bytes for version E3 (first byte 0xE3), 106 bytes for version "0ddt".
// The reader takes the whole records the file holds, never what the header's count claims: a
// damaged count never sizes an array and a short record is never taken for a whole one. A
// damaged file still gives the records that can be read; its status says what is wrong.

#include <cstdint>
#include <string>
#include <vector>

namespace tyrserver {

/// One catalogue record in memory.
struct DDTRecord {
    uint8_t status = 0; ///< 1 = valid entry
    uint8_t flag = 0;   ///< 1 = complete entry
    std::string crypticalName;
    std::string group;
    std::string title;
    int16_t index = 0;
    int16_t year = 0;
    int8_t month = 0;
    int8_t day = 0;
    int8_t hour = 0;
    int8_t minute = 0;
    int8_t second = 0;
    uint8_t unused79 = 0;
    uint8_t unused80 = 0;
    uint8_t unused81 = 0;
    uint16_t unused82 = 0;
    uint32_t size = 0;
    /// Version 0ddt extension, read and not interpreted (zero for E3).
    uint8_t extension[18] = {};

    bool isValid() const { return status == 1; }
    bool isComplete() const { return flag == 1; }
};

enum class DDTVersion { E3, V0ddt, Unknown };

/// Record sizes of the two versions and the header size.
constexpr size_t kDDTHeaderSize = 16;
constexpr size_t kDDTRecordSizeE3 = 88;
constexpr size_t kDDTRecordSize0ddt = 106;
/// The four characters "0ddt" read as a little-endian 32-bit value.
constexpr uint32_t kDDTMagic0ddt = 0x74646430;

/// Parses one record of @p version from @p bytes (at least the record size).
DDTRecord ParseDDTRecord(const unsigned char *bytes, DDTVersion version);

/// A whole catalogue file, read and checked at once.
class DDTFile {
public:
    enum class Status {
        Ok,
        OpenFailed,     ///< the file cannot be opened
        ShortHeader,    ///< fewer than 16 bytes
        UnknownVersion, ///< neither E3 nor 0ddt
        WrongCount,     ///< the header's count does not match the records present
        Truncated,      ///< the last record is cut short
    };

    /// Reads @p path. A damaged file (ShortHeader, WrongCount, Truncated) still gives its whole
    /// records; an unknown version or a file that cannot be opened gives none.
    Status Open(const std::string &path);

    DDTVersion version() const { return m_version; }
    const std::vector<DDTRecord> &records() const { return m_records; }

private:
    DDTVersion m_version = DDTVersion::Unknown;
    uint32_t m_headerCount = 0;
    std::vector<DDTRecord> m_records;
};

} // namespace tyrserver
