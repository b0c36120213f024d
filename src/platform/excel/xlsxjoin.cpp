/*
 * Builds one zip from several without recompressing. JoinXlsxParts opens the parts and reads their
 * directories, then walks the members of the first part; for each it picks the owning part, writes
 * a new local header, copies the packed bytes and collects a directory record in memory. Directory
 * and end records go out last, when the offsets are known. The running position ties them to the
 * data, so it must grow by exactly what is written and the output must start empty. After an error
 * the output is left partly written and must not be committed.
 */
#include "xlsxjoin_p.h"

#include "platform/replacefile/replacefile.h"
#include "xlsxcheck_p.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace excel {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
// Also the marker for "see the zip64 field", so the tests below use >=: a value of exactly
// 0xFFFFFFFF needs the 64-bit field too.
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kUtf8Flag = 0x0800;
constexpr std::size_t kChunk = 1 << 20;

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Appends numbers low byte first, chained in the order of the record's fields. Higher bits are
// dropped silently, so a value that may not fit has to be replaced by its marker before it is
// passed in.
class Bytes {
public:
    Bytes &u16(uint64_t v)
    {
        m_Text.push_back(static_cast<char>(v & 0xFF));
        m_Text.push_back(static_cast<char>((v >> 8) & 0xFF));
        return *this;
    }
    Bytes &u32(uint64_t v) { return u16(v & 0xFFFF).u16((v >> 16) & 0xFFFF); }
    Bytes &u64(uint64_t v) { return u32(v & kMax32).u32(v >> 32); }
    Bytes &text(std::string_view t)
    {
        m_Text.append(t);
        return *this;
    }
    const std::string &str() const { return m_Text; }
    void clear() { m_Text.clear(); }

private:
    std::string m_Text;
};

// byName points into entries, which must not change once the map is filled. Parts are held by
// pointer, so a growing list moves neither them nor their descriptor.
struct Part {
    Fd file;
    uint64_t size = 0;
    std::vector<ZipEntry> entries;
    std::map<std::string, const ZipEntry *> byName;
};

/// The sheet number of a worksheet member ("xl/worksheets/sheet3.xml" -> 3); 0 for others.
std::size_t sheetNumber(const std::string &name)
{
    const std::string_view prefix = "xl/worksheets/sheet";
    if (name.rfind(prefix, 0) != 0)
        return 0;
    std::size_t n = 0;
    const char *digits = name.c_str() + prefix.size();
    const char *end = name.c_str() + name.size();
    const auto [stop, ec] = std::from_chars(digits, end, n);
    // A missing or too large number fails the parse, and "sheet3b.xml" fails on the rest. 0 can
    // mean "no sheet" because sheets count from 1.
    return ec == std::errc() && std::string_view(stop, static_cast<std::size_t>(end - stop)) == ".xml" ? n
                                                                                                       : 0;
}

