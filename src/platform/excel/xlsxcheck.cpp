/*
 * Reads a saved workbook back and names the first fault met; an empty text means none.
 * CheckXlsxFile loads the zip's directory, sizes two shared buffers from it and passes the entries
 * one by one to checkEntry, which locates the data through ZipDataOffset and streams the stored or
 * inflated bytes into a checksum, a length count and, for XML, an XmlCompleteness. That object
 * needs the pieces of one text in order through Feed before Finish can judge it. ReadZipDirectory
 * and ZipDataOffset also serve the joining of part workbooks, so they take a plain descriptor and
 * keep no state.
 */
#include "xlsxcheck_p.h"
#include "readat_p.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace excel {

namespace {

// Finish looks for the root's end tag in these last bytes, so the tag and the blanks after it have
// to fit.
constexpr std::size_t kTailSize = 256;
/// The start of a text is kept this far: the root element is named there.
constexpr std::size_t kHeadSize = 4096;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// True when "<" followed by @p a and @p b starts a cell element.
bool isCellStart(char a, char b)
{
    // The second character keeps longer names out: "<c r=" and "<c/>" count, "<cols>" does not.
    return a == 'c' && (b == ' ' || b == '>' || b == '/');
}

} // namespace

// The text may be split anywhere, so the head, the tail and an unfinished tag start carry over
// between calls, and the cell count comes out the same however the pieces are cut.
void XmlCompleteness::Feed(const char *data, std::size_t size)
{
    if (size == 0)
        return;
    m_Size += size;
    if (m_Head.size() < kHeadSize)
        m_Head.append(data, std::min(size, kHeadSize - m_Head.size()));
    if (m_Root.empty()) {
        // The root element: the first tag that is no declaration, comment or end tag.
        for (std::size_t at = m_Head.find('<'); at != std::string::npos; at = m_Head.find('<', at + 1)) {
            if (at + 1 >= m_Head.size() || m_Head[at + 1] == '?' || m_Head[at + 1] == '!' || m_Head[at + 1] == '/')
                continue;
            const std::size_t end = m_Head.find_first_of(" \t\r\n/>", at + 1);
            // Taken only once the name has ended. A head that stops at "<work" gives no root yet,
            // and the search runs again with the next piece.
            if (end != std::string::npos)
                m_Root = m_Head.substr(at + 1, end - at - 1);
            break;
        }
    }
    // Cell elements, also where "<c " runs across two pieces.
    if (!m_Carry.empty()) {
        // Two new bytes are enough, as the carry holds at least the "<" and the test needs the two
        // characters after it. With "<" carried and "c r" arriving, the joined text is "<c " and
        // counts one cell.
        std::string joined = m_Carry + std::string(data, std::min<std::size_t>(size, 2));
        if (joined.size() >= 3 && isCellStart(joined[1], joined[2]))
            ++m_Cells;
        m_Carry.clear();
        // A piece of one byte can leave the tag start undecided: "<" followed by "c" is carried on
        // as "<c".
        if (joined.size() < 3)
            m_Carry = joined;
    }
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        const char *open = static_cast<const char *>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        if (!open)
            break;
        if (end - open >= 3) {
            m_Cells += isCellStart(open[1], open[2]);
        } else {
            // Left uncounted here, so that the next call, which sees the missing characters,
            // counts it once.
            m_Carry.assign(open, end);
        }
        p = open + 1;
    }
    // A long piece replaces the tail outright, while short ones are appended and the front
    // trimmed. Fed in pieces of 100 bytes, the tail still ends up as the last 256.
    if (size >= kTailSize) {
        m_Tail.assign(end - kTailSize, end);
    } else {
        m_Tail.append(data, size);
        if (m_Tail.size() > kTailSize)
            m_Tail.erase(0, m_Tail.size() - kTailSize);
    }
}

