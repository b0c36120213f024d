/*
 * Maps the fixed layouts of Vex407 records onto structs. The calls carry no offsets: a field's
 * place is the sum of the widths read before it, so reordering, dropping or resizing one call
 * shifts what follows. The block readers consume exactly 128 bytes, skips included, and leave the
 * stream at the next block; spectrum lines, bands and list entries are packed without padding. The
 * probes at the end need only the seven-byte header, which IsVex407File() fills and the two
 * describe functions turn into text.
 */
#include "platform/rawvbf/vex407file.h"

#include "platform/rawvbf/vex407names.h"

#include <algorithm>
#include <cstring>

namespace rawvbf {

bool ReadVex407SetupBlock(FILE *file, Vex407SetupBlock &r)
{
    r = Vex407SetupBlock{};
    RawFieldReader in(file);
    in.skip(1);
    in.chars(r.directoryName, 6);
    in.bytes(r.fileNumber, 2);
    in.bytes(r.startDateTime, 6);
    in.u8(r.mainTimeConstant);
    in.bytes(r.measurementTime, 3);
    in.u8(r.bandwidth);
    in.u8(r.frequency);
    in.u8(r.trigger);
    in.u16(r.triggerUpLevel);
    in.u16(r.triggerDownLevel);
    in.bytes(r.triggerClock, 3);
    in.i16(r.gain);
    in.u16(r.senseLevel);
    in.u32(r.distributionCounter);
    in.i16(r.fullscale);
    in.u16(r.averageCounter);
    in.bytes(r.measurementTimeSetting, 3);
    in.u8(r.distributionStored);
    for (int16_t &p : r.percentiles)
        in.i16(p);
    in.bytes(r.triggerEndClock, 3);
    in.u16(r.eventThreshold);
    in.u8(r.eventStartDelay);
    in.u8(r.eventEndDelay);
    // These 39 bytes lead from offset 68 to freeFrequency at 107.
    in.skip(21 + 6 + 6 + 3 + 3); // three more trigger groups and settings never shown
    in.bytes(r.freeFrequency, 4);
    in.bytes(r.endDateTime, 6);
    in.u8(r.timeDistributionStored);
    in.i16(r.fftAverageCount);
    in.skip(4);
    in.u16(r.version);
    // This word takes offsets 126 and 127, so the block is complete without a trailing skip.
    in.u16(r.options);
    return in.ok();
}

bool ReadVex407LevelBlock(FILE *file, Vex407LevelBlock &r)
{
    r = Vex407LevelBlock{};
    RawFieldReader in(file);
    // The list is in file order, not a free choice: nine words fill offsets 0 to 17, and the skip
    // of 6 then leads to tmax5 at 24.
    for (uint16_t *w : {&r.minFast, &r.maxFast, &r.minSlow, &r.maxSlow, &r.minImpulse, &r.maxImpulse, &r.sel,
                        &r.leqImpulse, &r.leq})
        in.u16(*w);
    in.skip(6);
    for (uint16_t *w : {&r.tmax5, &r.tmax3, &r.peakMinus, &r.peakPlus, &r.peakAbsolute})
        in.u16(*w);
    in.u32(r.samplesWithOverload);
    in.u32(r.samplesWithoutOverload);
    for (uint16_t &w : r.percentileLevels)
        in.u16(w);
    in.u16(r.kbftm);
    in.skip(68);
    return in.ok();
}

bool ReadVex407EventBlock(FILE *file, Vex407EventBlock &r)
{
    r = Vex407EventBlock{};
    RawFieldReader in(file);
    // The results sit in the middle of the block: 58 skipped, 12 read and 58 skipped make 128.
    in.skip(58);
    in.u16(r.maxFast);
    in.u16(r.maxSlow);
    in.u16(r.maxImpulse);
    in.bytes(r.maxTime, 3);
    in.u16(r.sel);
    in.u8(r.overload);
    in.skip(58);
    return in.ok();
}

bool ReadVex407FftBlock(FILE *file, Vex407FftBlock &r)
{
    r = Vex407FftBlock{};
    RawFieldReader in(file);
    in.u16(r.lineCount);
    in.i16(r.averageCount);
    // The unused tail counts towards ok() too, so a block cut off after averageCount still returns
    // false.
    in.skip(124);
    return in.ok();
}

bool ReadVex407FftHeader(FILE *file, Vex407FftHeader &r)
{
    // One line takes 4 + 4 + 4 * 2 = 16 bytes, kVex407FftLineBytes, so repeated calls walk through
    // consecutive lines.
    r = Vex407FftHeader{};
    RawFieldReader in(file);
    in.bytes(r.frequency, 4);
    in.bytes(r.deltaFrequency, 4);
    in.u16(r.kt);
    in.u16(r.lt);
    in.u16(r.lta);
    in.u16(r.kt2);
    return in.ok();
}

bool ReadVex407FreqScanBlock(FILE *file, Vex407FreqScanBlock &r)
{
    r = Vex407FreqScanBlock{};
    RawFieldReader in(file);
    in.u8(r.scanStart);
    in.u8(r.scanEnd);
    in.u8(r.measurementType);
    in.u8(r.preWeighting);
    in.bytes(r.measurementTimeSetting, 3);
    in.u8(r.noiseStatus);
    // The gain is signed: a stored byte 0xFF becomes -1.
    in.i8(r.noiseGain);
    in.u8(r.noiseSequence);
    in.u8(r.noiseType);
    in.u8(r.noiseCentre);
    in.u8(r.scanBandwidth);
    in.u8(r.lowerTable);
    in.u8(r.upperTable);
    // Offset 15 is passed over so that distribution comes from 16.
    in.skip(1);
    in.u8(r.distribution);
    in.i16(r.percentile);
    in.skip(109);
    return in.ok();
}

bool ReadVex407ScanSetup(FILE *file, Vex407ScanSetup &r)
{
    r = Vex407ScanSetup{};
    RawFieldReader in(file);
    in.u8(r.scanStart);
    in.u8(r.scanEnd);
    in.u8(r.scan);
    in.u8(r.excitation);
    in.u8(r.noiseExcitationTime);
    in.u8(r.backgroundNoiseLimit);
    in.u8(r.periodTime);
    in.u8(r.noiseStatus);
    in.i8(r.noiseGain);
    in.u8(r.noiseSequence);
    in.u8(r.noiseType);
    in.u8(r.noiseCentre);
    in.u8(r.scanBandwidth);
    in.u8(r.lowerTable);
    in.u8(r.upperTable);
    // Fifteen one-byte fields come before this, and 15 + 113 = 128.
    in.skip(113);
    return in.ok();
}

bool ReadVex407FreqValues(FILE *file, Vex407BandRecord &r)
{
    r = Vex407BandRecord{};
    RawFieldReader in(file);
    // The words stay undecoded here, since the same record carries levels or reverberation times
    // depending on the file.
    for (uint16_t &w : r.words)
        in.u16(w);
    in.i16(r.count);
    return in.ok();
}

bool ReadVex407PeriodSetup(FILE *file, Vex407PeriodSetup &r)
{
    r = Vex407PeriodSetup{};
    RawFieldReader in(file);
    in.skip(2);
    in.i16(r.shortPeriod);
    in.bytes(r.longPeriod, 3);
    in.u8(r.periodSelect);
    in.u32(r.totalPeriods);
    in.u32(r.periodsBefore);
    in.u32(r.periodsAfter);
    in.u8(r.externalSampling);
    in.bytes(r.logging, 21);
    for (int16_t &p : r.percentiles)
        in.i16(p);
    // From offset 58, these 23 bytes lead to kbftm at 81; the 18 skipped after it lead to
    // recordBytes at 101.
    in.skip(1 + 8 + 14);
    in.i16(r.kbftm);
    in.skip(16 + 2);
    in.u8(r.recordBytes);
    in.skip(1);
    in.skip(4);
    in.u32(r.firstWord);
    in.u32(r.triggerWord);
    in.u32(r.endWord);
    in.skip(4);
    in.u32(r.ringWords);
    // The last byte of the block, offset 127, directly behind the four bytes of ringWords.
    in.u8(r.overload);
    return in.ok();
}

bool ReadVex407PrintSetup(FILE *file, Vex407PrintSetup &r)
{
    r = Vex407PrintSetup{};
    RawFieldReader in(file);
    in.skip(1);
    in.u8(r.formFeed);
    in.skip(1);
    in.u8(r.direction);
    in.bytes(r.levelItems, 26);
    in.bytes(r.freqItems, 5);
    in.bytes(r.rtItems, 5);
    in.u8(r.timeSetup);
    in.u8(r.timeTable);
    in.u32(r.firstPeriod);
    in.u32(r.lastPeriod);
    in.i16(r.dbTop);
    in.i16(r.dbRange);
    in.i16(r.dbGraduation);
    in.i16(r.percentTop);
    in.i16(r.percentRange);
    in.i16(r.percentGraduation);
    in.u8(r.upperFrequency);
    in.u8(r.lowerFrequency);
    in.i16(r.octaveLength);
    // Here the end is stored before the start, the opposite of firstPeriod and lastPeriod above;
    // swapping the calls to match would exchange the two values.
    in.u32(r.endPeriod);
    in.u32(r.startPeriod);
    in.i16(r.periodsPerCm);
    in.i16(r.rtTop);
    in.i16(r.rtRange);
    in.i16(r.rtGraduation);
    in.skip(4);
    in.u8(r.markers);
    in.u8(r.areas);
    // The fields end at offset 87, so 40 more bytes finish the block.
    in.skip(40);
    return in.ok();
}

bool ReadVex407PeriodItems(FILE *file, std::span<Vex407PeriodItem> records, int16_t count)
{
    // Each record gets its own reader, so ok() speaks for that record alone, while the position
    // carries on in the shared stream. An entry is 5 bytes in the file, with no padding between
    // code and period.
    return ReadRecordList(records, count, [file](Vex407PeriodItem &r) {
        RawFieldReader in(file);
        in.u8(r.code);
        in.u32(r.period);
        return in.ok();
    });
}

bool ReadVex407PeriodPairs(FILE *file, std::span<Vex407IntegrationArea> records, int16_t count)
{
    return ReadRecordList(records, count, [file](Vex407IntegrationArea &r) {
        RawFieldReader in(file);
        in.u32(r.firstPeriod);
        in.u32(r.lastPeriod);
        return in.ok();
    });
}

bool ReadVex407TableEntries(FILE *file, std::span<Vex407TableEntry> records, int16_t count)
{
    // An entry takes 2 + 2 + 3 + 3 + 6 + 2 = 18 bytes, kVex407TableEntryBytes.
    return ReadRecordList(records, count, [file](Vex407TableEntry &r) {
        RawFieldReader in(file);
        in.bytes(r.measurementFile, 2);
        in.bytes(r.printFile, 2);
        in.bytes(r.startTime, 3);
        in.bytes(r.restartPeriod, 3);
        in.chars(r.directoryName, 6);
        in.bytes(r.storeFile, 2);
        return in.ok();
    });
}

int16_t IsVex407File(FILE *file, RawFileHeader &header)
{
    // Cleared before the seek, so a result of -6 does not leave the caller with the header of an
    // earlier file.
    header = RawFileHeader{};
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0)
        return -6;
    // The length check has to come before the tag check: a short read leaves familyTag at 0, which
    // would otherwise pass for an old Vex407 file.
    if (!ReadRawFileHeader(file, header))
        return -5;
    return IsVex407FamilyTag(header.familyTag) ? 1 : 0;
}