/// Copies @p size bytes at @p offset of @p from to @p out.
bool copyBytes(int from, uint64_t offset, uint64_t size, replacefile::ReplacingFile &out,
               std::vector<char> &buffer)
{
    while (size > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(size, buffer.size()));
        const ssize_t n = ::pread(from, buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // The file ending before size bytes came is a failure too. A short read is not: the loop
        // goes on behind the bytes it got.
        if (n <= 0)
            return false;
        if (!out.Write(buffer.data(), static_cast<std::size_t>(n)))
            return false;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

} // namespace

std::string JoinXlsxParts(const std::vector<std::string> &paths, const std::vector<int> &partOfSheet,
                          replacefile::ReplacingFile &out)
{
    std::vector<std::unique_ptr<Part>> parts;
    for (const std::string &path : paths) {
        auto part = std::make_unique<Part>();
        part->file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (part->file.fd < 0 || ::fstat(part->file.fd, &st) != 0)
            return std::string("a part of the workbook cannot be read: ") + std::strerror(errno);
        part->size = static_cast<uint64_t>(st.st_size);
        const std::string fault = ReadZipDirectory(part->file.fd, part->size, part->entries);
        if (!fault.empty())
            return "a part of the workbook is damaged: " + fault;
        for (const ZipEntry &entry : part->entries)
            part->byName[entry.name] = &entry;
        parts.push_back(std::move(part));
    }
    if (parts.empty())
        return "no part of the workbook was written";

    std::vector<char> buffer(kChunk);
    Bytes central;
    Bytes header;
    uint64_t position = 0;
    uint64_t count = 0;
    // The first part decides which members the result has and in what order; one found only in
    // another part is left out.
    for (const ZipEntry &first : parts[0]->entries) {
        const std::size_t sheet = sheetNumber(first.name);
        // With partOfSheet {0, 1}, "sheet2.xml" comes from part 1. Other members, and sheets
        // beyond the list, come from part 0.
        const int owner = sheet >= 1 && sheet <= partOfSheet.size() ? partOfSheet[sheet - 1] : 0;
        if (owner < 0 || static_cast<std::size_t>(owner) >= parts.size())
            return "a sheet of the workbook has no part";
        const Part &part = *parts[static_cast<std::size_t>(owner)];
        const auto found = part.byName.find(first.name);
        if (found == part.byName.end())
            return first.name + " is missing from its part";
        const ZipEntry &entry = *found->second;
        uint64_t data = 0;
        if (!ZipDataOffset(part.file.fd, part.size, entry, data))
            return entry.name + ": damaged in its part";

        // Local header; sizes beyond 32 bits go into a zip64 extra field.
        const bool big = entry.size >= kMax32 || entry.packedSize >= kMax32;
        const uint16_t needed = big ? 45 : 20;
        // Only the UTF-8 name flag is kept. The flag for sizes that follow the data must go, since
        // the sizes stand in the header and no such trailer is copied.
        const uint16_t flags = entry.flags & kUtf8Flag;
        header.clear();
        header.u32(kLocalSignature).u16(needed).u16(flags).u16(entry.method).u16(entry.time).u16(entry.date);
        // The local zip64 field has to carry both sizes, so one large size marks both. It takes 20
        // bytes: 4 for id and length, 16 for the values.
        header.u32(entry.crc).u32(big ? kMax32 : entry.packedSize).u32(big ? kMax32 : entry.size);
        header.u16(entry.name.size()).u16(big ? 20 : 0).text(entry.name);
        if (big)
            header.u16(0x0001).u16(16).u64(entry.size).u64(entry.packedSize);
        const uint64_t offset = position;
        // When the output holds no error, as after a failed read, EIO is reported instead.
        if (!out.Write(header.str()) || !copyBytes(part.file.fd, data, entry.packedSize, out, buffer))
            return std::strerror(out.Error() ? out.Error() : EIO);
        position += header.str().size() + entry.packedSize;

        // Its directory record, with the zip64 values it needs, in the order the format sets.
        Bytes extra;
        // Unlike the local header, this field holds just the values that do not fit. Small sizes
        // at an offset of 5 GiB give one value of 8 bytes, an extra length of 12 and version 45.
        if (entry.size >= kMax32)
            extra.u64(entry.size);
        if (entry.packedSize >= kMax32)
            extra.u64(entry.packedSize);
        if (offset >= kMax32)
            extra.u64(offset);
        const bool central64 = !extra.str().empty();
        central.u32(kCentralSignature).u16(central64 ? 45 : 20).u16(central64 ? 45 : needed).u16(flags);
        central.u16(entry.method).u16(entry.time).u16(entry.date).u32(entry.crc);
        central.u32(entry.packedSize >= kMax32 ? kMax32 : entry.packedSize);
        central.u32(entry.size >= kMax32 ? kMax32 : entry.size);
        central.u16(entry.name.size())
            .u16(central64 ? extra.str().size() + 4 : 0)
            .u16(0)
            .u16(0)
            .u16(0)
            .u32(0);
        central.u32(offset >= kMax32 ? kMax32 : offset).text(entry.name);
        if (central64)
            central.u16(0x0001).u16(extra.str().size()).text(extra.str());
        ++count;
    }

    const uint64_t directoryOffset = position;
    const uint64_t directorySize = central.str().size();
    Bytes end;
    const bool end64 = count >= 0xFFFF || directoryOffset >= kMax32 || directorySize >= kMax32;
    if (end64) {
        const uint64_t end64Offset = directoryOffset + directorySize;
        // 44 is the record's 56 bytes without the signature and this length field itself, 12 bytes
        // together.
        end.u32(kEnd64Signature).u64(44).u16(45).u16(45).u32(0).u32(0);
        end.u64(count).u64(count).u64(directorySize).u64(directoryOffset);
        end.u32(kEnd64LocatorSignature).u32(0).u64(end64Offset).u32(1);
    }
    end.u32(kEndSignature).u16(0).u16(0);
    // Once a zip64 record is written, count, size and offset are all marked, even those that would
    // fit, and readers take the three from that record.
    end.u16(end64 ? 0xFFFF : count).u16(end64 ? 0xFFFF : count);
    end.u32(end64 ? kMax32 : directorySize).u32(end64 ? kMax32 : directoryOffset).u16(0);
    if (!out.Write(central.str()) || !out.Write(end.str()))
        return std::strerror(out.Error() ? out.Error() : EIO);
    return {};
}

} // namespace excel
