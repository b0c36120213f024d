#include "indexddt.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace tyrserver {

namespace {

uint16_t u16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A text field ends at its first zero byte, or at its width when it fills it.
std::string text(const unsigned char *p, size_t width)
{
    const void *end = std::memchr(p, 0, width);
    size_t n = end ? static_cast<size_t>(static_cast<const unsigned char *>(end) - p) : width;
    return std::string(reinterpret_cast<const char *>(p), n);
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

DDTRecord ParseDDTRecord(const unsigned char *p, DDTVersion version)
{
    DDTRecord r;
    r.status = p[0];
    r.flag = p[1];
    r.crypticalName = text(p + 2, 14);
    r.group = text(p + 16, 12);
    r.title = text(p + 28, 42);
    r.index = static_cast<int16_t>(u16(p + 70));
    r.year = static_cast<int16_t>(u16(p + 72));
    r.month = static_cast<int8_t>(p[74]);
    r.day = static_cast<int8_t>(p[75]);
    r.hour = static_cast<int8_t>(p[76]);
    r.minute = static_cast<int8_t>(p[77]);
    r.second = static_cast<int8_t>(p[78]);
    r.unused79 = p[79];
    r.unused80 = p[80];
    r.unused81 = p[81];
    r.unused82 = u16(p + 82);
    r.size = u32(p + 84);
    if (version == DDTVersion::V0ddt)
        std::memcpy(r.extension, p + 88, sizeof r.extension);
    return r;
}

DDTFile::Status DDTFile::Open(const std::string &path)
{
    m_records.clear();
    m_version = DDTVersion::Unknown;
    m_headerCount = 0;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return Status::OpenFailed;

    unsigned char header[kDDTHeaderSize];
    size_t got = std::fread(header, 1, sizeof header, file.get());
    if (got >= 4) {
        if (header[0] == 0xE3)
            m_version = DDTVersion::E3;
        else if (u32(header) == kDDTMagic0ddt)
            m_version = DDTVersion::V0ddt;
    }
    if (got >= 4 && m_version == DDTVersion::Unknown)
        return Status::UnknownVersion;
    if (got < sizeof header)
        return Status::ShortHeader;
    m_headerCount = u32(header + 4);

    std::vector<unsigned char> body;
    unsigned char chunk[65536];
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        body.insert(body.end(), chunk, chunk + got);

    // Every whole record the file holds is read, whatever the header claims: a short last
    // record ends the reading (the records before it count), and a count that differs from
    // the records present never makes the reading go past them.
    const size_t recordSize = m_version == DDTVersion::E3 ? kDDTRecordSizeE3 : kDDTRecordSize0ddt;
    const size_t present = body.size() / recordSize;
    m_records.reserve(present);
    for (size_t i = 0; i < present; ++i)
        m_records.push_back(ParseDDTRecord(body.data() + i * recordSize, m_version));
    if (body.size() % recordSize != 0)
        return Status::Truncated;
    if (present != m_headerCount)
        return Status::WrongCount;
    return Status::Ok;
}

} // namespace tyrserver
