/*
 * Builds a catalogue in memory as a header followed by one fixed-size record per entry, in the
 * order they were added. Header and records start as zero-filled strings, and small helpers write
 * numbers low byte first and texts cut to their width at fixed offsets. Those helpers check no
 * bounds, so each offset has to lie inside the string made for it. A claimed count changes the
 * header alone, which lets a test state more or fewer records than follow.
 */
#include "ddtwriter_helper.h"

#include <cstring>

namespace vexhaul::test {

namespace {

void put16(std::string &b, size_t at, uint16_t v)
{
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A text field: the text cut to its width; the rest stays zero.
void putText(std::string &b, size_t at, size_t width, const std::string &text)
{
    std::memcpy(b.data() + at, text.data(), std::min(width, text.size()));
}

} // namespace

tyrserver::DDTRecord DDTEntry(const std::string &crypticalName, const std::string &group,
                              const std::string &title, int16_t index, uint32_t size)
{
    tyrserver::DDTRecord r;
    r.status = 1;
    r.flag = 1;
    r.crypticalName = crypticalName;
    r.group = group;
    r.title = title;
    r.index = index;
    r.year = 2010;
    r.month = 6;
    r.day = 4;
    r.hour = 13;
    r.minute = 37;
    r.second = 5;
    r.size = size;
    return r;
}

std::string DDTWriter::bytes() const
{
    std::string out(tyrserver::kDDTHeaderSize, '\0');
    if (m_version == tyrserver::DDTVersion::E3) {
        // One byte marks this version; the other versions fill four bytes.
        out[0] = static_cast<char>(0xE3);
    } else if (m_version == tyrserver::DDTVersion::V0ddt) {
        put32(out, 0, tyrserver::kDDTMagic0ddt);
    } else {
        std::memcpy(out.data(), "XDDT", 4);
    }
    put32(out, 4, m_claimCount ? m_claimedCount : static_cast<uint32_t>(m_entries.size()));

    size_t recordSize = m_version == tyrserver::DDTVersion::V0ddt ? tyrserver::kDDTRecordSize0ddt
                                                                  : tyrserver::kDDTRecordSizeE3;
    for (const tyrserver::DDTRecord &e : m_entries) {
        std::string r(recordSize, '\0');
        r[0] = static_cast<char>(e.status);
        r[1] = static_cast<char>(e.flag);
        // The text fields adjoin: 2 + 14 = 16, 16 + 12 = 28, 28 + 42 = 70, where the numbers
        // begin. A text that fills its field has no zero after it.
        putText(r, 2, 14, e.crypticalName);
        putText(r, 16, 12, e.group);
        putText(r, 28, 42, e.title);
        put16(r, 70, static_cast<uint16_t>(e.index));
        put16(r, 72, static_cast<uint16_t>(e.year));
        r[74] = static_cast<char>(e.month);
        r[75] = static_cast<char>(e.day);
        r[76] = static_cast<char>(e.hour);
        r[77] = static_cast<char>(e.minute);
        r[78] = static_cast<char>(e.second);
        // Bytes 79 to 83 are skipped and stay zero.
        put32(r, 84, e.size);
        if (m_version == tyrserver::DDTVersion::V0ddt)
            for (size_t i = 88; i < recordSize; ++i)
                r[i] = static_cast<char>(0xA0 + (i - 88)); // extension: read, never interpreted
        out += r;
    }
    return out;
}

} // namespace vexhaul::test
