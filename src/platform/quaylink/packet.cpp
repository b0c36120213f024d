/*
 * Turns typed values into little-endian payload bytes and back, and wraps payloads in frames for a
 * byte stream. Writes append to a packet's payload, while reads advance a position in it; a read
 * that runs short marks the packet failed, so a caller can read several fields and check once at
 * the end. On the stream side FrameReader gathers bytes and hands them to decodePacket, which cuts
 * off one whole frame at a time. The operators for file and link descriptions build on the basic
 * ones and depend on both ends using the same field order.
 */
#include "packet_p.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace Quaylink {

namespace {

// Appends exactly sizeof(T) bytes, so the argument's type decides the width on the wire: a
// uint16_t 0x1234 adds 34 12, and a uint32_t of the same value adds 34 12 00 00. Shifting is done
// on the unsigned type so that negative values keep their bit pattern.
template <typename T> void putLittle(std::string &out, T value)
{
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(v & 0xFF));
        v = static_cast<U>(v >> 8);
    }
}

// Builds the value from the last byte down to the first, so it works for any alignment and host
// byte order. The cast to unsigned char matters: a byte such as 0x80 could otherwise be
// sign-extended and overwrite the higher bits.
template <typename T> T getLittle(const char *p)
{
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        v = static_cast<U>((v << 8) | static_cast<unsigned char>(p[i]));
    return static_cast<T>(v);
}

