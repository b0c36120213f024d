#include "platform/measreader/format_p.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/parse_p.h"
#include "platform/measreader/timecalc_p.h"

#include <algorithm>
#include <limits>
#include <memory>

using namespace measreader;

namespace {

struct Source {
    std::string path;
    std::unique_ptr<FileSource> file;
    ParsedFile parsed;
};

/// One report object of one source, where it lies.
struct ObjectPart {
    const Source *source = nullptr;
    const ParsedChannel *channel = nullptr;
    const ParsedFile::ChannelSpans *spans = nullptr;
    size_t index = 0; ///< in the channel's objects
    const ParsedObject &object() const { return channel->objects[index]; }
    /// The chunks of the object: from its OBJ chunk up to the next object's.
    std::pair<size_t, size_t> chunkRange() const
    {
        const size_t first = spans->objectFirstChunk[index];
        const size_t end = index + 1 < spans->objectFirstChunk.size() ? spans->objectFirstChunk[index + 1]
                                                                      : spans->objectChunks.size();
        return {first, end};
    }
};

/// Report objects whose parts become one object holding their periods in order: the global
/// report and the profile, which the conversions and overviews read as the object of their type.
bool mergedType(int type)
{
    return type == 0 || type == 6;
}

/// Writes the target and keeps the errno of the first write that failed.
class Target {
public:
    explicit Target(const std::string &path) : m_file(path, measFileOptions()) {}
    bool isOpen() const { return m_file.IsOpen(); }
    bool write(const void *data, size_t size) { return m_file.Write(data, size); }
    bool copy(const FileSource &from, uint64_t offset, uint64_t size)
    {
        constexpr uint64_t kPiece = 1 << 20;
        std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(size, kPiece)));
        for (uint64_t done = 0; done < size;) {
            const size_t n = size_t(std::min<uint64_t>(size - done, kPiece));
            if (!from.read(offset + done, buffer.data(), n)) {
                m_readFailed = true;
                return false;
            }
            if (!write(buffer.data(), n))
                return false;
            done += n;
        }
        return true;
    }
    bool copySpan(const FileSource &from, const ParsedFile::Span &span)
    {
        return copy(from, span.offset, span.size);
    }
    bool zeros(uint64_t size)
    {
        static const uint8_t kZeros[4096] = {};
        for (uint64_t done = 0; done < size;) {
            const size_t n = size_t(std::min<uint64_t>(size - done, sizeof kZeros));
            if (!write(kZeros, n))
                return false;
            done += n;
        }
        return true;
    }
    bool chunkHead(uint32_t chunkTag, uint64_t payloadSize)
    {
        uint8_t head[kChunkHeaderSize];
        ByteWriter w;
        w.u32(chunkTag);
        w.u32(uint32_t(payloadSize));
        std::copy(w.bytes().begin(), w.bytes().end(), head);
        return write(head, sizeof head);
    }
    bool chunk(uint32_t chunkTag, const std::vector<uint8_t> &payload)
    {
        return chunkHead(chunkTag, payload.size()) && write(payload.data(), payload.size());
    }
    /// The result code of the join: 0 once committed.
    int commit(int *writeError)
    {
        if (m_readFailed)
            return kMeasReadError;
        if (m_file.Commit())
            return kMeasOk;
        if (writeError != nullptr)
            *writeError = m_file.Error();
        return kMeasWriteError;
    }
    /// The result code of a step that failed.
    int failure(int *writeError) const
    {
        if (m_readFailed)
            return kMeasReadError;
        if (writeError != nullptr)
            *writeError = m_file.Error();
        return kMeasWriteError;
    }

private:
    replacefile::ReplacingFile m_file;
    bool m_readFailed = false;
};

/// The tag of the chunk at @p span.
uint32_t chunkTag(const FileSource &file, const ParsedFile::Span &span)
{
    uint8_t head[4] = {};
    if (!file.read(span.offset, head, sizeof head))
        return 0;
    return uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
}

bool sameLayout(const FunctionInfo &a, const FunctionInfo &b)
{
    return a.function == b.function && a.shape == b.shape && a.firstBand == b.firstBand &&
           a.bands == b.bands && a.classes == b.classes && a.recordSize == b.recordSize;
}

