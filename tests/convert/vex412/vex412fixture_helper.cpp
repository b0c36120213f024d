/*
 * Lays out raw Vex412 files byte by byte and runs the converter on them. Callers change a
 * builder's public fields first and call bytes() last: the Level builder fills in the derived
 * fields of its level block and assembles the body, then its FileBuilder joins header, setup and
 * body and stamps the block count. ConvertData takes such bytes through a bench of its own, so
 * conversions share no bench state.
 */
#include "vex412fixture.h"

#include <cmath>

using namespace convert;

namespace vex412fixture {

Converted ConvertData(const std::string &base, const std::vector<uint8_t> &bytes)
{
    TestBench bench;
    Converted out;
    const auto start = std::chrono::steady_clock::now();
    out.result = bench.Convert<Vex412ConvertXl>(base + ".vbf", bytes);
    out.took = std::chrono::steady_clock::now() - start;
    out.data = bench.SheetLines(base, "Data");
    out.messages = bench.TakeMessages();
    return out;
}

uint16_t LevelWord(double dB)
{
    // 72.4 dB gives (72.4 + 64) * 128 = 17459.2, stored as 17459. The mask keeps bit 15 clear,
    // because sample words use it as the overload flag; 192 dB would already wrap to 0.
    return static_cast<uint16_t>(std::lround((dB + 64.0) * 128.0) & 0x7FFF);
}

FileBuilder::FileBuilder(unsigned mode, unsigned dataKind, unsigned familyTag)
{
    header.u8(2, mode).u8(3, dataKind).u16(4, 0x2500).u8(6, familyTag);
    setup.text(0, "NOISE1")
        .bcd(6, "0003")
        .bcd(9, "150399134507")
        .bcd(15, "150399144507")
        .bcd(21, "010000")
        .bcd(24, "000100")
        .u8(27, 128)
        .u8(54, 3)
        .i16(55, 100)
        .u8(61, 1)
        .u16(124, 0x2600);
    // In tenths of a percent: 10 is 1.0 %, 995 is 99.5 %.
    const int percentiles[8] = {10, 50, 100, 500, 900, 950, 990, 995};
    for (int k = 0; k < 8; ++k)
        setup.i16(31 + 2 * k, percentiles[k]);
}

std::vector<uint8_t> FileBuilder::bytes() const
{
    std::vector<uint8_t> out = header.data();
    out.insert(out.end(), setup.data().begin(), setup.data().end());
    out.insert(out.end(), body.data().begin(), body.data().end());
    // Rounds up to whole blocks: 1216 bytes are 9.5 blocks and count as 10. Setting blockCount
    // lets a test make the header disagree with the real size.
    const int blocks = blockCount.value_or(static_cast<int>((out.size() + 127) / 128));
    out[0] = static_cast<uint8_t>(blocks);
    out[1] = static_cast<uint8_t>(blocks >> 8);
    return out;
}

LevelFile::LevelFile()
{
    file.setup.u8(62, 1);
}

std::vector<uint8_t> LevelFile::bytes()
{
    const int16_t n = markerBytes.value_or(static_cast<int16_t>(15 * markers.size()));
    leq.i16(113, n).u8(115, bytesPerPeriod).u32(116, uint32_t(a)).u32(120, uint32_t(b)).u32(124, uint32_t(c));
    // Copied after the fields above are set, or the file would carry old values. Assigning the
    // body rather than adding to it lets bytes() be called again with the same result.
    file.body = leq;
    Bytes list;
    for (const Marker &m : markers) {
        const std::size_t at = list.size();
        // The zero at offset 14 stretches the record to its full 15 bytes, so the next one starts
        // at the right place.
        list.u8(at, m.character).u32(at + 1, uint32_t(m.first)).u32(at + 5, uint32_t(m.last)).u8(at + 14, 0);
    }
    if (n > 0) {
        // The list takes n bytes, padded up to whole blocks.
        std::vector<uint8_t> area = list.data();
        area.resize(128 * ((static_cast<std::size_t>(n) + 127) / 128), 0);
        file.body.add(area);
    }
    for (uint32_t count : distribution)
        file.body.add32(count);
    if (writeGap && a > 0)
        file.body.add(std::vector<uint8_t>(2 * static_cast<std::size_t>(a), 0));
    for (uint16_t word : samples)
        file.body.add16(word);
    return file.bytes();
}

LevelFile StandardLevelFile()
{
    LevelFile l;
    l.file.setup.u8(47, 0x03);
    l.leq.u16(0, 0x4000).bcd(2, "010000").u8(5, 1);
    for (int i = 0; i < 13; ++i) {
        l.leq.u16(6 + 2 * i, LevelWord(60 + i));
        l.leq.u16(32 + 2 * i, LevelWord(80 + i));
    }
    // Has to follow the loop, which gave this word 64 dB; zero makes it the level without value.
    l.leq.u16(6 + 2 * 4, 0);
    for (int k = 0; k < 7; ++k)
        l.leq.u16(63 + 2 * k, LevelWord(50 + k));
    l.leq.u16(63 + 14, 0x53C1);
    l.leq.u8(58, 1).u32(59, 1234);
    // Neighbouring classes differ in their counts, so a reader that is off by one class shows up
    // in the sheet.
    for (uint32_t k = 0; k < 161; ++k)
        l.distribution.push_back(k);
    l.markers = {{0xC1, 6, 7}, {'B', 9, 9}};
    l.a = 10;
    l.c = 20;
    for (int i = 0; i < 20; ++i)
        l.samples.push_back(LevelWord(40 + i));
    l.samples[0] |= 0x8000;
    return l;
}

std::vector<uint8_t> PowerFileBytes(FileBuilder &file, const Bytes &block,
                                    const std::vector<PowerPosition> &positions)
{
    std::vector<uint8_t> record = block.data();
    record.resize(20, 0);
    file.body = Bytes();
    file.body.add(record);
    for (const PowerPosition &position : positions)
        for (uint16_t word : position)
            file.body.add16(word);
    return file.bytes();
}

std::size_t LineIndex(const std::vector<std::string> &lines, const std::string &label, std::size_t from)
{
    // The TAB after the label keeps "Class" from matching the line that starts with "Class <=".
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == label || lines[i].rfind(label + "\t", 0) == 0)
            return i;
    return lines.size();
}

std::string LineOf(const std::vector<std::string> &lines, const std::string &label, std::size_t from)
{
    const std::size_t i = LineIndex(lines, label, from);
    return i < lines.size() ? lines[i] : "<no line " + label + ">";
}

} // namespace vex412fixture