std::string DescribeVex407File(const RawFileHeader &header)
{
    if (!IsVex407FamilyTag(header.familyTag))
        return "Unknown";
    std::string text = Vex407ModeName(header.mode);
    // Other kinds, such as 3 for event or time data, get the mode name without a suffix.
    if (header.dataKind == 1)
        text += " setup";
    else if (header.dataKind == 2)
        text += " data";
    return text;
}

std::string DescribeVex407Version(const RawFileHeader &header)
{
    // The version's hexadecimal digits become "d.dd": Vex407 files keep the first three digits,
    // files of tag 0 (the older instrument) keep the first and the third.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<int>(static_cast<int16_t>(header.version)));
    char text[9] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    const std::size_t length = std::min<std::size_t>(std::strlen(hex), 5);
    std::memcpy(text, hex, length);
    // Replaces the blanks behind a short number with terminators, so that version 5 of a tag 151
    // file reads "5." without trailing spaces.
    for (std::size_t i = length; i < 5; ++i)
        text[i] = '\0';
    // Makes room for the point by moving two digits right, the third before the second so that
    // neither is lost: "2600" becomes "2660", and the point and the terminator below turn it into
    // "2.60".
    if (header.familyTag == kVex407FamilyTag) {
        text[3] = text[2];
        text[2] = text[1];
    }
    text[1] = '.';
    text[4] = '\0';
    // to_string() promotes the one-byte tag to int and writes its decimal digits, giving "151 ver.
    // 2.60".
    return std::to_string(header.familyTag) + " ver. " + text;
}

} // namespace rawvbf
