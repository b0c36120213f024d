/*
 * Turns the records of a measurement file into little-endian bytes and back. Fields are written in
 * a fixed order without names or ids, and the matching decoder reads them in that same order, so
 * both halves of a pair must change together. The decoders test the reader's failed flag after
 * reading, and those for channels, objects and function headers then test ranges. A decoder that
 * returns false may already have overwritten part of its target. The header has fixed offsets
 * instead, and appendChunk wraps an encoded payload in its tag and length.
 */
#include "platform/measreader/format_p.h"

#include <algorithm>

namespace measreader {

namespace {

// Ranges a decoder accepts. They keep every later size computation small and exact: a band
// index fits the widest band table, a function never has more bands, classes or record floats
// than a real instrument stores.
constexpr int kMinBand = -400;
constexpr int kMaxBand = 400;
constexpr int kMaxBandsPerFunction = 1 << 16;
// With at most 65536 bands and 4096 classes, a distribution has at most 2^28 + 1 values per
// period.
constexpr int kMaxClasses = 1 << 12;
constexpr int kMaxRecordSize = 1 << 20;
constexpr int kMaxFftLines = 1 << 20;

// The field is zeroed first, so a short text is padded with zeros. A text of exactly the field's
// width fills it with no terminator, and a longer one is cut: with width 14, a 20-byte text keeps
// its first 14 bytes.
void putText(uint8_t *field, size_t width, const std::string &text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// Shifting makes the byte order independent of the host: 0x1234 is stored as 34 12.
void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

// Month and day may be 0, so an all-zero time passes. A second of 60 is accepted, as in a leap
// second, and the year is not limited.
bool validTime(const vex_time_t &t)
{
    return t.month >= 0 && t.month <= 12 && t.day >= 0 && t.day <= 31 && t.hour >= 0 && t.hour < 24 &&
           t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 61 && t.millisecond >= 0 &&
           t.millisecond < 1000;
}

} // namespace

// The number of floats one period takes; multiplied by the periods it gives the length of the
// function's value array. A distribution has one value besides its classes-by-bands table: 10
// classes and 3 bands give 31. An unknown shape gives 0, which decodeFunctionHeader and
// emitFunction both refuse.
int64_t FunctionInfo::valuesPerPeriod() const
{
    switch (shape) {
    case kShapeBroadband:
        return 1;
    case kShapeBanded:
        return bands;
    case kShapeDistribution:
        // Widened before multiplying, because the builder also calls this on counts that no
        // decoder has checked.
        return 1 + int64_t(classes) * bands;
    case kShapeRecord:
        return recordSize;
    default:
        return 0;
    }
}

void encodeHeader(const FileInfo &info, uint8_t (&header)[kHeaderSize])
{
    // Clears the gaps between the fields, bytes 20 to 53 and 120 to 127, so equal input gives
    // equal bytes.
    std::memset(header, 0, kHeaderSize);
    std::memcpy(header, kMagic, 4);
    put16(header + kOffVersion, kFormatVersion);
    put16(header + kOffNoRawTag, 0xFFFF);
    put16(header + kOffInstrumentType, uint16_t(info.instrumentType));
    put16(header + kOffMode, uint16_t(info.mode));
    put32(header + kOffInstrumentId, info.instrumentId);
    put32(header + kOffInstrumentId2, info.instrumentId2);
    putText(header + kOffHeaderText14, 14, info.headerText14);
    putText(header + kOffHeaderText50, 50, info.headerText50);
    put16(header + kOffHeaderNumber, uint16_t(info.headerNumber));
}

void encodeInfo(const FileInfo &info, ByteWriter &w)
{
    // No count is stored, so the reader must hold the same number of names as the writer or every
    // later text shifts.
    for (const auto &n : info.names)
        w.str(n);
    w.str(info.modeText);
}

bool decodeInfo(ByteReader &r, FileInfo &info)
{
    for (auto &n : info.names)
        n = r.str();
    info.modeText = r.str();
    return !r.failed();
}

void encodeBuildingAcoustics(const BuildingAcoustics &ba, ByteWriter &w)
{
    w.str(ba.measType);
    w.str(ba.excitationType);
    w.str(ba.ratingFormula);
    w.str(ba.ratingResolution);
    w.str(ba.bgnCorrection);
    w.str(ba.micCorrection);
    w.f32(ba.roomArea);
    w.f32(ba.roomVolume);
}

bool decodeBuildingAcoustics(ByteReader &r, BuildingAcoustics &ba)
{
    ba.measType = r.str();
    ba.excitationType = r.str();
    ba.ratingFormula = r.str();
    ba.ratingResolution = r.str();
    ba.bgnCorrection = r.str();
    ba.micCorrection = r.str();
    ba.roomArea = r.f32();
    ba.roomVolume = r.f32();
    return !r.failed();
}

void encodeSurface(const Surface &s, ByteWriter &w)
{
    w.str(s.type);
    w.f32(s.length);
    w.f32(s.width);
    w.f32(s.height);
    w.f32(s.distance);
}

// The dimensions are taken as stored, without a range test; only a short payload makes this fail.
bool decodeSurface(ByteReader &r, Surface &s)
{
    s.type = r.str();
    s.length = r.f32();
    s.width = r.f32();
    s.height = r.f32();
    s.distance = r.f32();
    return !r.failed();
}

void encodeAudiometer(const Audiometer &a, ByteWriter &w)
{
    w.f32(a.frequency);
    w.f32(a.distortion);
    w.f32(a.level);
}

bool decodeAudiometer(ByteReader &r, Audiometer &a)
{
    a.frequency = r.f32();
    a.distortion = r.f32();
    a.level = r.f32();
    return !r.failed();
}

void encodeChannel(const ChannelInfo &c, ByteWriter &w)
{
    w.i32(c.number);
    w.f32(c.fullscale);
    w.f32(c.sensitivity);
    w.i32(c.bandwidth);
    w.i32(c.lowerBand);
    w.i32(c.upperBand);
    w.i32(c.correctionBase);
    w.floats(c.correction);
    w.str(c.correctionText);
}

bool decodeChannel(ByteReader &r, ChannelInfo &c)
{
    c.number = r.i32();
    c.fullscale = r.f32();
    c.sensitivity = r.f32();
    c.bandwidth = r.i32();
    c.lowerBand = r.i32();
    c.upperBand = r.i32();
    c.correctionBase = r.i32();
    c.correction = r.floats();
    c.correctionText = r.str();
    if (r.failed())
        return false;
    // The channel number is checked by the parser (it knows the duplicates).
    if (c.bandwidth < 0 || c.bandwidth > 4)
        return false;
    // Because lowerBand may not exceed upperBand, each limit also holds for the other band. Equal
    // bounds are valid.
    if (c.lowerBand < kMinBand || c.upperBand > kMaxBand || c.lowerBand > c.upperBand)
        return false;
    return c.correctionBase >= kMinBand && c.correctionBase <= kMaxBand;
}

// Markers, period times and period lengths belong to ObjectInfo too but are not written here:
// emitFile gives them chunks of their own after this one. The two float arrays carry their own
// counts and may be empty.
void encodeObject(const ObjectInfo &o, ByteWriter &w)
{
    w.i32(o.type);
    w.i32(o.periods);
    w.i32(o.periodsBeforeTrigger);
    w.duration(o.periodLength);
    w.time(o.triggerTime);
    w.duration(o.duration);
    w.i32(o.distributionClasses);
    w.f32(o.distributionFirstClass);
    w.f32(o.distributionClassWidth);
    w.i32(o.fftLines);
    w.f32(o.fftFirstFrequency);
    w.f32(o.fftLineSpacing);
    w.i32(o.fftAverages);
    w.i32(o.pureTones);
    w.i32(o.refCurveFlags);
    w.floats(o.percentiles);
    w.floats(o.reverbPars);
}

bool decodeObject(ByteReader &r, ObjectInfo &o)
{
    o.type = r.i32();
    o.periods = r.i32();
    o.periodsBeforeTrigger = r.i32();
    o.periodLength = r.duration();
    o.triggerTime = r.time();
    o.duration = r.duration();
    o.distributionClasses = r.i32();
    o.distributionFirstClass = r.f32();
    o.distributionClassWidth = r.f32();
    o.fftLines = r.i32();
    o.fftFirstFrequency = r.f32();
    o.fftLineSpacing = r.f32();
    o.fftAverages = r.i32();
    o.pureTones = r.i32();
    o.refCurveFlags = r.i32();
    o.percentiles = r.floats();
    o.reverbPars = r.floats();
    if (r.failed())
        return false;
    if (o.type < 0 || o.type > 0xFFFF)
        return false;
    // All periods may lie before the trigger: of 10 periods, 10 are accepted and 11 refused.
    if (o.periods < 0 || o.periodsBeforeTrigger < 0 || o.periodsBeforeTrigger > o.periods)
        return false;
    if (o.distributionClasses < 0 || o.distributionClasses > kMaxClasses)
        return false;
    // Dividing the limit, rather than multiplying the count, tests without overflow that nine
    // times pureTones stays within kMaxRecordSize.
    if (o.fftLines < 0 || o.fftLines > kMaxFftLines || o.pureTones < 0 || o.pureTones > kMaxRecordSize / 9)
        return false;
    return validTime(o.triggerTime);
}

void encodeMarkers(const std::vector<CMarker> &markers, ByteWriter &w)
{
    w.u32(uint32_t(markers.size()));
    for (const auto &m : markers) {
        w.i32(m.m_Type);
        w.i32(m.m_FirstPrd);
        w.i32(m.m_LastPrd);
        w.str(m.m_Name);
    }
}

bool decodeMarkers(ByteReader &r, std::vector<CMarker> &markers)
{
    // The 14 is three 32-bit fields plus the 16-bit length of an empty name, so 28 bytes left
    // allow 2 markers but not 3. A count that could not be read is 0 and gets past the size test;
    // the failed flag then rejects it at the end.
    uint32_t n = r.u32();
    // Each marker takes at least 14 bytes: a count beyond that is a lie, not an allocation.
    if (uint64_t(n) * 14 > r.remaining())
        return false;
    markers.clear();
    markers.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        CMarker m;
        m.m_Type = r.i32();
        m.m_FirstPrd = r.i32();
        m.m_LastPrd = r.i32();
        m.m_Name = r.str();
        markers.push_back(std::move(m));
    }
    return !r.failed();
}

// Four 16-bit and six 32-bit fields make 32 bytes. That sum must stay equal to
// kFunctionHeaderSize, since the values follow directly.
void encodeFunctionHeader(const FunctionInfo &f, ByteWriter &w)
{
    w.i16(int16_t(f.function.m_Network));
    w.i16(int16_t(f.function.m_Timecon));
    w.i16(int16_t(f.function.m_Function));
    w.i16(int16_t(f.shape));
    w.i32(f.periods);
    w.i32(f.firstBand);
    w.i32(f.bands);
    w.i32(f.classes);
    w.i32(f.recordSize);
    w.u32(f.hasStatus ? 1 : 0);
}

bool decodeFunctionHeader(ByteReader &r, FunctionInfo &f)
{
    f.function.m_Network = r.i16();
    f.function.m_Timecon = r.i16();
    f.function.m_Function = r.i16();
    f.shape = r.i16();
    f.periods = r.i32();
    f.firstBand = r.i32();
    f.bands = r.i32();
    f.classes = r.i32();
    f.recordSize = r.i32();
    // Only the lowest bit counts; the others are ignored.
    f.hasStatus = (r.u32() & 1) != 0;
    if (r.failed())
        return false;
    if (f.shape < kShapeBroadband || f.shape > kShapeRecord || f.periods < 0)
        return false;
    if (f.bands < 1 || f.bands > kMaxBandsPerFunction || f.firstBand < kMinBand || f.firstBand > kMaxBand)
        return false;
    if (f.classes < 0 || f.classes > kMaxClasses || f.recordSize < 0 || f.recordSize > kMaxRecordSize)
        return false;
    if (f.shape == kShapeBroadband && f.bands != 1)
        return false;
    // Refuses a record of size 0. A distribution with 0 classes still passes, with one value per
    // period.
    return f.valuesPerPeriod() > 0;
}

// The stored length covers the payload alone: 20 payload bytes add 28 bytes to the output. An
// empty payload leaves just the 8-byte head, which emitChunkHead relies on.
void appendChunk(std::vector<uint8_t> &out, uint32_t chunkTag, const std::vector<uint8_t> &payload)
{
    uint8_t head[kChunkHeaderSize];
    put32(head, chunkTag);
    put32(head + 4, uint32_t(payload.size()));
    out.insert(out.end(), head, head + kChunkHeaderSize);
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace measreader