std::string XmlCompleteness::Finish(long long cells) const
{
    if (m_Root.empty())
        return "no root element";
    std::size_t last = m_Tail.size();
    while (last > 0 && isBlank(m_Tail[last - 1]))
        --last;
    const std::string close = "</" + m_Root + ">";
    // For a tail of "</sst>" and a newline, last is 6 and the comparison starts at 0. The length
    // is tested first because the subtraction would wrap for a shorter tail.
    bool whole = last >= close.size() && m_Tail.compare(last - close.size(), close.size(), close) == 0;
    // Equal sizes mean the head holds the complete text. For a longer one it could not show what
    // follows the root tag.
    if (!whole && m_Size == m_Head.size()) {
        // A short text whose root closes itself: nothing but blanks after its "/>".
        const std::size_t start = m_Head.find('<' + m_Root);
        const std::size_t tagEnd = start == std::string::npos ? std::string::npos : m_Head.find('>', start);
        whole = tagEnd != std::string::npos && m_Head[tagEnd - 1] == '/' &&
                m_Head.find_first_not_of(" \t\r\n", tagEnd + 1) == std::string::npos;
    }
    if (!whole)
        return "the text ends before </" + m_Root + ">";
    // Only a negative count switches this test off; 0 demands a sheet without cell elements.
    if (cells >= 0 && cells != m_Cells)
        return std::to_string(m_Cells) + " cells where " + std::to_string(cells) + " were written";
    return {};
}

namespace {

// Signatures as the little-endian readers below return them: the bytes 50 4b 05 06 in the file
// read as 0x06054b50.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
/// The most a check reads or inflates at once; a smaller workbook takes buffers of its own size
/// (a save of many small workbooks reads each back).
constexpr std::size_t kChunk = 256 << 10;

// Zip numbers stand low byte first. Building them byte by byte works at unaligned places and on
// any host byte order: 50 4b gives 0x4b50.
uint16_t u16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32(const unsigned char *p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more moved up 24 bits as
    // an int would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t u64(const unsigned char *p)
{
    return u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32);
}

// Closes its descriptor on every way out of the scope. A copy would close the same descriptor
// twice, so it has to stay in one place.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool isXmlPart(const std::string &name)
{
    auto endsWith = [&](const char *tail) {
        const std::size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    return endsWith(".xml") || endsWith(".rels");
}

/// Inflates @p entry, compares its length and checksum and checks an XML part is whole.
std::string checkEntry(int fd, uint64_t fileSize, const ZipEntry &entry, long long cells, unsigned char *in,
                       std::size_t inSize, unsigned char *out, std::size_t outSize)
{
    uint64_t position = 0;
    if (!ZipDataOffset(fd, fileSize, entry, position))
        return entry.name + ": no local header, or its data runs past the end of the file";
    if (entry.method != 0 && entry.method != Z_DEFLATED)
        return entry.name + ": unknown compression";

    const bool isXml = isXmlPart(entry.name);
    XmlCompleteness xml;
    // With a null buffer zlib returns its starting value, 0, which is also the checksum of an
    // empty member.
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t produced = 0;
    // Both branches below pass their bytes through here, so checksum, length and XML state see the
    // same data in the same order.
    auto take = [&](const unsigned char *data, std::size_t size) {
        crc = crc32_z(crc, data, size);
        produced += size;
        if (isXml)
            xml.Feed(reinterpret_cast<const char *>(data), size);
    };

    uint64_t left = entry.packedSize;
    if (entry.method == 0) {
        while (left > 0) {
            // The buffer must hold at least one byte, or this loop would not advance;
            // CheckXlsxFile sees to that.
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, inSize));
            if (!ReadAt(fd, position, in, n))
                return entry.name + ": cannot be read";
            take(in, n);
            position += n;
            left -= n;
        }
    } else {
        z_stream z{};
        // Negative window bits select raw deflate: zip members have no zlib header or trailer,
        // which is why the checksum is computed separately.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return entry.name + ": cannot inflate";
        // Declared after z and after a successful start, so inflateEnd runs on each return below
        // while z still exists.
        std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&z, inflateEnd);
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (z.avail_in == 0) {
                if (left == 0)
                    return entry.name + ": compressed data cut short";
                const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, inSize));
                if (!ReadAt(fd, position, in, n))
                    return entry.name + ": cannot be read";
                position += n;
                left -= n;
                z.next_in = in;
                z.avail_in = static_cast<uInt>(n);
            }
            // The whole buffer is offered again each round, as take has already used what was in
            // it. A member of 600 KiB passes through a 256 KiB buffer in at least three rounds.
            z.next_out = out;
            z.avail_out = static_cast<uInt>(outSize);
            status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                return entry.name + ": damaged compressed data";
            take(out, outSize - z.avail_out);
        }
    }
    // Compared before the XML is judged, so damaged bytes are reported as damage and not as a text
    // that ends early.
    if (produced != entry.size || crc != entry.crc)
        return entry.name + ": length or checksum differs from the directory";
    if (isXml) {
        const std::string fault = xml.Finish(cells);
        if (!fault.empty())
            return entry.name + ": " + fault;
    }
    return {};
}

} // namespace

