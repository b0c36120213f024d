/*
 * Reads Vex412 records field by field from a stream and turns header and level words into browser
 * texts and dB values. IsVex412File rewinds the stream and fills the header that the two Describe
 * functions work from. The block readers do not seek: each starts where the stream stands and
 * consumes its whole record, skipped bytes included. The order of the read calls is therefore the
 * file layout, and a field moved or dropped shifts those after it.
 */
#include "platform/rawvbf/vex412file.h"

#include <algorithm>
#include <cstring>

namespace rawvbf {

// Consumes exactly 128 bytes, so a stream placed at offset 128 ends at 256, where the data of the
// mode begins.
bool ReadVex412SetupBlock(FILE *file, Vex412SetupBlock &r)
{
    r = Vex412SetupBlock{};
    RawFieldReader in(file);
    in.chars(r.directoryName, 6);
    in.bytes(r.fileNumber, 2);
    in.skip(1);
    in.bytes(r.startDateTime, 6);
    in.bytes(r.endDateTime, 6);
    in.bytes(r.measurementTimeSetting, 3);
    in.bytes(r.longPeriodTime, 3);
    in.u8(r.shortPeriodTime);
    in.u8(r.periodTimeSelect);
    in.u8(r.mainTimeConstant);
    in.u8(r.networks);
    for (int16_t &p : r.percentiles)
        in.i16(p);
    in.bytes(r.loggedParameters, 6);
    in.u8(r.autoStore);
    in.u8(r.gainStep);
    in.i16(r.fullscale);
    in.skip(4); // offsets 57 to 60
    in.u8(r.polarization);
    in.u8(r.distributionStored);
    in.skip(2);
    in.u8(r.surfaceType);
    in.i16(r.surfaceLength);
    in.i16(r.surfaceWidth);
    in.i16(r.surfaceHeight);
    in.i16(r.surfaceDistance);
    in.i16(r.surfaceRadius);
    in.i16(r.k2);
    for (auto &period : r.dayPeriods)
        in.bytes(period, 4);
    in.bytes(r.nightFrom, 2);
    in.bytes(r.nightUntil, 2);
    for (uint16_t &t : r.dayToneCorrections)
        in.u16(t);
    in.u16(r.nightToneCorrection);
    // Covers offsets 120 to 123, so that version lands on 124.
    in.skip(4);
    in.u16(r.version);
    in.u16(r.options);
    return in.ok();
}

// Consumes 128 bytes. Counters and positions are read as unsigned 32-bit values and then cast, so
// a stored 0xFFFFFFFF becomes -1.
bool ReadVex412LeqBlock(FILE *file, Vex412LeqBlock &r)
{
    r = Vex412LeqBlock{};
    RawFieldReader in(file);
    in.u16(r.calibration);
    in.bytes(r.measurementTime, 3);
    in.u8(r.overload);
    for (uint16_t &w : r.a)
        in.u16(w);
    for (uint16_t &w : r.c)
        in.u16(w);
    in.u8(r.distributionPresent);
    uint32_t counter = 0;
    in.u32(counter);
    r.distributionCounter = int32_t(counter);
    for (uint16_t &w : r.percentileLevels)
        in.u16(w);
    // The eight percentile levels end at offset 78; this moves on to markerBytes at 113.
    in.skip(34);
    in.i16(r.markerBytes);
    in.u8(r.bytesPerPeriod);
    uint32_t position = 0;
    in.u32(position);
    r.samplePosition = int32_t(position);
    in.u32(position);
    r.referencePosition = int32_t(position);
    in.u32(position);
    r.endPosition = int32_t(position);
    return in.ok();
}

bool ReadVex412PowerBlock(FILE *file, Vex412PowerBlock &r)
{
    r = Vex412PowerBlock{};
    RawFieldReader in(file);
    in.u16(r.calibration);
    in.bytes(r.measurementTime, 3);
    in.skip(1);
    in.u8(r.impulsive);
    in.u16(r.lw);
    in.u16(r.k1);
    uint32_t area = 0;
    in.u32(area);
    r.surfaceArea = int32_t(area);
    // Completes the 20 bytes of the block, leaving the stream at the byte after it.
    in.skip(5);
    return in.ok();
}

bool ReadVex412DayNightBlock(FILE *file, Vex412DayNightBlock &r)
{
    r = Vex412DayNightBlock{};
    RawFieldReader in(file);
    in.u16(r.calibration);
    in.bytes(r.measurementTime, 3);
    in.skip(1);
    in.u8(r.dayNight);
    in.skip(13); // offsets 7 to 19
    // The file stores whole columns, seven words of leq, then seven of leqImpulse, and so on. The
    // order of this list is the file order; swapping two names would exchange their values without
    // any read failing.
    for (uint16_t *column : {r.leq, r.leqImpulse, r.tmax5Fast, r.maxFast, r.minFast, r.sel, r.peakC})
        for (int i = 0; i < 7; ++i)
            in.u16(column[i]);
    in.skip(1);
    return in.ok();
}

bool ReadVex412DayNightBlock2(FILE *file, Vex412DayNightBlock2 &r)
{
    r = Vex412DayNightBlock2{};
    RawFieldReader in(file);
    // Again column by column: lm at offset 0, lf at 14, bgnCorrection at 28.
    for (uint16_t *column : {r.lm, r.lf, r.bgnCorrection})
        for (int i = 0; i < 7; ++i)
            in.u16(column[i]);
    in.u16(r.assessment);
    for (int16_t &d : r.ldiff)
        in.i16(d);
    for (auto &period : r.measured)
        in.bytes(period, 6);
    in.skip(27);
    return in.ok();
}

bool ReadVex412LeqItems(FILE *file, std::span<Vex412LeqItem> records, int16_t count)
{
    return ReadRecordList(records, count, [file](Vex412LeqItem &r) {
        RawFieldReader in(file);
        in.u8(r.marker);
        uint32_t period = 0;
        in.u32(period);
        r.firstPeriod = int32_t(period);
        in.u32(period);
        r.lastPeriod = int32_t(period);
        // Fills the record up to kVex412LeqItemBytes: 1 + 4 + 4 + 6 = 15.
        in.skip(6);
        return in.ok();
    });
}

bool ReadVex412PowerItems(FILE *file, std::span<Vex412PowerItem> records, int16_t count)
{
    return ReadRecordList(records, count, [file](Vex412PowerItem &r) {
        RawFieldReader in(file);
        // The six words in file order make up the 12 bytes of kVex412PowerItemBytes.
        for (uint16_t *w : {&r.leqA, &r.leqAI, &r.peakC, &r.bgn, &r.di, &r.imp})
            in.u16(*w);
        return in.ok();
    });
}

int16_t IsVex412File(FILE *file, RawFileHeader &header)
{
    // Cleared before the stream is checked, so a caller that gets -6 holds a default header, not
    // the previous file's.
    header = RawFileHeader{};
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0)
        return -6;
    if (!ReadRawFileHeader(file, header))
        return -5;
    return header.familyTag == kVex412FamilyTag ? 1 : 0;
}

