/*
 * Builds a measurement in memory, serialises it, and loads an existing file back into the same
 * structures. Callers add channels, then objects, then functions; the add calls check almost
 * nothing, and consistency is tested when emitFile walks the tree. emitFile hands its output piece
 * by piece to a sink, so toBytes and write share one serialiser and differ only in where the bytes
 * go. readFile goes the other way: the parser delivers the structure and file offsets, and the
 * arrays are then fetched from those offsets. Building and writing report errors as standard
 * exceptions, while readFile itself throws integer codes.
 */
#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measreader.h"

#include "platform/measreader/format_p.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/parse_p.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <strings.h>

namespace measreader {

namespace {

// Fills in only what all shapes share; the caller then sets the counts its shape needs. The
// reference comes from the stored element, not the local one, so those later settings reach the
// object.
FunctionData &addFunction(ReportObject &object, const CFunction &function, int shape,
                          std::vector<float> values)
{
    FunctionData data;
    data.info.function = function;
    data.info.shape = shape;
    data.values = std::move(values);
    object.functions.push_back(std::move(data));
    return object.functions.back();
}

using Sink = std::function<void(const void *, size_t)>;

// The buffer dies on return, so a sink has to use or copy the bytes during the call.
void emitChunk(const Sink &sink, uint32_t chunkTag, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> chunk;
    appendChunk(chunk, chunkTag, payload);
    sink(chunk.data(), chunk.size());
}

// Starts a chunk whose body the caller sends separately, which spares copying a large value array
// into a payload. Exactly size bytes must follow, or a reader would look for the next chunk in the
// wrong place.
void emitChunkHead(const Sink &sink, uint32_t chunkTag, uint64_t size)
{
    // The length field has 32 bits; a larger size would wrap and misstate where the chunk ends.
    if (size > 0xFFFFFFFFull)
        throw std::runtime_error("measurement builder: a function's values exceed 4 GB");
    std::vector<uint8_t> head;
    appendChunk(head, chunkTag, {});
    // Overwrites the zero length left by the empty payload, lowest byte first: 300 becomes 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i)
        head[4 + size_t(i)] = uint8_t(size >> (8 * i));
    sink(head.data(), head.size());
}

// Writes a FUNC chunk and, if there are status words, a STAT chunk right behind it. Each check
// comes before this function's first byte is sent, though earlier chunks have already reached the
// sink.
void emitFunction(const Sink &sink, const ObjectInfo &object, const FunctionData &data)
{
    // A copy, because periods and hasStatus are derived from the arrays here and whatever the
    // caller stored in them is ignored.
    FunctionInfo info = data.info;
    const int64_t perPeriod = info.valuesPerPeriod();
    // Has to precede the remainder and division below, which would otherwise divide by zero.
    if (perPeriod <= 0)
        throw std::runtime_error("measurement builder: function " + info.function.ToString() +
                                 " has no shape");
    if (int64_t(data.values.size()) % perPeriod != 0)
        throw std::runtime_error("measurement builder: values of " + info.function.ToString() +
                                 " are not whole periods");
    // With 3 bands, 30 values make 10 periods, while 31 values are refused above. An empty array
    // gives 0 periods and so fits only an object with 0 periods.
    info.periods = int(int64_t(data.values.size()) / perPeriod);
    if (info.periods != object.periods)
        throw std::runtime_error("measurement builder: " + info.function.ToString() + " has " +
                                 std::to_string(info.periods) + " periods, its object " +
                                 std::to_string(object.periods));
    info.hasStatus = !data.status.empty();
    // One status word per value, not per period. The count is not stored, so a reader derives it
    // from the function's own.
    if (info.hasStatus && data.status.size() != data.values.size())
        throw std::runtime_error("measurement builder: status words of " + info.function.ToString() +
                                 " do not match its values");
    ByteWriter head;
    encodeFunctionHeader(info, head);
    // The length covers the fixed fields and the values: 30 values give 32 + 120 = 152 bytes.
    emitChunkHead(sink, kTagFunction, head.bytes().size() + data.values.size() * 4);
    sink(head.bytes().data(), head.bytes().size());
    sink(data.values.data(), data.values.size() * 4); // little-endian host, as the reader assumes
    if (info.hasStatus) {
        emitChunkHead(sink, kTagStatus, data.status.size() * 4);
        sink(data.status.data(), data.status.size() * 4);
    }
}

// Order carries the structure: an object chunk does not name its channel, nor a function chunk its
// object, so each has to follow its owner directly. Moving an emit call would attach data to the
// wrong parent.
void emitFile(const MeasFile &file, const Sink &sink)
{
    uint8_t header[kHeaderSize];
    encodeHeader(file.info, header);
    sink(header, kHeaderSize);

    ByteWriter info;
    encodeInfo(file.info, info);
    emitChunk(sink, kTagInfo, info.bytes());
    // Absent optional records get no chunk at all, which keeps them distinct from records filled
    // with zeros.
    if (file.info.buildingAcoustics) {
        ByteWriter w;
        encodeBuildingAcoustics(*file.info.buildingAcoustics, w);
        emitChunk(sink, kTagBuildingAcoustics, w.bytes());
    }
    if (file.info.surface) {
        ByteWriter w;
        encodeSurface(*file.info.surface, w);
        emitChunk(sink, kTagSurface, w.bytes());
    }
    if (file.info.audiometer) {
        ByteWriter w;
        encodeAudiometer(*file.info.audiometer, w);
        emitChunk(sink, kTagAudiometer, w.bytes());
    }
    for (const Channel &channel : file.channels) {
        // The reader refuses a file whose channels are not numbered 1..4 once each.
        const int number = channel.info.number;
        // The count includes the channel itself, so 1 means unique. A duplicate is caught at the
        // first of the pair, before its chunk is written.
        if (number < 1 || number > kMaxChannels ||
            std::count_if(file.channels.begin(), file.channels.end(),
                          [number](const Channel &other) { return other.info.number == number; }) != 1)
            throw std::runtime_error("measurement builder: channel numbers must be 1 to 4, each once");
        ByteWriter c;
        encodeChannel(channel.info, c);
        emitChunk(sink, kTagChannel, c.bytes());
        for (const ReportObject &object : channel.objects) {
            ByteWriter o;
            encodeObject(object.info, o);
            emitChunk(sink, kTagObject, o.bytes());
            if (!object.info.markers.empty()) {
                ByteWriter m;
                encodeMarkers(object.info.markers, m);
                emitChunk(sink, kTagMarkers, m.bytes());
            }
            if (!object.info.periodTimes.empty()) {
                // The chunk stores no count. Its size has to equal periods times 14 bytes, 140 for
                // 10 periods, for a reader to find one time per period.
                if (object.info.periodTimes.size() != size_t(object.info.periods))
                    throw std::runtime_error("measurement builder: period times do not match the periods");
                ByteWriter t;
                for (const auto &time : object.info.periodTimes)
                    t.time(time);
                emitChunk(sink, kTagPeriodTimes, t.bytes());
            }
            if (!object.info.periodLengths.empty()) {
                // The same rule as for the times, at 8 bytes per period.
                if (object.info.periodLengths.size() != size_t(object.info.periods))
                    throw std::runtime_error("measurement builder: period lengths do not match the periods");
                ByteWriter t;
                for (const auto &length : object.info.periodLengths)
                    t.duration(length);
                emitChunk(sink, kTagPeriodLengths, t.bytes());
            }
            for (const FunctionData &data : object.functions)
                emitFunction(sink, object.info, data);
        }
    }
    // Reached only if nothing above threw, so the end mark also shows that the whole tree was
    // written.
    emitChunk(sink, kTagEnd, {});
}

} // namespace

// Carries an integer in a float array by keeping its bits, not its numeric value: 1 becomes a tiny
// denormal, not 1.0f. The bits have to be copied back to an integer to get the number.
float intBits(int32_t value)
{
    float f;
    std::memcpy(&f, &value, 4);
    return f;
}

FunctionData &ReportObject::broadband(const CFunction &function, std::vector<float> values)
{
    return addFunction(*this, function, kShapeBroadband, std::move(values));
}

FunctionData &ReportObject::banded(const CFunction &function, int firstBand, int bands,
                                   std::vector<float> values)
{
    FunctionData &data = addFunction(*this, function, kShapeBanded, std::move(values));
    data.info.firstBand = firstBand;
    data.info.bands = bands;
    return data;
}

// Takes the line count from the object at the time of the call, so info.fftLines must be set
// first. Left at 0, it gives 0 values per period, and emitFunction throws.
FunctionData &ReportObject::fft(const CFunction &function, std::vector<float> values)
{
    return banded(function, 0, info.fftLines, std::move(values));
}

FunctionData &ReportObject::distribution(const CFunction &function, int classes, std::vector<float> values,
                                         int firstBand, int bands)
{
    FunctionData &data = addFunction(*this, function, kShapeDistribution, std::move(values));
    data.info.classes = classes;
    // A first band is kept only when there are several bands; otherwise it is stored as 0.
    data.info.firstBand = bands > 1 ? firstBand : 0;
    data.info.bands = bands;
    // The first distribution added sets the object's class count if none was set; later ones leave
    // it alone.
    if (info.distributionClasses == 0)
        info.distributionClasses = classes;
    return data;
}

FunctionData &ReportObject::record(const CFunction &function, int recordSize, std::vector<float> values)
{
    FunctionData &data = addFunction(*this, function, kShapeRecord, std::move(values));
    data.info.recordSize = recordSize;
    return data;
}

// Returns the object so that calls can be chained. The period numbers are stored without comparing
// them with the object's period count.
ReportObject &ReportObject::marker(int type, int firstPeriod, int lastPeriod, const std::string &name)
{
    CMarker m;
    m.m_Type = type;
    m.m_FirstPrd = firstPeriod;
    m.m_LastPrd = lastPeriod;
    m.m_Name = name;
    info.markers.push_back(m);
    return *this;
}

Channel &Channel::bands(int bandwidth, int lowerBand, int upperBand)
{
    info.bandwidth = bandwidth;
    info.lowerBand = lowerBand;
    info.upperBand = upperBand;
    return *this;
}

// The result is the new object, so chained calls continue on it and not on the channel. Functions
// added to it must hold exactly this many periods when the file is written.
ReportObject &Channel::addObject(int type, int periods, int periodsBeforeTrigger)
{
    ReportObject object;
    object.info.type = type;
    object.info.periods = periods;
    object.info.periodsBeforeTrigger = periodsBeforeTrigger;
    objects.push_back(std::move(object));
    return objects.back();
}

// Accepts any number, repeated ones included; emitFile checks range and uniqueness.
Channel &MeasFile::addChannel(int number)
{
    Channel channel;
    channel.info.number = number;
    channels.push_back(std::move(channel));
    return channels.back();
}

// Throws for an unknown number instead of adding a channel. If a number occurs twice, the first
// match is returned.
Channel &MeasFile::channel(int number)
{
    for (Channel &c : channels)
        if (c.info.number == number)
            return c;
    throw std::out_of_range("measurement builder: no channel " + std::to_string(number));
}

std::vector<uint8_t> MeasFile::toBytes() const
{
    std::vector<uint8_t> bytes;
    emitFile(*this, [&](const void *data, size_t size) {
        const auto *p = static_cast<const uint8_t *>(data);
        bytes.insert(bytes.end(), p, p + size);
    });
    return bytes;
}

// Output goes to a temporary file, and Commit is called last. An exception from a consistency
// check or a failed write leaves before that call.
void MeasFile::write(const std::string &path) const
{
    replacefile::ReplacingFile temp(path, measFileOptions());
    if (!temp.IsOpen())
        throw std::runtime_error("measurement builder: cannot create a file beside " + path);
    emitFile(*this, [&](const void *data, size_t size) {
        if (!temp.Write(data, size))
            throw std::runtime_error("measurement builder: cannot write " + path);
    });
    if (!temp.Commit())
        throw std::runtime_error("measurement builder: cannot write " + path);
}

namespace {

// Reads count elements as raw bytes in host order. A count of 0 skips the read, and a failed read
// is reported as a corrupt file.
template <typename T> std::vector<T> readArray(const ValueSource &source, uint64_t offset, uint64_t count)
{
    std::vector<T> values(count);
    if (count > 0 && !source.read(offset, values.data(), count * sizeof(T)))
        throw int(kMeasCorrupt);
    return values;
}

} // namespace

MeasFile readFile(const std::string &path)
{
    FileSource source(MeasurementFileOf(path));
    // Tested before parsing, so a file of another kind gets its own code rather than a parse
    // error.
    if (!hasMagic(source))
        throw int(kMeasNotMeasurement);
    const ParsedFile parsed = parseFile(source);
    MeasFile file;
    file.info = parsed.info;
    for (const ParsedChannel &pc : parsed.channels) {
        Channel &channel = file.addChannel(pc.info.number);
        // Replaces the whole record, including the number addChannel has just set, with the same
        // number from the parsed file.
        channel.info = pc.info;
        for (const ParsedObject &po : pc.objects) {
            ReportObject object;
            object.info = po.info;
            if (po.hasPeriodTimes) {
                // The buffer holds exactly 14 bytes per period, so the loop consumes all of it and
                // cannot run short.
                const auto raw = readArray<uint8_t>(source, po.periodTimesOffset,
                                                    uint64_t(po.info.periods) * kPeriodTimeSize);
                ByteReader r(raw.data(), raw.size());
                for (int p = 0; p < po.info.periods; ++p)
                    object.info.periodTimes.push_back(r.time());
            }
            if (po.hasPeriodLengths) {
                const auto raw = readArray<uint8_t>(source, po.periodLengthsOffset,
                                                    uint64_t(po.info.periods) * kPeriodLengthSize);
                ByteReader r(raw.data(), raw.size());
                for (int p = 0; p < po.info.periods; ++p)
                    object.info.periodLengths.push_back(r.duration());
            }
            for (const ParsedFunction &pf : po.functions) {
                FunctionData data;
                data.info = pf.info;
                // Multiplied in 64 bits, since periods has no upper limit in the function header.
                // Values and status words share this count: 10 periods of 3 bands give 30 of each.
                const uint64_t count = uint64_t(pf.info.periods) * uint64_t(pf.info.valuesPerPeriod());
                data.values = readArray<float>(source, pf.valueOffset, count);
                if (pf.info.hasStatus)
                    data.status = readArray<uint32_t>(source, pf.statusOffset, count);
                object.functions.push_back(std::move(data));
            }
            channel.objects.push_back(std::move(object));
        }
    }
    return file;
}

} // namespace measreader