/// True when the parts can be one object: the same functions in the same layout, the same class,
/// line and tone settings, and no chunk of a later version the merge would drop.
bool canMerge(const std::vector<ObjectPart> &parts)
{
    const ObjectInfo &first = parts.front().object().info;
    const std::vector<ParsedFunction> &functions = parts.front().object().functions;
    uint64_t periods = 0;
    for (const ObjectPart &part : parts) {
        const ParsedObject &object = part.object();
        const ObjectInfo &o = object.info;
        if (o.distributionClasses != first.distributionClasses ||
            o.distributionFirstClass != first.distributionFirstClass ||
            o.distributionClassWidth != first.distributionClassWidth || o.fftLines != first.fftLines ||
            o.fftFirstFrequency != first.fftFirstFrequency || o.fftLineSpacing != first.fftLineSpacing ||
            o.pureTones != first.pureTones || o.percentiles != first.percentiles ||
            o.reverbPars != first.reverbPars)
            return false;
        if (object.functions.size() != functions.size())
            return false;
        for (size_t f = 0; f < functions.size(); ++f)
            if (!sameLayout(object.functions[f].info, functions[f].info) ||
                object.functions[f].info.periods != o.periods)
                return false;
        const auto [begin, end] = part.chunkRange();
        for (size_t c = begin; c < end; ++c) {
            const uint32_t t = chunkTag(*part.source->file, part.spans->objectChunks[c]);
            if (t != kTagObject && t != kTagMarkers && t != kTagPeriodTimes && t != kTagPeriodLengths &&
                t != kTagFunction && t != kTagStatus)
                return false;
        }
        periods += uint64_t(o.periods);
    }
    if (periods > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    // Every chunk of the merged object must fit its 32-bit length.
    for (const ParsedFunction &f : functions)
        if (periods * uint64_t(f.info.valuesPerPeriod()) * 4 + kFunctionHeaderSize > 0xFFFFFFFFull)
            return false;
    return periods * kPeriodTimeSize <= 0xFFFFFFFFull;
}

dur_t durationOf(int64_t ms)
{
    dur_t d;
    const int64_t hours = std::min<int64_t>(ms / 3600000, std::numeric_limits<int16_t>::max());
    d.hours = int16_t(hours);
    d.minutes = int16_t(ms / 60000 % 60);
    d.seconds = int16_t(ms / 1000 % 60);
    d.milliseconds = int16_t(ms % 1000);
    return d;
}

/// How long the periods of a part lasted: their stored lengths, else one length for all (a
/// global report of one period is a whole measurement and lasted its duration).
struct PartLengths {
    bool stored = false;
    dur_t length;
};

PartLengths lengthsOf(const ObjectPart &part)
{
    const ParsedObject &object = part.object();
    if (object.hasPeriodLengths)
        return {true, {}};
    if (object.info.type == 0 && object.info.periods == 1)
        return {false, object.info.duration};
    return {false, object.info.periodLength};
}

/// Writes the length of every period of the merged object, part after part.
bool writePeriodLengths(const std::vector<ObjectPart> &parts, int periods, Target &out)
{
    if (!out.chunkHead(kTagPeriodLengths, uint64_t(periods) * kPeriodLengthSize))
        return false;
    for (const ObjectPart &part : parts) {
        const ParsedObject &object = part.object();
        const PartLengths lengths = lengthsOf(part);
        if (lengths.stored) {
            if (!out.copy(*part.source->file, object.periodLengthsOffset,
                          uint64_t(object.info.periods) * kPeriodLengthSize))
                return false;
            continue;
        }
        ByteWriter block;
        for (int p = 0; p < object.info.periods; ++p) {
            block.duration(lengths.length);
            if (block.bytes().size() >= 4096 * kPeriodLengthSize || p + 1 == object.info.periods) {
                if (!out.write(block.bytes().data(), block.bytes().size()))
                    return false;
                block.bytes().clear();
            }
        }
    }
    return true;
}

/// Writes the parts as one object: their periods in order (each with its own time, so the gaps
/// between the measurements stay visible), their markers moved to their periods, their values
/// and status words one after the other.
bool writeMerged(const std::vector<ObjectPart> &parts, Target &out)
{
    const ParsedObject &firstObject = parts.front().object();
    ObjectInfo merged = firstObject.info;
    merged.periods = 0;
    merged.markers.clear();
    int64_t durationMsTotal = 0;
    for (const ObjectPart &part : parts) {
        const ObjectInfo &o = part.object().info;
        // Markers count their periods from the trigger, which is the first part's.
        const int shift = merged.periods + o.periodsBeforeTrigger - merged.periodsBeforeTrigger;
        for (CMarker marker : o.markers) {
            marker.m_FirstPrd += shift;
            marker.m_LastPrd += shift;
            merged.markers.push_back(std::move(marker));
        }
        merged.periods += o.periods;
        durationMsTotal += std::max<int64_t>(0, durationMs(o.duration));
        merged.refCurveFlags |= o.refCurveFlags;
    }
    merged.duration = durationOf(durationMsTotal);
    // Where every period lasted alike, that is the object's period length; otherwise each
    // period's own length is stored beside its time and the object states none.
    const PartLengths firstLengths = lengthsOf(parts.front());
    const bool alike = std::all_of(parts.begin(), parts.end(), [&](const ObjectPart &part) {
        const PartLengths lengths = lengthsOf(part);
        return !lengths.stored && durationMs(lengths.length) == durationMs(firstLengths.length);
    });
    merged.periodLength = alike ? firstLengths.length : dur_t{};

    ByteWriter objectPayload;
    encodeObject(merged, objectPayload);
    if (!out.chunk(kTagObject, objectPayload.bytes()))
        return false;
    if (!merged.markers.empty()) {
        ByteWriter markers;
        encodeMarkers(merged.markers, markers);
        if (!out.chunk(kTagMarkers, markers.bytes()))
            return false;
    }
    if (!out.chunkHead(kTagPeriodTimes, uint64_t(merged.periods) * kPeriodTimeSize))
        return false;
    for (const ObjectPart &part : parts) {
        const ParsedObject &object = part.object();
        if (object.hasPeriodTimes) {
            if (!out.copy(*part.source->file, object.periodTimesOffset,
                          uint64_t(object.info.periods) * kPeriodTimeSize))
                return false;
            continue;
        }
        // The times the reader would give the part's periods, written a block at a time.
        const int64_t length = durationMs(object.info.periodLength);
        ByteWriter times;
        for (int p = 0; p < object.info.periods; ++p) {
            times.time(
                addMs(object.info.triggerTime, int64_t(p - object.info.periodsBeforeTrigger) * length));
            if (times.bytes().size() >= 4096 * kPeriodTimeSize || p + 1 == object.info.periods) {
                if (!out.write(times.bytes().data(), times.bytes().size()))
                    return false;
                times.bytes().clear();
            }
        }
    }
    if (!alike && !writePeriodLengths(parts, merged.periods, out))
        return false;
    for (size_t f = 0; f < firstObject.functions.size(); ++f) {
        FunctionInfo header = firstObject.functions[f].info;
        const uint64_t perPeriod = uint64_t(header.valuesPerPeriod()) * 4;
        header.periods = merged.periods;
        header.hasStatus = std::any_of(parts.begin(), parts.end(), [&](const ObjectPart &part) {
            return part.object().functions[f].info.hasStatus;
        });
        ByteWriter head;
        encodeFunctionHeader(header, head);
        if (!out.chunkHead(kTagFunction, head.bytes().size() + uint64_t(merged.periods) * perPeriod) ||
            !out.write(head.bytes().data(), head.bytes().size()))
            return false;
        for (const ObjectPart &part : parts) {
            const ParsedFunction &function = part.object().functions[f];
            if (!out.copy(*part.source->file, function.valueOffset,
                          uint64_t(function.info.periods) * perPeriod))
                return false;
        }
        if (!header.hasStatus)
            continue;
        if (!out.chunkHead(kTagStatus, uint64_t(merged.periods) * perPeriod))
            return false;
        for (const ObjectPart &part : parts) {
            const ParsedFunction &function = part.object().functions[f];
            const uint64_t size = uint64_t(function.info.periods) * perPeriod;
            // A part without status words has none set.
            if (!(function.info.hasStatus ? out.copy(*part.source->file, function.statusOffset, size)
                                          : out.zeros(size)))
                return false;
        }
    }
    return true;
}

bool writeAsStored(const ObjectPart &part, Target &out)
{
    const auto [begin, end] = part.chunkRange();
    for (size_t c = begin; c < end; ++c)
        if (!out.copySpan(*part.source->file, part.spans->objectChunks[c]))
            return false;
    return true;
}

/// The report objects of channel @p number of every source, in the order of the sources.
std::vector<ObjectPart> channelParts(const std::vector<Source> &sources, int number)
{
    std::vector<ObjectPart> all;
    for (const Source &s : sources)
        for (size_t c = 0; c < s.parsed.channelSpans.size(); ++c)
            if (s.parsed.channelSpans[c].number == number)
                for (size_t i = 0; i < s.parsed.channels[c].objects.size(); ++i)
                    all.push_back({&s, &s.parsed.channels[c], &s.parsed.channelSpans[c], i});
    return all;
}

const char *mergedTypeName(int type)
{
    return type == 0 ? "GLOBAL report" : "PROFILE";
}

/// Why the sources do not join into whole reports: the first channel and type whose parts
/// cannot be one object, naming the sources; empty when every merged type becomes one object.
std::string wholeRefusal(const std::vector<Source> &sources)
{
    for (int number = 1; number <= kMaxChannels; ++number) {
        const std::vector<ObjectPart> all = channelParts(sources, number);
        for (int type : {0, 6}) {
            std::vector<ObjectPart> parts;
            for (const ObjectPart &part : all)
                if (part.object().info.type == type)
                    parts.push_back(part);
            if (parts.size() < 2 || canMerge(parts))
                continue;
            const std::string where = "channel " + std::to_string(number) + ": ";
            const ObjectPart &first = parts.front();
            for (size_t k = 1; k < parts.size(); ++k) {
                if (canMerge({first, parts[k]}))
                    continue;
                if (parts[k].source == first.source)
                    return where + first.source->path + " holds " + mergedTypeName(type) +
                           " parts that measured other functions or settings";
                return where + "the " + mergedTypeName(type) + " of " + parts[k].source->path +
                       " measured other functions or settings than that of " + first.source->path;
            }
            return where + "the " + mergedTypeName(type) + " parts hold more periods than one report can";
        }
    }
    return {};
}

/// Writes channel @p number: the channel record of the first source that has it, then the report
/// objects of every source in the order of the sources, the parts of a merged type as one object
/// where its first part stood.
bool writeChannel(const std::vector<Source> &sources, int number, Target &out)
{
    bool channelWritten = false;
    for (const Source &s : sources) {
        for (size_t c = 0; c < s.parsed.channelSpans.size(); ++c) {
            const ParsedFile::ChannelSpans &spans = s.parsed.channelSpans[c];
            if (spans.number != number)
                continue;
            if (!channelWritten) {
                if (!out.copySpan(*s.file, spans.channel))
                    return false;
                channelWritten = true;
            }
            // Chunks of a later version that belong to the channel itself.
            const size_t leading =
                spans.objectFirstChunk.empty() ? spans.objectChunks.size() : spans.objectFirstChunk[0];
            for (size_t k = 0; k < leading; ++k)
                if (!out.copySpan(*s.file, spans.objectChunks[k]))
                    return false;
        }
    }
    const std::vector<ObjectPart> all = channelParts(sources, number);
    std::vector<bool> written(all.size(), false);
    for (size_t i = 0; i < all.size(); ++i) {
        if (written[i])
            continue;
        const int type = all[i].object().info.type;
        std::vector<size_t> group{i};
        if (mergedType(type))
            for (size_t j = i + 1; j < all.size(); ++j)
                if (all[j].object().info.type == type)
                    group.push_back(j);
        std::vector<ObjectPart> parts;
        for (size_t j : group)
            parts.push_back(all[j]);
        if (group.size() > 1 && canMerge(parts)) {
            if (!writeMerged(parts, out))
                return false;
            for (size_t j : group)
                written[j] = true;
            continue;
        }
        // Parts that cannot be one object stay objects of their own, in order.
        if (!writeAsStored(all[i], out))
            return false;
        written[i] = true;
    }
    return true;
}

/// MeasJoin and MeasJoinWhole: with @p refusal, only sources that join into whole reports.
int join(const std::vector<std::string> &sources, const std::string &target, int *writeError, bool whole,
         std::string *refusal)
{
    if (writeError != nullptr)
        *writeError = 0;
    if (sources.empty() || (target.empty() && !whole))
        return kMeasBadArgument;
    std::vector<Source> opened;
    opened.reserve(sources.size());
    try {
        for (const std::string &path : sources) {
            Source s;
            s.path = path;
            s.file = std::make_unique<FileSource>(path);
            if (!hasMagic(*s.file))
                return kMeasNotMeasurement;
            s.parsed = parseFile(*s.file);
            opened.push_back(std::move(s));
        }
    } catch (int code) {
        return code;
    }
    const int type = opened.front().parsed.info.instrumentType;
    if (!IsReportInstrument(type))
        return kMeasNotSupported;
    for (const Source &s : opened)
        if (s.parsed.info.instrumentType != type)
            return kMeasNotSupported;
    if (whole) {
        if (std::string why = wholeRefusal(opened); !why.empty()) {
            if (refusal != nullptr)
                *refusal = std::move(why);
            return kMeasNotJoinable;
        }
        if (target.empty())
            return kMeasOk;
    }

    Target out(target);
    if (!out.isOpen())
        return out.failure(writeError);
    const Source &first = opened.front();
    uint8_t header[kHeaderSize];
    if (!first.file->read(0, header, kHeaderSize))
        return kMeasReadError;
    if (!out.write(header, kHeaderSize))
        return out.failure(writeError);
    for (const auto &span : first.parsed.fileChunks)
        if (!out.copySpan(*first.file, span))
            return out.failure(writeError);
    for (int number = 1; number <= kMaxChannels; ++number)
        if (!writeChannel(opened, number, out))
            return out.failure(writeError);
    std::vector<uint8_t> end;
    appendChunk(end, kTagEnd, {});
    if (!out.write(end.data(), end.size()))
        return out.failure(writeError);
    return out.commit(writeError);
}

} // namespace

int MeasJoin(const std::vector<std::string> &sources, const std::string &target, int *writeError)
{
    return join(sources, target, writeError, false, nullptr);
}

int MeasJoinWhole(const std::vector<std::string> &sources, const std::string &target, int *writeError,
                  std::string *refusal)
{
    return join(sources, target, writeError, true, refusal);
}
