// The fixture catalogue: one small file per measurement mode, data kind and version gate.

#include "vex407fixture.h"

namespace vex407fixture {

namespace {

// Mode numbers for the builder's first argument. The second argument is the data kind: 1 for a
// setup file, 2 for data, and 3 for the single event file.
constexpr unsigned kLevel = 1, kFreqScan = 2, kReverb = 3, kTime = 4, kSequence = 5, kEvent = 6,
                   kPureTone = 7, kBandNarrow = 8, kCalibration = 9, kPrint = 10;

// Block 2 of level data: every result, one percentile over range and one without value.
void AddLevelBlock(FileBuilder &f, uint32_t withOverload, uint32_t withoutOverload)
{
    BlockRef b = f.body.block();
    // The nine levels all differ, so two results swapped by a reader would show.
    const double levels[9] = {41.2, 88.7, 43.5, 85.1, 40.9, 91.3, 102.6, 74.4, 72.45};
    for (int i = 0; i < 9; ++i)
        b.u16(2 * i, LevelWord(levels[i]));
    b.u16(24, LevelWord(86.0)).u16(26, LevelWord(84.0)).u16(28, LevelWord(110.2));
    b.u16(30, LevelWord(111.8)).u16(32, kNoValueAlt);
    b.u32(34, withOverload).u32(38, withoutOverload);
    // With a full scale of 25 the limit is 115 dB, so 116.0 is the percentile over range. The
    // sixth entry is the one without a value.
    const uint16_t percentiles[8] = {LevelWord(116.0), LevelWord(80.3), LevelWord(75.0), LevelWord(60.1),
                                     LevelWord(50.0),  kNoValue,        LevelWord(47.7), LevelWord(38.2)};
    for (int k = 0; k < 8; ++k)
        b.u16(42 + 2 * k, percentiles[k]);
    b.u16(58, LevelWord(77.7));
}

// The 452 class counts of a level distribution, 32 to a block.
void AddDistribution(FileBuilder &f)
{
    f.body.padToBlock();
    // Every seventh class is empty, beginning with class 0; class 1 holds 1001. The counts take
    // 452 * 4 = 1808 bytes, 14 full blocks and 16 bytes, and the final pad completes the
    // fifteenth.
    for (uint32_t k = 0; k < 452; ++k)
        f.body.add32(k % 7 == 0 ? 0 : 1000 + k);
    f.body.padToBlock();
}

// Collects the bytes of a finished builder, so changes to setup and body must come before this
// call. The two texts are what the probe test expects the describing functions to return for the
// file.
Fixture Make(const std::string &name, const FileBuilder &f, const std::string &kind,
             const std::string &version)
{
    return Fixture{name, f.bytes(), kind, version};
}

// Level files across the version gates, plus the band narrow and family 0 files, which share the
// same result block. The version texts follow from the header: 0x3010 reads 3.01 for family 151,
// while 0x2600 reads 2.00 for family 0, which leaves out the second digit.
void AddLevelFixtures(std::vector<Fixture> &all)
{
    {
        FileBuilder f(kLevel, 1, 0x3010);
        all.push_back(Make("level_setup", f, "Level setup", "151 ver. 3.01"));
    }
    {
        // Distribution stored, KB option: every row and 452 classes; trigger on the clock.
        FileBuilder f(kLevel, 2, 0x3010);
        f.setup.u8(21, 1).u8(44, 1).u8(117, 1).u16(126, 0x2000);
        AddLevelBlock(f, 30, 70);
        AddDistribution(f);
        all.push_back(Make("level_data_3010", f, "Level data", "151 ver. 3.01"));
    }
    {
        // Old file: whole-per-cent percentiles, counter row without classes, no KBFTm row.
        FileBuilder f(kLevel, 2, 0x2500);
        f.setup.u8(21, 2).u8(44, 0).u16(126, 0x2000);
        AddLevelBlock(f, 0, 0);
        all.push_back(Make("level_data_2500", f, "Level data", "151 ver. 2.50"));
    }
    {
        // From 0x2600 the distribution hangs on setup offset 117; B-net: no frequency row.
        FileBuilder f(kLevel, 2, 0x2600);
        f.setup.u8(21, 3).u8(19, 3).u8(44, 1).u8(117, 0);
        AddLevelBlock(f, 5, 0);
        all.push_back(Make("level_data_2600", f, "Level data", "151 ver. 2.60"));
    }
    {
        FileBuilder f(kBandNarrow, 2, 0x3010);
        f.setup.u8(21, 5).u8(19, 8);
        AddLevelBlock(f, 1, 3);
        all.push_back(Make("bandnarrow_data", f, "Band narrow data", "151 ver. 3.01"));
    }
    {
        // An old instrument (family 0) converts like a Vex407 file.
        FileBuilder f(kLevel, 2, 0x2600, 0);
        AddLevelBlock(f, 2, 2);
        all.push_back(Make("level_data_family0", f, "Level data", "0 ver. 2.00"));
    }
}

// Setup and data files follow the level layout. The third file has data kind 3 and a result block
// of its own.
void AddEventFixtures(std::vector<Fixture> &all)
{
    {
        FileBuilder f(kEvent, 1, 0x3010);
        f.setup.u8(21, 4).u16(64, kNoValue);
        all.push_back(Make("event_setup", f, "Event setup", "151 ver. 3.01"));
    }
    {
        FileBuilder f(kEvent, 2, 0x3010);
        AddLevelBlock(f, 0, 100);
        all.push_back(Make("event_data", f, "Event data", "151 ver. 3.01"));
    }
    {
        FileBuilder f(kEvent, 3, 0x3010);
        BlockRef b = f.body.block();
        // The offsets leave no gaps: three words fill 58 to 63, the six BCD digits take three
        // bytes at 64, the next word starts at the odd offset 67 and the last byte is 69.
        b.u16(58, LevelWord(95.5)).u16(60, LevelWord(93.2)).u16(62, LevelWord(97.9));
        b.bcd(64, "134612").u16(67, LevelWord(101.4)).u8(69, 5);
        all.push_back(Make("event_edata", f, "Event", "151 ver. 3.01"));
    }
}

void AddPureToneFixtures(std::vector<Fixture> &all)
{
    {
        // Before 0x3200 a Pure tone file holds level data.
        FileBuilder f(kPureTone, 2, 0x3100);
        AddLevelBlock(f, 0, 10);
        all.push_back(Make("puretone_data_3100", f, "Pure tone data", "151 ver. 3.10"));
    }
    {
        FileBuilder f(kPureTone, 2, 0x3200);
        // The first word is the number of lines that follow in the next blocks; it must match the
        // loop below.
        f.body.block().u16(0, 3).i16(2, 12);
        const double frequencies[3] = {125.0, 1000.0, 3150.5};
        for (int i = 0; i < 3; ++i) {
            // A line is 16 bytes: two four-byte floats and four words, the last at offset 14. The
            // lines are packed back to back, so three take 48 bytes and the pad comes after the
            // loop, not within it. The middle line has no value in its third word.
            Bytes line;
            line.put(0, InstrumentFloatField(frequencies[i])).put(4, InstrumentFloatField(1.5625));
            line.u16(8, LevelWord(60.0 + i))
                .u16(10, LevelWord(55.5))
                .u16(12, i == 1 ? kNoValue : LevelWord(50.2));
            line.u16(14, LevelWord(61.0));
            f.body.add(line.data());
        }
        f.body.padToBlock();
        all.push_back(Make("puretone_data_3200", f, "Pure tone data", "151 ver. 3.20"));
    }
    {
        // A line count of 4096 wraps to no lines.
        FileBuilder f(kPureTone, 2, 0x3200);
        // 4096 lines of 16 bytes would be 65536 bytes, which is 0 in 16 bits. No line data follows
        // this block.
        f.body.block().u16(0, 4096).i16(2, 8);
        all.push_back(Make("puretone_data_4096", f, "Pure tone data", "151 ver. 3.20"));
    }
    {
        FileBuilder f(kPureTone, 1, 0x3200);
        all.push_back(Make("puretone_setup", f, "Pure tone setup", "151 ver. 3.20"));
    }
}

// Writes the same print settings for whichever version is passed in, so differences between the
// two print files come from the version in the header.
void AddPrintFixture(std::vector<Fixture> &all, uint16_t version, const std::string &name,
                     const std::string &versionText)
{
    FileBuilder f(kPrint, 2, version);
    BlockRef b = f.body.block();
    b.u8(1, 1).u8(3, 1);
    // Fills offsets 4 to 29 with 0, 1, 2 in turn. The next loop fills 30 to 34 and 35 to 39 with
    // opposite flags, so a reader that mixes up the two groups gets the wrong answer for all five.
    for (int i = 0; i < 26; ++i)
        b.u8(4 + i, i % 3);
    for (int i = 0; i < 5; ++i)
        b.u8(30 + i, i % 2).u8(35 + i, (i + 1) % 2);
    b.u8(40, 1).u8(41, 0).u32(42, 1).u32(46, 500);
    b.i16(50, 120).i16(52, 80).i16(54, 25).i16(56, 100).i16(58, 50).i16(60, 5);
    b.u8(62, 43).u8(63, 20).i16(64, 30).u32(66, 400).u32(70, 10).i16(74, 20);
    b.i16(76, 50).i16(78, 40).i16(80, 5).u8(86, 1).u8(87, 0);
    all.push_back(Make(name, f, "Print data", versionText));
}

void AddFreqScanFixtures(std::vector<Fixture> &all)
{
    // Writes the scan settings block, which must come before the bands. The callers vary just the
    // bandwidth at offset 12 and the distribution switch at offset 16.
    auto scanBlock = [](FileBuilder &f, unsigned bandwidth, unsigned distribution) {
        BlockRef b = f.body.block();
        b.u8(0, 20).u8(1, 43).u8(2, 30).u8(3, 1).bcd(4, "000005").u8(7, 1).u8(8, 0xFD).u8(9, 1);
        b.u8(10, 2).u8(11, 30).u8(12, bandwidth).u8(13, 20).u8(14, 43).u8(16, distribution).i16(17, 900);
    };
    {
        FileBuilder f(kFreqScan, 1, 0x2600);
        scanBlock(f, 255, 0);
        all.push_back(Make("freqscan_setup", f, "Freq scan setup", "151 ver. 2.60"));
    }
    // Appends eight-byte records of three levels and a count. Record 3 is a valid level with
    // overload, record 4 has overload but no value, and records 9, 19 and so on have a count of 0.
    // 51 records take 408 bytes and 58 take 464, and both are padded to 512, so the file size does
    // not tell how many records are real.
    auto bands = [](FileBuilder &f, int records) {
        f.body.padToBlock();
        for (int i = 0; i < records; ++i) {
            uint16_t leq = LevelWord(40.0 + i * 0.5);
            if (i == 3)
                leq |= kOverloadBit;
            if (i == 4)
                leq = kNoValue | kOverloadBit;
            const int count = (i % 10 == 9) ? 0 : 10 + i;
            f.body.add16(leq).add16(LevelWord(30.0 + i * 0.5)).add16(LevelWord(50.0 + i * 0.5)).add16(count);
        }
        f.body.padToBlock();
    };
    {
        // 51 bands (up to SUM); every tenth band without result.
        FileBuilder f(kFreqScan, 2, 0x2600);
        f.setup.u16(126, 0x2100);
        scanBlock(f, 0, 0);
        bands(f, 51);
        all.push_back(Make("freqscan_data_2600", f, "Freq scan data", "151 ver. 2.60"));
    }
    {
        // KB and PeakW options: 58 records, index 51 discarded; distribution on gives «L90.0».
        FileBuilder f(kFreqScan, 2, 0x3000);
        // The options word is the same as in the 0x2600 file, yet seven more records follow: the
        // version decides whether the options add bands.
        f.setup.u16(126, 0x2100);
        scanBlock(f, 1, 1);
        bands(f, 58);
        all.push_back(Make("freqscan_data_3000", f, "Freq scan data", "151 ver. 3.00"));
    }
}

void AddReverbFixtures(std::vector<Fixture> &all)
{
    auto scanSetup = [](FileBuilder &f) {
        BlockRef b = f.body.block();
        b.u8(0, 14).u8(1, 40).u8(2, 1).u8(3, 0).u8(4, 3).u8(5, 35).u8(6, 1).u8(7, 2).u8(8, 0x05);
        b.u8(9, 0).u8(10, 4).u8(11, 30).u8(12, 255).u8(13, 14).u8(14, 40);
    };
    // The first word cycles through status 0, 1 and 2 with the record index, and record 2 also
    // sets the encoder's third argument. Record 5 is replaced by the no-value word. Records 7, 15
    // and so on have a count of 0, the others their index plus one.
    auto bands = [](FileBuilder &f, int records) {
        f.body.padToBlock();
        for (int i = 0; i < records; ++i) {
            uint16_t t20 = RtWord(0.5 + i * 0.01, i % 3, i == 2);
            if (i == 5)
                t20 = kRtNoValue;
            const int count = (i % 8 == 7) ? 0 : 1 + i;
            f.body.add16(t20).add16(RtWord(0.6 + i * 0.01, 1)).add16(RtWord(0.4, 2)).add16(count);
        }
        f.body.padToBlock();
    };
    {
        FileBuilder f(kReverb, 1, 0x2600);
        scanSetup(f);
        all.push_back(Make("reverb_setup", f, "RT setup", "151 ver. 2.60"));
    }
    {
        FileBuilder f(kReverb, 2, 0x2600);
        f.setup.u16(126, 0x2000);
        scanSetup(f);
        bands(f, 49);
        all.push_back(Make("reverb_data_2600", f, "RT data", "151 ver. 2.60"));
    }
    {
        // KB option: three records after FLAT are skipped, KB-4150 to HA follow.
        FileBuilder f(kReverb, 2, 0x2700);
        f.setup.u16(126, 0x2000);
        scanSetup(f);
        // Eight records more than in the 0x2600 file with the same options word. 49 and 57 records
        // both pad to 512 bytes, so a reader has to take the number from version and options.
        bands(f, 57);
        all.push_back(Make("reverb_data_2700", f, "RT data", "151 ver. 2.70"));
    }
}

// A Time data file: markers, areas, optionally the time distribution, then a ring of N = 22
// words holding four periods of three words, wrapping in the middle of the second period.
FileBuilder TimeFile(uint16_t version, bool distribution)
{
    FileBuilder f(kTime, 2, version);
    f.setup.u16(126, 0x2000).u8(44, 1).u8(117, 1);
    BlockRef p = f.body.block();
    p.i16(2, 125).bcd(4, "000010").u8(7, 1).u32(8, 4).u32(12, 1).u32(16, 3).u8(20, 0);
    // Three of the result switches are set, which matches the three words that each period takes
    // in the ring below.
    p.u8(21 + 0, 1).u8(21 + 4, 2).u8(21 + 12, 1); // LEQ, MAX, third period percentile
    const int tenths[8] = {10, 100, 500, 900, 950, 990, 50, 5};
    const int whole[8] = {1, 10, 50, 90, 95, 99, 5, 0};
    // Percentiles are tenths from 0x3010 on and whole per cent before, with the version compared
    // as signed. The last old entry is 0, which the name function shows as 0.1.
    for (int k = 0; k < 8; ++k)
        p.i16(42 + 2 * k, static_cast<int16_t>(version) >= 0x3010 ? tenths[k] : whole[k]);
    // These numbers must agree with the ring below. Its first word is at index 17, the second
    // period starts at 20, the slot after the last word is (17 + 12) % 22 = 7, and the length is
    // 22.
    p.i16(81, 3).u8(101, 6).u32(107, 17).u32(111, 20).u32(115, 7).u32(123, 22).u8(127, 1);

    // Markers {3, period 0}, {7, period 2}, then the end of the list.
    f.body.add8(3).add32(0).add8(7).add32(2);
    // The two markers take 10 bytes. This pad completes the first of the four blocks and the three
    // calls below add the others.
    f.body.padToBlock(); // 500 bytes of markers and 12 not used: four blocks
    f.body.block();
    f.body.block();
    f.body.block();
    Bytes areas;
    areas.add32(1).add32(2);
    // Starts at 1 because the first area, 1 to 2, is already written. The list has 100 pairs of
    // eight bytes, and the remaining 99 are filled with 999999.
    for (int i = 1; i < 100; ++i)
        areas.add32(999999).add32(999999);
    f.body.add(areas.data());
    f.body.padToBlock(); // 800 + 96 bytes: seven blocks
    // Without the distribution the ring starts 22 blocks earlier. Setup offsets 44 and 117 are the
    // same in both files, so a reader must also look at the version to find the ring.
    if (distribution) {
        f.body.add32(4321).add16(0);
        for (uint32_t k = 0; k < 452; ++k)
            f.body.add32(k % 5 == 0 ? 0 : k).add16(0);
        f.body.padToBlock(); // 6 + 2712 + 98 bytes: 22 blocks
    }
    f.body.block(); // not used
    std::vector<uint16_t> ring(22, 0);
    const double values[4][3] = {
        {61.0, 70.5, 58.0}, {62.0, 71.5, 59.0}, {63.0, 72.5, 60.0}, {64.0, 73.5, 61.0}};
    // Writes the periods in time order from index 17 with wrap-around. The second period falls on
    // 20, 21 and 0, and the fourth ends on (17 + 9 + 2) % 22 = 6. Indexes 7 to 16 stay zero and
    // belong to no period.
    for (int period = 0; period < 4; ++period)
        for (int word = 0; word < 3; ++word)
            ring[(17 + period * 3 + word) % 22] = LevelWord(values[period][word]);
    // Must follow the loop, whose assignment would erase the bit. Index 20 is the first word of
    // the second period, (17 + 3) % 22.
    ring[20] |= kOverloadBit; // the second period is overloaded
    for (uint16_t w : ring)
        f.body.add16(w);
    return f;
}

void AddTimeFixtures(std::vector<Fixture> &all)
{
    {
        FileBuilder f(kTime, 1, 0x3010);
        BlockRef p = f.body.block();
        p.i16(2, 500)
            .bcd(4, "000100")
            .u8(7, 0)
            .u32(8, 100)
            .u8(20, 1)
            .u8(21 + 1, 1)
            .u8(21 + 9, 2)
            .u8(21 + 17, 1);
        // From 0x3010 on these are tenths, so the settings run from 10.0 to 80.0 per cent.
        for (int k = 0; k < 8; ++k)
            p.i16(42 + 2 * k, 100 * (k + 1));
        all.push_back(Make("time_setup", f, "Time setup", "151 ver. 3.01"));
    }
    all.push_back(Make("time_data_3010", TimeFile(0x3010, true), "Time data", "151 ver. 3.01"));
    all.push_back(Make("time_data_2500", TimeFile(0x2500, false), "Time data", "151 ver. 2.50"));
}

void AddSequenceFixture(std::vector<Fixture> &all)
{
    FileBuilder f(kSequence, 1, 0x3010);
    // Entries 0 and 3 are filled and the rest are empty, so a reader that stops at the first empty
    // entry misses the second one.
    for (int entry = 0; entry < 10; ++entry) {
        Bytes e;
        if (entry == 0 || entry == 3) {
            e.bcd(0, entry == 0 ? "0042" : "0107").bcd(2, "0005").bcd(4, "083000").bcd(7, "010000");
            e.text(10, "ROOM01").bcd(16, "0099");
        } else {
            // Writing the last byte gives an empty entry the same 18 bytes as a filled one, whose
            // final BCD field covers offsets 16 and 17. A shorter entry would shift those behind
            // it. Ten entries make 180 bytes, padded to two blocks.
            e.u8(17, 0);
        }
        f.body.add(e.data());
    }
    f.body.padToBlock();
    all.push_back(Make("sequence", f, "Sequence setup", "151 ver. 3.01"));
}

} // namespace

// Builds the whole catalogue anew on each call. Names must stay unique, since the probe test uses
// them as file names within one tree.
std::vector<Fixture> AllFixtures()
{
    std::vector<Fixture> all;
    AddLevelFixtures(all);
    AddEventFixtures(all);
    AddPureToneFixtures(all);
    AddPrintFixture(all, 0x2600, "print_2600", "151 ver. 2.60");
    AddPrintFixture(all, 0x2700, "print_2700", "151 ver. 2.70");
    AddFreqScanFixtures(all);
    AddReverbFixtures(all);
    AddTimeFixtures(all);
    AddSequenceFixture(all);
    {
        // A calibration file needs no body: header and setup block are enough.
        FileBuilder f(kCalibration, 1, 0x3010);
        all.push_back(Make("calibration", f, "Calibration setup", "151 ver. 3.01"));
    }
    return all;
}

} // namespace vex407fixture
