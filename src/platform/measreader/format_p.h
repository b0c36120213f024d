#pragma once

// Byte layout of our measurement-file format: header offsets, chunk tags and the little-endian
// field coding shared by the parser, the builder's writer and the joiner.

#include "platform/measreader/measmodel.h"
#include "platform/replacefile/replacefile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace measreader {

/// How a measurement file replaces its target: mode 0644 whatever stood there (a joined file's
/// target is often the private placeholder that reserved its name).
inline replacefile::Options measFileOptions()
{
    replacefile::Options options;
    options.keepMode = false;
    options.newFileMode = 0644;
    return options;
}

constexpr size_t kHeaderSize = 128;
constexpr char kMagic[4] = {'V', 'X', 'M', 'R'};
constexpr size_t kOffVersion = 4;
constexpr size_t kOffNoRawTag = 6; // 0xFFFF: no raw-file family tag can match
constexpr size_t kOffInstrumentType = 8;
constexpr size_t kOffMode = 10;
constexpr size_t kOffInstrumentId = 12;
constexpr size_t kOffInstrumentId2 = 16;
constexpr size_t kOffHeaderText14 = 54;
constexpr size_t kOffHeaderText50 = 68;
constexpr size_t kOffHeaderNumber = 118;
constexpr size_t kChunkHeaderSize = 8;

/// Chunk tags as 32-bit little-endian numbers of their four characters.
constexpr uint32_t tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}
constexpr uint32_t kTagInfo = tag("INFO");
constexpr uint32_t kTagBuildingAcoustics = tag("BACS");
constexpr uint32_t kTagSurface = tag("SURF");
constexpr uint32_t kTagAudiometer = tag("AUDI");
constexpr uint32_t kTagChannel = tag("CHAN");
constexpr uint32_t kTagObject = tag("OBJ ");
constexpr uint32_t kTagMarkers = tag("MARK");
constexpr uint32_t kTagPeriodTimes = tag("PTIM");
constexpr uint32_t kTagPeriodLengths = tag("PLEN");
constexpr uint32_t kTagFunction = tag("FUNC");
constexpr uint32_t kTagStatus = tag("STAT");
/// The last chunk of every file (empty): a file cut at a chunk boundary lacks it.
constexpr uint32_t kTagEnd = tag("END ");

/// Size of the fixed part of a FUNC chunk before its values.
constexpr size_t kFunctionHeaderSize = 32;
/// Bytes per explicit period time (seven 16-bit fields).
constexpr size_t kPeriodTimeSize = 14;
/// Bytes per explicit period length (four 16-bit fields).
constexpr size_t kPeriodLengthSize = 8;

/// Appends little-endian fields to a byte buffer.
class ByteWriter {
public:
    void u8(uint8_t v) { m_bytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    /// A text: 16-bit length, then the bytes (longer texts are cut at 65535 bytes).
    void str(const std::string &s)
    {
        size_t n = std::min<size_t>(s.size(), 0xFFFF);
        u16(uint16_t(n));
        m_bytes.insert(m_bytes.end(), s.begin(), s.begin() + n);
    }
    void floats(const std::vector<float> &v)
    {
        u32(uint32_t(v.size()));
        for (float f : v)
            f32(f);
    }
    void time(const vex_time_t &t);
    void duration(const dur_t &d);
    std::vector<uint8_t> &bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

/// Reads little-endian fields from a byte range; any read past the end sets the failed flag and
/// yields zeros, so a parser checks once at the end of a record.
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint8_t u8()
    {
        uint8_t v = 0;
        take(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint8_t b[2] = {0, 0};
        take(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    int16_t i16() { return int16_t(u16()); }
    uint32_t u32()
    {
        uint8_t b[4] = {0, 0, 0, 0};
        take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32()
    {
        uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::string str()
    {
        size_t n = u16();
        if (n > remaining()) {
            m_failed = true;
            m_pos = m_size;
            return {};
        }
        std::string s(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }
    /// A float array; a count larger than the bytes left fails instead of allocating.
    std::vector<float> floats()
    {
        uint32_t n = u32();
        if (uint64_t(n) * 4 > remaining()) {
            m_failed = true;
            m_pos = m_size;
            return {};
        }
        std::vector<float> v(n);
        for (auto &f : v)
            f = f32();
        return v;
    }
    vex_time_t time();
    dur_t duration();
    size_t remaining() const { return m_size - m_pos; }
    size_t position() const { return m_pos; }
    bool failed() const { return m_failed; }

private:
    void take(void *dst, size_t n)
    {
        if (n > remaining()) {
            m_failed = true;
            m_pos = m_size;
            std::memset(dst, 0, n);
            return;
        }
        std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
    }
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

inline void ByteWriter::time(const vex_time_t &t)
{
    for (int16_t v : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond})
        i16(v);
}
inline void ByteWriter::duration(const dur_t &d)
{
    for (int16_t v : {d.hours, d.minutes, d.seconds, d.milliseconds})
        i16(v);
}
inline vex_time_t ByteReader::time()
{
    vex_time_t t;
    t.year = i16();
    t.month = i16();
    t.day = i16();
    t.hour = i16();
    t.minute = i16();
    t.second = i16();
    t.millisecond = i16();
    return t;
}
inline dur_t ByteReader::duration()
{
    dur_t d;
    d.hours = i16();
    d.minutes = i16();
    d.seconds = i16();
    d.milliseconds = i16();
    return d;
}

// Record coders shared by the writer and the parser; each decoder returns false when the payload
// is short or a field is out of its range.
void encodeHeader(const FileInfo &info, uint8_t (&header)[kHeaderSize]);
void encodeInfo(const FileInfo &info, ByteWriter &w);
void encodeBuildingAcoustics(const BuildingAcoustics &ba, ByteWriter &w);
void encodeSurface(const Surface &s, ByteWriter &w);
void encodeAudiometer(const Audiometer &a, ByteWriter &w);
void encodeChannel(const ChannelInfo &c, ByteWriter &w);
void encodeObject(const ObjectInfo &o, ByteWriter &w);
void encodeMarkers(const std::vector<CMarker> &markers, ByteWriter &w);
void encodeFunctionHeader(const FunctionInfo &f, ByteWriter &w);

bool decodeInfo(ByteReader &r, FileInfo &info);
bool decodeBuildingAcoustics(ByteReader &r, BuildingAcoustics &ba);
bool decodeSurface(ByteReader &r, Surface &s);
bool decodeAudiometer(ByteReader &r, Audiometer &a);
bool decodeChannel(ByteReader &r, ChannelInfo &c);
bool decodeObject(ByteReader &r, ObjectInfo &o);
bool decodeMarkers(ByteReader &r, std::vector<CMarker> &markers);
bool decodeFunctionHeader(ByteReader &r, FunctionInfo &f);

/// Appends one chunk (tag, length, payload) to @p out.
void appendChunk(std::vector<uint8_t> &out, uint32_t tag, const std::vector<uint8_t> &payload);

} // namespace measreader