bool ZipDataOffset(int fd, uint64_t fileSize, const ZipEntry &entry, uint64_t &dataOffset)
{
    unsigned char local[30];
    // Testing the offset first keeps the sum below from wrapping, as at most 30 plus two 16-bit
    // lengths are added to it.
    if (entry.offset > fileSize || !ReadAt(fd, entry.offset, local, sizeof local) ||
        u32(local) != kLocalSignature)
        return false;
    // The lengths come from the local header because its extra field may differ from the
    // directory's. At offset 0, a name of 24 bytes and an extra field of 20 put the data at 74.
    dataOffset = entry.offset + sizeof local + u16(local + 26) + u16(local + 28);
    // Written as a subtraction, which the first half makes valid; adding packedSize to dataOffset
    // could wrap.
    return dataOffset <= fileSize && entry.packedSize <= fileSize - dataOffset;
}

std::string ReadZipDirectory(int fd, uint64_t fileSize, std::vector<ZipEntry> &entries)
{
    entries.clear();
    if (fileSize < kEndSize)
        return "too short for a zip";
    // The end record stands in the last 22 bytes, or before a comment of at most 65535.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<uint64_t>(fileSize, kEndSize + 0xFFFF));
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(fd, fileSize - tailSize, tail.data(), tailSize))
        return "cannot be read";
    // One past the last possible place, because the loop steps back before its body runs: a file
    // of 22 bytes starts at 1 and tests 0. Going backwards finds the last signature.
    std::size_t at = tailSize - kEndSize + 1;
    bool found = false;
    while (at-- > 0) {
        if (u32(&tail[at]) == kEndSignature) {
            found = true;
            break;
        }
    }
    if (!found)
        return "no zip directory (the file is cut short)";
    const unsigned char *end = &tail[at];
    uint64_t count = u16(end + 10);
    uint64_t directorySize = u32(end + 12);
    uint64_t directoryOffset = u32(end + 16);
    // A field with all bits set says that the real value stands in the zip64 record. One such
    // field is enough, and then all three values are taken from there.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        const uint64_t endPosition = fileSize - tailSize + at;
        unsigned char locator[20];
        unsigned char end64[56];
        // Each test relies on the one before: the locator fills the 20 bytes right before the end
        // record, and its bytes from 8 on say where the zip64 record starts.
        if (endPosition < sizeof locator ||
            !ReadAt(fd, endPosition - sizeof locator, locator, sizeof locator) ||
            u32(locator) != kEnd64LocatorSignature || !ReadAt(fd, u64(locator + 8), end64, sizeof end64) ||
            u32(end64) != kEnd64Signature)
            return "damaged zip64 directory record";
        count = u64(end64 + 32);
        directorySize = u64(end64 + 40);
        directoryOffset = u64(end64 + 48);
    }
    // Checked before the allocation below, which therefore never exceeds the file's own size.
    if (directoryOffset > fileSize || directorySize > fileSize - directoryOffset)
        return "zip directory outside the file";

    std::vector<unsigned char> directory(static_cast<std::size_t>(directorySize));
    if (!ReadAt(fd, directoryOffset, directory.data(), directory.size()))
        return "cannot read the zip directory";
    std::size_t p = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // The count only bounds the loop and reserves nothing, so one that is too large ends here,
        // at the first record that does not fit.
        if (p + 46 > directory.size() || u32(&directory[p]) != kCentralSignature)
            return "damaged zip directory";
        const unsigned char *h = &directory[p];
        ZipEntry entry;
        entry.flags = u16(h + 8);
        entry.time = u16(h + 12);
        entry.date = u16(h + 14);
        entry.method = u16(h + 10);
        entry.crc = u32(h + 16);
        entry.packedSize = u32(h + 20);
        entry.size = u32(h + 24);
        entry.offset = u32(h + 42);
        const std::size_t nameSize = u16(h + 28);
        const std::size_t extraSize = u16(h + 30);
        const std::size_t commentSize = u16(h + 32);
        // Has to pass before the name and the extra field are read, as both are reached through
        // these lengths.
        if (p + 46 + nameSize + extraSize + commentSize > directory.size())
            return "damaged zip directory";
        entry.name.assign(reinterpret_cast<const char *>(h + 46), nameSize);
        // Sizes and offsets too large for the record stand in its zip64 extra field.
        const unsigned char *extra = h + 46 + nameSize;
        for (std::size_t e = 0; e + 4 <= extraSize;) {
            const uint16_t id = u16(extra + e);
            const std::size_t length = u16(extra + e + 2);
            if (e + 4 + length > extraSize)
                break;
            if (id == 0x0001) {
                const unsigned char *v = extra + e + 4;
                std::size_t used = 0;
                // A value is present only for a field with all bits set, in the order of the calls
                // below. With a size of 5 GiB, a packed size of 1 GiB and an offset of 6 GiB, the
                // size is read at 0 and the offset at 8.
                auto next = [&](uint64_t &field) {
                    if (field == 0xFFFFFFFF && used + 8 <= length) {
                        field = u64(v + used);
                        used += 8;
                    }
                };
                next(entry.size);
                next(entry.packedSize);
                next(entry.offset);
            }
            e += 4 + length;
        }
        entries.push_back(std::move(entry));
        p += 46 + nameSize + extraSize + commentSize;
    }
    return {};
}

