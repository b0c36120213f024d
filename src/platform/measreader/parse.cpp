/*
 * Turns a measurement file into an index: descriptions are decoded, while the measured values stay
 * in the source and are known only by offset. The two sources supply bytes by absolute offset and
 * answer false when a range cannot be read in full. parseFile checks the fixed header, then walks
 * the chunks front to back; a chunk belongs to the channel, object or function opened last, so
 * chunk order carries the structure. Refusals leave as a thrown int code.
 */
#include "platform/measreader/format_p.h"
#include "platform/measreader/parse_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace measreader {

FileSource::FileSource(const std::string &path)
{
    // Never blocking: a pipe would wait for a writer; it is refused by the check in adopt.
    adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

FileSource::FileSource(int fd)
{
    // The duplicate gives this object a descriptor of its own to close. A negative fd goes on as
    // -1, so adopt reports it like a failed open.
    adopt(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

void FileSource::adopt(int fd)
{
    if (fd < 0)
        throw int(kMeasOpenFailed);
    struct stat st {};
    // Both constructors run through here, and a constructor that throws gets no destructor call,
    // so a refused descriptor has to be closed on the spot.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw int(kMeasOpenFailed);
    }
    m_fd = fd;
    // The size is taken once; size() does not follow later growth of the file.
    m_size = uint64_t(st.st_size);
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSource::read(uint64_t offset, void *dst, size_t size) const
{
    auto *out = static_cast<uint8_t *>(dst);
    // pread may deliver less than asked: if 100 bytes are wanted and 60 arrive, the next round
    // asks for 40 at an offset 60 higher. An interrupted call is repeated; end of file or another
    // error fails the read, and dst may then be partly filled.
    while (size > 0) {
        ssize_t n = ::pread(m_fd, out, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

bool MemorySource::read(uint64_t offset, void *dst, size_t size) const
{
    // Compared by subtraction because offset + size could wrap. With 10 bytes held, offset 8
    // leaves 2, so a size of 3 is refused.
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        return false;
    std::memcpy(dst, m_bytes.data() + offset, size);
    return true;
}

bool hasMagic(const ValueSource &source)
{
    char magic[4];
    return source.size() >= 4 && source.read(0, magic, 4) && std::memcmp(magic, kMagic, 4) == 0;
}

namespace {

[[noreturn]] void corrupt()
{
    throw int(kMeasCorrupt);
}

// Text ends at the first zero byte or at the field's full width, so a field filled to its last
// byte needs no terminator.
std::string headerText(const uint8_t *field, size_t width)
{
    size_t n = 0;
    while (n < width && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char *>(field), n);
}

uint16_t get16(const uint8_t *p)
{
    // Low byte first, whatever the host's byte order: the bytes 0x34 0x12 give 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t get32(const uint8_t *p)
{
    return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16;
}

// Small chunks are read whole; this bounds what a lying length can make us allocate.
constexpr uint64_t kMaxSmallChunk = 64u << 20;

std::vector<uint8_t> readPayload(const ValueSource &source, uint64_t offset, uint64_t size)
{
    // The limit is tested before the vector is allocated. An empty payload is valid and skips the
    // read.
    if (size > kMaxSmallChunk)
        corrupt();
    std::vector<uint8_t> payload(size);
    if (size > 0 && !source.read(offset, payload.data(), size))
        corrupt();
    return payload;
}

// Run once an object's chunks have all been seen, because a status chunk comes after its function
// and could not be demanded earlier. A statusOffset of 0 can stand for "none seen", since a
// payload always lies behind the file header. For an object without functions, a file of 1000
// bytes allows at most 250 periods.
void checkObject(const ParsedObject &object, uint64_t fileSize)
{
    for (const auto &f : object.functions) {
        if (f.info.periods != object.info.periods)
            corrupt();
        if (f.info.hasStatus && f.statusOffset == 0)
            corrupt();
    }
    // Without values nothing bounds the period count; allow no more periods than the file could
    // hold one value for, so a caller sizing buffers by it stays sane.
    if (object.functions.empty() && uint64_t(object.info.periods) > fileSize / 4)
        corrupt();
}

} // namespace

ParsedFile parseFile(const ValueSource &source)
{
    const uint64_t fileSize = source.size();
    // Too short for a header: with the magic it is a damaged file of this format, without it some
    // other kind of file.
    if (fileSize < kHeaderSize)
        throw int(fileSize >= 4 && hasMagic(source) ? kMeasCorrupt : kMeasNotMeasurement);
    uint8_t header[kHeaderSize];
    if (!source.read(0, header, kHeaderSize))
        throw int(kMeasOpenFailed);
    if (std::memcmp(header, kMagic, 4) != 0)
        throw int(kMeasNotMeasurement);
    if (get16(header + kOffVersion) != kFormatVersion)
        throw int(kMeasBadVersion);
    if (get16(header + kOffNoRawTag) != 0xFFFF)
        corrupt();

    ParsedFile file;
    FileInfo &info = file.info;
    info.instrumentType = int16_t(get16(header + kOffInstrumentType));
    info.mode = int16_t(get16(header + kOffMode));
    info.instrumentId = get32(header + kOffInstrumentId);
    info.instrumentId2 = get32(header + kOffInstrumentId2);
    info.headerText14 = headerText(header + kOffHeaderText14, 14);
    info.headerText50 = headerText(header + kOffHeaderText50, 50);
    info.headerNumber = int16_t(get16(header + kOffHeaderNumber));

    // The owners that the next chunk attaches to. They point into vectors that grow, so each is
    // set again right after the push_back that may move its elements.
    ParsedChannel *channel = nullptr;
    ParsedObject *object = nullptr;
    ParsedFunction *function = nullptr;
    bool statusRead = false;

    uint64_t pos = kHeaderSize;
    bool ended = false;
    while (pos < fileSize) {
        if (fileSize - pos < kChunkHeaderSize)
            corrupt();
        uint8_t head[kChunkHeaderSize];
        if (!source.read(pos, head, kChunkHeaderSize))
            corrupt();
        const uint32_t chunkTag = get32(head);
        const uint64_t size = get32(head + 4);
        const uint64_t payloadAt = pos + kChunkHeaderSize;
        // The check above ensures payloadAt does not exceed fileSize, so this subtraction cannot
        // wrap.
        if (size > fileSize - payloadAt)
            corrupt();
        // The span takes in the chunk's header as well as its payload. pos moves on before the
        // chunk is handled, so the branches below can simply continue.
        const ParsedFile::Span span{pos, kChunkHeaderSize + size};
        pos = payloadAt + size;

        if (chunkTag == kTagEnd) {
            // The end chunk must be empty and the last thing in the file; trailing bytes make it
            // corrupt.
            if (size != 0 || pos != fileSize)
                corrupt();
            ended = true;
            break;
        }
        // Function, status, period time and period length chunks are handled ahead of readPayload:
        // their bulk data is only located, not loaded, and so is not held to kMaxSmallChunk.
        if (chunkTag == kTagFunction) {
            if (!object)
                corrupt();
            uint8_t fixed[kFunctionHeaderSize];
            if (size < kFunctionHeaderSize || !source.read(payloadAt, fixed, kFunctionHeaderSize))
                corrupt();
            ByteReader r(fixed, kFunctionHeaderSize);
            ParsedFunction f;
            if (!decodeFunctionHeader(r, f.info))
                corrupt();
            // The values must fill the rest of the chunk exactly: a count that does not match the
            // data is corrupt, whatever it claims.
            const uint64_t valueBytes = size - kFunctionHeaderSize;
            const uint64_t perPeriod = uint64_t(f.info.valuesPerPeriod());
            // With 3 values per period and 2 periods, exactly 24 bytes must follow: 28 leave a
            // remainder, and 36 divide evenly but give 3 periods.
            if (valueBytes % (perPeriod * 4) != 0 || valueBytes / (perPeriod * 4) != uint64_t(f.info.periods))
                corrupt();
            f.valueOffset = payloadAt + kFunctionHeaderSize;
            object->functions.push_back(f);
            function = &object->functions.back();
            statusRead = false;
            file.channelSpans.back().objectChunks.push_back(span);
            continue;
        }
        if (chunkTag == kTagStatus) {
            // At most one status chunk per function, and only where its header announced one. It
            // must match the function's values in size, four bytes for each.
            if (!function || !function->info.hasStatus || statusRead)
                corrupt();
            if (size != uint64_t(function->info.periods) * uint64_t(function->info.valuesPerPeriod()) * 4)
                corrupt();
            function->statusOffset = payloadAt;
            statusRead = true;
            file.channelSpans.back().objectChunks.push_back(span);
            continue;
        }
        if (chunkTag == kTagPeriodTimes) {
            // Needs only a current object, so it may stand before, between or after the object's
            // functions, but not twice.
            if (!object || object->hasPeriodTimes)
                corrupt();
            if (size != uint64_t(object->info.periods) * kPeriodTimeSize)
                corrupt();
            object->hasPeriodTimes = true;
            object->periodTimesOffset = payloadAt;
            file.channelSpans.back().objectChunks.push_back(span);
            continue;
        }
        if (chunkTag == kTagPeriodLengths) {
            if (!object || object->hasPeriodLengths)
                corrupt();
            if (size != uint64_t(object->info.periods) * kPeriodLengthSize)
                corrupt();
            object->hasPeriodLengths = true;
            object->periodLengthsOffset = payloadAt;
            file.channelSpans.back().objectChunks.push_back(span);
            continue;
        }

        const bool known = chunkTag == kTagInfo || chunkTag == kTagBuildingAcoustics ||
                           chunkTag == kTagSurface || chunkTag == kTagAudiometer || chunkTag == kTagChannel ||
                           chunkTag == kTagObject || chunkTag == kTagMarkers;
        if (!known) {
            // A chunk of a later version: skipped, but kept with its owner when files are joined.
            if (!channel)
                file.fileChunks.push_back(span);
            else
                file.channelSpans.back().objectChunks.push_back(span);
            continue;
        }
        const std::vector<uint8_t> payload = readPayload(source, payloadAt, size);
        ByteReader r(payload.data(), payload.size());
        if (chunkTag == kTagInfo) {
            // File-level chunks must come before the first channel; once one is open they are
            // refused, here and in the three branches below.
            if (channel || !decodeInfo(r, info))
                corrupt();
            file.fileChunks.push_back(span);
        } else if (chunkTag == kTagBuildingAcoustics) {
            BuildingAcoustics ba;
            if (channel || !decodeBuildingAcoustics(r, ba))
                corrupt();
            info.buildingAcoustics = ba;
            file.fileChunks.push_back(span);
        } else if (chunkTag == kTagSurface) {
            Surface s;
            if (channel || !decodeSurface(r, s))
                corrupt();
            info.surface = s;
            file.fileChunks.push_back(span);
        } else if (chunkTag == kTagAudiometer) {
            Audiometer a;
            if (channel || !decodeAudiometer(r, a))
                corrupt();
            info.audiometer = a;
            file.fileChunks.push_back(span);
        } else if (chunkTag == kTagChannel) {
            ParsedChannel c;
            if (!decodeChannel(r, c.info) || c.info.number < 1 || c.info.number > kMaxChannels)
                corrupt();
            // Channel numbers must be unique within the file; a repeat is refused, not merged.
            for (const auto &other : file.channels)
                if (other.info.number == c.info.number)
                    corrupt();
            // The new channel ends the previous channel's last object, so that object is checked
            // now, before the pointer to it is cleared.
            if (object)
                checkObject(*object, fileSize);
            file.channels.push_back(std::move(c));
            channel = &file.channels.back();
            // Clearing both makes a function, status or marker chunk corrupt until this channel
            // has opened an object of its own.
            object = nullptr;
            function = nullptr;
            file.channelSpans.push_back({channel->info.number, span, {}, {}});
        } else if (chunkTag == kTagObject) {
            if (!channel)
                corrupt();
            ParsedObject o;
            if (!decodeObject(r, o.info))
                corrupt();
            if (object)
                checkObject(*object, fileSize);
            channel->objects.push_back(std::move(o));
            object = &channel->objects.back();
            function = nullptr;
            // Taken before the push, so it is the index this object's own chunk is about to get:
            // with 2 chunks already listed, 2 is recorded.
            file.channelSpans.back().objectFirstChunk.push_back(file.channelSpans.back().objectChunks.size());
            file.channelSpans.back().objectChunks.push_back(span);
        } else if (chunkTag == kTagMarkers) {
            if (!object || !decodeMarkers(r, object->info.markers))
                corrupt();
            file.channelSpans.back().objectChunks.push_back(span);
        }
    }
    // Running out of chunks without an end chunk means the file was cut short, even if the cut
    // fell exactly between two chunks.
    if (!ended)
        corrupt();
    // No later chunk closes the last object, so it gets its check here.
    if (object)
        checkObject(*object, fileSize);
    return file;
}

} // namespace measreader