// Joins a mode name and a data kind. Each kind text brings its own leading blank, so Level data
// has two blanks, and an unlisted mode leaves just the kind, blank first. An unlisted kind gives
// the mode name alone.
std::string DescribeVex412File(const RawFileHeader &header)
{
    if (header.familyTag != kVex412FamilyTag)
        return "Unknown";
    std::string text;
    switch (header.mode) {
    case vex412mode::Level:
        text = "Level "; // the trailing blank is part of the name
        break;
    case vex412mode::Power:
        text = "Power";
        break;
    case vex412mode::Kommune:
        text = "Kommune";
        break;
    default:
        break;
    }
    switch (header.dataKind) {
    case 1:
        return text + " setup";
    case 2:
        return text + " data";
    case 3:
        return text + " time data";
    default:
        return text;
    }
}

std::string DescribeVex412Version(const RawFileHeader &header)
{
    // The version's hexadecimal digits become "d.dd": the second digit gives way to the point.
    char hex[16];
    // A version of 0x8000 or above is sign-extended to eight digits such as ffff8000, which is why
    // the copy below is cut to five characters.
    std::snprintf(hex, sizeof hex, "%x", static_cast<int>(static_cast<int16_t>(header.version)));
    char text[13] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    const std::size_t length = std::min<std::size_t>(std::strlen(hex), 5);
    std::memcpy(text, hex, length);
    // Overwrites the initial blanks behind a short number, so they do not show up in the text.
    for (std::size_t i = length; i < 5; ++i)
        text[i] = '\0';
    // 0x3110 gives 3110, which becomes 3.10; the terminator at index 4 drops a fifth character.
    text[1] = '.';
    text[4] = '\0';
    return std::to_string(header.familyTag) + " ver. " + text;
}

// Works in tenths of a dB: v / 128 dB is v x 20 / 256 tenths, and adding 128 before the shift
// rounds to the nearest. For v = 17000, 340128 >> 8 is 1328, less 640 is 688, so 68.8 dB. A word
// without a level comes out as -64.0 dB, so test IsVex412LevelZero first.
double Vex412LevelToDb(uint16_t word)
{
    const int v = word & 0x7FFF;
    return (((v * 20 + 128) >> 8) - 640) * 0.1;
}

} // namespace rawvbf