std::string CheckXlsxFile(const std::string &path, const std::vector<long long> &cellsPerSheet)
{
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    std::vector<ZipEntry> entries;
    const std::string fault = ReadZipDirectory(file.fd, fileSize, entries);
    if (!fault.empty())
        return fault;

    std::set<std::string> names;
    // Buffers for the largest member, up to a chunk; left uncleared, each byte is written
    // before it is read.
    uint64_t largestPacked = 1;
    uint64_t largest = 0;
    for (const ZipEntry &entry : entries) {
        largestPacked = std::max(largestPacked, entry.packedSize);
        largest = std::max(largest, entry.size);
    }
    const auto inSize = static_cast<std::size_t>(std::min<uint64_t>(largestPacked, kChunk));
    // At least a few pages out: a directory that understates a member never makes the inflation
    // crawl.
    const auto outSize = static_cast<std::size_t>(std::clamp<uint64_t>(largest, 4096, kChunk));
    const auto in = std::make_unique_for_overwrite<unsigned char[]>(inSize);
    const auto out = std::make_unique_for_overwrite<unsigned char[]>(outSize);
    const std::string sheetPrefix = "xl/worksheets/sheet";
    for (const ZipEntry &entry : entries) {
        // Stays -1, not counted, for members that are no worksheet and for sheet numbers beyond
        // the list.
        long long cells = -1;
        if (entry.name.rfind(sheetPrefix, 0) == 0) {
            std::size_t n = 0;
            const char *digits = entry.name.c_str() + sheetPrefix.size();
            const auto [end, ec] = std::from_chars(digits, entry.name.c_str() + entry.name.size(), n);
            // "sheet12.xml" gives 12 and takes cellsPerSheet[11]. Comparing the rest with ".xml"
            // turns away names such as "sheet1b.xml".
            if (ec == std::errc() && std::string_view(end) == ".xml" && n >= 1 && n <= cellsPerSheet.size())
                cells = cellsPerSheet[n - 1];
        }
        const std::string fault = checkEntry(file.fd, fileSize, entry, cells, in.get(), inSize, out.get(), outSize);
        if (!fault.empty())
            return fault;
        names.insert(entry.name);
    }
    // The loop above judges only members that exist, so a sheet left out altogether shows up here.
    for (std::size_t n = 1; n <= cellsPerSheet.size(); ++n) {
        const std::string name = "xl/worksheets/sheet" + std::to_string(n) + ".xml";
        if (!names.count(name))
            return name + " is missing";
    }
    return {};
}

} // namespace excel