// Payload returns a reference, so a packet without data needs a string that outlives the call.
const std::string &emptyText()
{
    static const std::string empty;
    return empty;
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::string ErrorText(int32_t code)
{
    switch (code) {
    case ErrOk:
        return "OK";
    case ErrCancelled:
        return "Transfer cancelled";
    case ErrCouldNotConnect:
        return "Could not connect";
    case ErrConnectionFailed:
        return "Connection failed";
    case ErrUnexpectedPacket:
        return "Unexpected packet type";
    case ErrInvalidSourceDirectory:
        return "Invalid source directory";
    case ErrInvalidDestinationDirectory:
        return "Invalid destination directory";
    case ErrSourceFileInfo:
        return "Error getting source fileInfo";
    case ErrNotSupported:
        return "Not supported on this platform";
    case ErrInvalidName:
        return "Invalid file name";
    case ErrNotFound:
        return "File not found";
    case ErrIo:
        return "Input/output error";
    case ErrTimeout:
        return "Timeout";
    case ErrBadRequest:
        return "Bad request";
    case ErrExists:
        return "File exists";
    case ErrNotConnected:
        return "Not connected";
    case ErrNoSpace:
        return "No space left on device";
    case ErrAccessDenied:
        return "Permission denied";
    case ErrNotRegularFile:
        return "Not a regular file";
    case ErrTooManyOpenFiles:
        return "Too many open files";
    default:
        return "Failed";
    }
}

// ---------------------------------------------------------------------------------------------
// Packet

Packet::Packet() = default;

Packet::Packet(uint16_t type, PacketSize size) : m_data(std::make_shared<detail::PacketData>())
{
    m_data->type = type;
    static const size_t reserve[] = {64, 512, 4096};
    // The modulo keeps the index inside the table for any value of the enum.
    m_data->payload.reserve(reserve[static_cast<size_t>(size) % 3]);
}

Packet::Packet(const PacketHandle &handle)
{
    // The exchange lets one taker win even when several threads hold the handle; a later Packet
    // built from the same handle stays null.
    if (handle && !handle->claimed.exchange(true))
        m_data = handle;
}

Packet Packet::FromWire(uint16_t type, uint32_t sequence, std::string payload)
{
    auto d = std::make_shared<detail::PacketData>();
    d->type = type;
    d->sequence = sequence;
    d->payload = std::move(payload);
    d->received = true;
    return Packet(Wrap{}, std::move(d));
}

uint16_t Packet::Type() const { return m_data ? m_data->type : 0xFFFF; }
uint32_t Packet::Sequence() const { return m_data ? m_data->sequence : 0; }
// A null packet counts as failed, so code that reads a missing reply and then checks Failed sees
// an error and not zeros that look valid.
bool Packet::Failed() const { return m_data ? m_data->failed : true; }
const std::string &Packet::Payload() const { return m_data ? m_data->payload : emptyText(); }

size_t Packet::RemainingDataSize() const
{
    // The comparison comes first because the subtraction is unsigned and would wrap if the
    // position were past the end.
    if (!m_data || m_data->position >= m_data->payload.size())
        return 0;
    return m_data->payload.size() - m_data->position;
}

void Packet::prepareWrite()
{
    if (!m_data) {
        m_data = std::make_shared<detail::PacketData>();
        return;
    }
    // A received packet turned into a request: start a fresh payload of the same type.
    if (m_data->received) {
        // The received data is left untouched for others that still share it. The fresh data has
        // received unset, so later writes append to it, and the old sequence number is not carried
        // over.
        auto fresh = std::make_shared<detail::PacketData>();
        fresh->type = m_data->type;
        m_data = std::move(fresh);
    }
}

bool Packet::take(void *out, size_t size)
{
    if (!m_data)
        return false;
    if (RemainingDataSize() < size) {
        m_data->failed = true;
        // Moving to the end makes later reads fail too. With 3 bytes left, a failed 4-byte read is
        // not followed by a 1-byte read that picks up a byte of the wrong field.
        m_data->position = m_data->payload.size();
        return false;
    }
    std::memcpy(out, m_data->payload.data() + m_data->position, size);
    m_data->position += size;
    return true;
}

Packet &Packet::operator<<(bool value)
{
    prepareWrite();
    m_data->payload.push_back(value ? 1 : 0);
    return *this;
}
Packet &Packet::operator<<(uint8_t value)
{
    prepareWrite();
    m_data->payload.push_back(static_cast<char>(value));
    return *this;
}
Packet &Packet::operator<<(uint16_t value)
{
    prepareWrite();
    putLittle(m_data->payload, value);
    return *this;
}
Packet &Packet::operator<<(uint32_t value)
{
    prepareWrite();
    putLittle(m_data->payload, value);
    return *this;
}
Packet &Packet::operator<<(int32_t value)
{
    prepareWrite();
    putLittle(m_data->payload, value);
    return *this;
}
Packet &Packet::operator<<(uint64_t value)
{
    prepareWrite();
    putLittle(m_data->payload, value);
    return *this;
}
Packet &Packet::operator<<(int64_t value)
{
    prepareWrite();
    putLittle(m_data->payload, value);
    return *this;
}
// The explicit std::string selects the text overload, and a null pointer is written as an empty
// text.
Packet &Packet::operator<<(const char *text) { return *this << std::string(text ? text : ""); }
Packet &Packet::operator<<(const std::string &text) { return WriteBytes(text.data(), text.size()); }

// Strings and raw bytes share one form, a 32-bit length and then the bytes with no terminator:
// "abc" becomes 03 00 00 00 61 62 63.
Packet &Packet::WriteBytes(const char *data, size_t size)
{
    prepareWrite();
    putLittle(m_data->payload, static_cast<uint32_t>(size));
    m_data->payload.append(data, size);
    return *this;
}


Packet &Packet::operator>>(bool &value)
{
    uint8_t b = 0;
    // Any nonzero byte reads as true, and a failed read gives false.
    value = take(&b, 1) && b != 0;
    return *this;
}

// Each integer type goes through take, so a short payload yields 0 instead of the undefined
// contents of raw.
#define QUAYLINK_READ_INT(T)                                                                              \
    Packet &Packet::operator>>(T &value)                                                                  \
    {                                                                                                     \
        char raw[sizeof(T)];                                                                              \
        value = take(raw, sizeof(T)) ? getLittle<T>(raw) : T(0);                                          \
        return *this;                                                                                     \
    }
QUAYLINK_READ_INT(uint8_t)
QUAYLINK_READ_INT(uint16_t)
QUAYLINK_READ_INT(uint32_t)
QUAYLINK_READ_INT(int32_t)
QUAYLINK_READ_INT(uint64_t)
QUAYLINK_READ_INT(int64_t)
#undef QUAYLINK_READ_INT

Packet &Packet::operator>>(PromptType &value)
{
    int32_t v = 0;
    *this >> v;
    value = static_cast<PromptType>(v);
    return *this;
}

bool Packet::ReadBytes(const char *&data, size_t &size)
{
    data = nullptr;
    size = 0;
    uint32_t length = 0;
    *this >> length;
    // Also stops when an earlier read had failed, since the flag is never cleared by reading.
    if (!m_data || m_data->failed)
        return false;
    if (RemainingDataSize() < length) {
        // The length is bounded by the bytes present: a corrupt count never reads past the end.
        m_data->failed = true;
        m_data->position = m_data->payload.size();
        return false;
    }
    // Points into the packet's own payload without copying, so it is valid only while that payload
    // exists and is not changed.
    data = m_data->payload.data() + m_data->position;
    size = length;
    m_data->position += length;
    return true;
}

Packet &Packet::operator>>(std::string &value)
{
    const char *data = nullptr;
    size_t size = 0;
    if (ReadBytes(data, size))
        value.assign(data, size);
    else
        value.clear();
    return *this;
}

Packet &Packet::operator>>(String &value) { return *this >> value.m_text; }

std::string Packet::ReadString()
{
    std::string s;
    *this >> s;
    return s;
}

size_t Packet::ReadString(char *buffer, size_t capacity)
{
    std::string s = ReadString();
    if (buffer && capacity > 0) {
        // One byte is kept for the terminator: "hello" with a capacity of 4 stores "hel".
        size_t n = std::min(s.size(), capacity - 1);
        std::memcpy(buffer, s.data(), n);
        buffer[n] = '\0';
    }
    // The full length is returned even when the text was cut, so a result of capacity or more
    // tells the caller that it did not fit.
    return s.size();
}

// ---------------------------------------------------------------------------------------------
// Frames

std::string encodeFrameHeader(uint16_t type, uint32_t sequence, uint32_t payloadSize)
{
    std::string out;
    out.reserve(kFrameHeaderSize);
    // The widths come from the argument types, 2 + 2 + 4 + 4 bytes, and must add up to
    // kFrameHeaderSize; decodePacket reads the same fields at offsets 0, 2, 4 and 8.
    putLittle(out, kFrameMagic);
    putLittle(out, type);
    putLittle(out, sequence);
    putLittle(out, payloadSize);
    return out;
}

std::string encodePacket(const Packet &packet, uint32_t sequence)
{
    const std::string &payload = packet.Payload();
    std::string out = encodeFrameHeader(packet.Type(), sequence, static_cast<uint32_t>(payload.size()));
    out += payload;
    return out;
}

DecodeResult decodePacket(const char *data, size_t size, Frame &frame, size_t &consumed, uint32_t maxPayload)
{
    consumed = 0;
    if (size < kFrameHeaderSize)
        return DecodeResult::NeedMore;
    // Magic and length are checked before waiting for the payload, so a corrupt header is reported
    // at once and not after bytes that may never come.
    if (getLittle<uint16_t>(data) != kFrameMagic)
        return DecodeResult::Corrupt;
    uint32_t length = getLittle<uint32_t>(data + 8);
    if (length > std::min(maxPayload, kMaxPayload))
        return DecodeResult::Corrupt;
    // Subtracting cannot wrap, as size is at least the header by now. A length of 5 needs 17 bytes
    // in all, and that is what consumed reports.
    if (size - kFrameHeaderSize < length)
        return DecodeResult::NeedMore;
    frame.type = getLittle<uint16_t>(data + 2);
    frame.sequence = getLittle<uint32_t>(data + 4);
    frame.payload.assign(data + kFrameHeaderSize, length);
    consumed = kFrameHeaderSize + length;
    return DecodeResult::Ok;
}

void FrameReader::append(const char *data, size_t size)
{
    // Room for the frame being collected and no more: a buffer left to double its capacity
    // would hold up to twice what a slow sender has sent.
    size_t frame = pendingFrameSize();
    // The length may come from a corrupt header that next has yet to reject, so it leads to a
    // reservation only within the limit. An empty buffer or a partial header fails the first test.
    bool sane = frame > kFrameHeaderSize && frame - kFrameHeaderSize <= std::min(m_maxPayload, kMaxPayload);
    if (sane && m_buffer.capacity() < m_start + frame)
        m_buffer.reserve(std::max(m_start + frame, m_buffer.size() + size));
    m_buffer.append(data, size);
}

size_t FrameReader::pendingFrameSize() const
{
    size_t have = m_buffer.size() - m_start;
    if (have == 0)
        return 0;
    if (have < kFrameHeaderSize)
        return kFrameHeaderSize;
    // The length is taken as the header gives it, unchecked; callers must apply their own limit.
    return kFrameHeaderSize + getLittle<uint32_t>(m_buffer.data() + m_start + 8);
}

DecodeResult FrameReader::next(Frame &frame)
{
    size_t consumed = 0;
    DecodeResult r =
        decodePacket(m_buffer.data() + m_start, m_buffer.size() - m_start, frame, consumed, m_maxPayload);
    if (r == DecodeResult::Ok)
        m_start += consumed;
    else if (r == DecodeResult::NeedMore && m_start > 0) {
        m_buffer.erase(0, m_start); // keep only the unfinished frame
        m_start = 0;
    }
    // Everything has been consumed, so the buffer can restart at the front and keep m_start from
    // growing.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return r;
}

bool FrameReader::takeLargePartial(Frame &frame, size_t &have)
{
    const char *data = m_buffer.data() + m_start;
    size_t size = m_buffer.size() - m_start;
    if (size < kFrameHeaderSize || getLittle<uint16_t>(data) != kFrameMagic)
        return false;
    uint32_t length = getLittle<uint32_t>(data + 8);
    // Only an unfinished payload of at least 64 KiB qualifies; smaller ones stay in the buffer. As
    // the frame is incomplete, no bytes of a following frame can be behind it, which is why the
    // whole buffer may be cleared below.
    if (length < 64 * 1024 || length > kMaxPayload || size - kFrameHeaderSize >= length)
        return false;
    frame.type = getLittle<uint16_t>(data + 2);
    frame.sequence = getLittle<uint32_t>(data + 4);
    // With a 100000-byte payload and 4096 bytes buffered, have is 4084 and the caller still has to
    // read 95916 bytes.
    have = size - kFrameHeaderSize;
    frame.payload.resize(length);
    std::memcpy(frame.payload.data(), data + kFrameHeaderSize, have);
    m_buffer.clear();
    m_start = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// File information

std::string FileInfo::FileName(bool nameOnly) const
{
    if (!nameOnly)
        return m_name;
    std::string name = m_name;
    // Trailing separators would make the last component empty: "/data/logs/" is first cut to
    // "/data/logs" and then gives "logs". Both slash styles count.
    while (name.size() > 1 && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The full flag is not written to the packet, so the reader must pass the same value.
void WriteFileInfoToPacket(Packet &packet, const FileInfo &info, bool full)
{
    packet << info.FileName(false) << info.FileAttributes();
    if (full)
        packet << info.FileSize() << info.ModificationTime();
}

bool ReadFileInfoFromPacket(Packet packet, FileInfo &info, bool full)
{
    std::string name;
    uint32_t attributes = 0;
    uint64_t size = 0;
    int64_t time = 0;
    packet >> name >> attributes;
    if (full)
        packet >> size >> time;
    // One check covers all fields because a failure sticks; info is then reset so that no
    // half-read values remain.
    if (packet.Failed()) {
        info = FileInfo();
        return false;
    }
    info = FileInfo(std::move(name), attributes, size, time);
    return true;
}

void Directory::Sort(bool descending)
{
    std::stable_sort(m_entries.begin(), m_entries.end(), [this, descending](const FileInfo &a, const FileInfo &b) {
        // Directories come before files in descending order too, as this test ignores the
        // direction. Names that differ only in case compare equal and keep their earlier order
        // through the stable sort.
        if (m_directoriesFirst && a.IsDirectory() != b.IsDirectory())
            return a.IsDirectory();
        int c = strcasecmp(a.FileName(false).c_str(), b.FileName(false).c_str());
        return descending ? c > 0 : c < 0;
    });
}

// ---------------------------------------------------------------------------------------------
// Link descriptions

Packet &operator<<(Packet &packet, const LinkInfo &info)
{
    // The order here must stay the same as in operator>> below, since the fields carry no names or
    // tags.
    packet << info.linkType << info.address << info.ipv4 << info.port << info.baudRate << info.blockSize
           << info.parallelMode;
    return packet;
}

Packet &operator>>(Packet &packet, LinkInfo &info)
{
    packet >> info.linkType >> info.address >> info.ipv4 >> info.port >> info.baudRate >> info.blockSize >>
        info.parallelMode;
    return packet;
}

namespace {
std::atomic<bool> g_serialCompression{false};
std::atomic<bool> g_parallelCompression{false};
} // namespace

void SetSerialCompression(bool on) { g_serialCompression = on; }
void SetParallelCompression(bool on) { g_parallelCompression = on; }

} // namespace Quaylink
