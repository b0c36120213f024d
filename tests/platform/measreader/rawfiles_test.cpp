// Raw Vex412 records and probes, and raw Vex407/Vex412 files opened through the reader.

#include "platform/measreader/measreader.h"
#include "platform/rawvbf/vex412file.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace rawvbf;

using vexhaul::test::TempTree;

namespace {

// Makes raw Vex412 and Vex407 files byte by byte and checks them at two levels: first the record
// functions that work on a FILE pointer, then the complete reader on the same bytes.
// vex412LevelFile() supplies the common input of three 128-byte blocks, and put16() places its
// words. The offsets written there and the values expected in the tests form pairs, so a change to
// one needs the other changed as well. FileCloser lets a unique_ptr own the FILE pointers, so they
// are closed even when an assertion leaves a test early.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Stores the low byte first, whatever the byte order of the machine: 0x2600 becomes 00 26. The
// caller must leave two bytes of room at the offset.
void put16(std::string &bytes, size_t at, uint16_t v)
{
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char(v >> 8);
}

// Header, setup block and level block of a Vex412 level data file: LAeq 64.0 dB (0x4000),
// LCpeak 65.0 dB, every other level without value, started 24 Dec 2025 13:45:07 for 0:10:00.
std::string vex412LevelFile(bool overload)
{
    std::string bytes(384, '\0');
    // The size in blocks of 128 bytes: 384 / 128 = 3.
    put16(bytes, 0, 3);
    bytes[2] = 1; // Level
    bytes[3] = 2; // data
    put16(bytes, 4, 0x2600);
    bytes[6] = char(156);
    const size_t setup = 128;
    // Packed decimal digits in the order day, month, year, hour, minute, second: the byte 0x24
    // stands for 24, not for 36.
    const uint8_t start[6] = {0x24, 0x12, 0x25, 0x13, 0x45, 0x07};
    for (int i = 0; i < 6; ++i)
        bytes[setup + 9 + size_t(i)] = char(start[i]);
    bytes[setup + 29] = 1;                 // SLOW
    put16(bytes, setup + 31 + 2 * 4, 900); // P5 = 90.0 %
    put16(bytes, setup + 55, 120);
    const size_t leq = 256;
    // Packed decimal as well, so 0x10 means ten minutes and not sixteen.
    bytes[leq + 3] = 0x10; // 0 h 10 min 0 s
    bytes[leq + 5] = overload ? 1 : 0;
    put16(bytes, leq + 6 + 2 * 6, 0x4000);   // A Leq
    // 0xC080 without bit 15 is 0x4080, which decodes to 65.0 dB.
    put16(bytes, leq + 32 + 2 * 10, 0xC080); // C Peak, bit 15 set
    put16(bytes, leq + 63 + 2 * 4, 0x3000);  // P5
    return bytes;
}

TEST(MeasVex412Words, LevelEncoding)
{
    // The expected values fit word / 128 - 64 with bit 15 left out: 0x4080 is 16512, 16512 / 128 =
    // 129, and 129 - 64 = 65. At both ends the result is rounded, since 0x0001 gives exactly -64.0
    // and 0x7FFF exactly 192.0.
    EXPECT_DOUBLE_EQ(Vex412LevelToDb(0x4000), 64.0);
    EXPECT_DOUBLE_EQ(Vex412LevelToDb(0x4080), 65.0);
    EXPECT_NEAR(Vex412LevelToDb(0x2000), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(Vex412LevelToDb(0x0001), -64.0);
    EXPECT_DOUBLE_EQ(Vex412LevelToDb(0x7FFF), 192.0);
    EXPECT_DOUBLE_EQ(Vex412LevelToDb(0xC000), 64.0);
    // A word counts as having no value when its low 15 bits are zero, with or without bit 15. The
    // smallest word that is a level is therefore 0x0001.
    EXPECT_TRUE(IsVex412LevelZero(0x0000));
    EXPECT_TRUE(IsVex412LevelZero(0x8000));
    EXPECT_FALSE(IsVex412LevelZero(0x0001));
}

TEST(MeasVex412Words, Descriptions)
{
    RawFileHeader h;
    h.familyTag = 156;
    struct Case {
        uint8_t mode, kind;
        const char *text;
    } cases[] = {{1, 2, "Level  data"}, {2, 1, "Power setup"}, {3, 3, "Kommune time data"}, {0, 2, " data"}};
    for (const auto &c : cases) {
        h.mode = c.mode;
        h.dataKind = c.kind;
        EXPECT_EQ(DescribeVex412File(h), c.text);
    }
    // The version is written as hex digits without leading zeros, and the dot takes the place of
    // the second digit: 2600 gives 2.00, 201 gives 2.1, and a lone 5 gives "5." with nothing after
    // the dot.
    h.version = 0x2600;
    EXPECT_EQ(DescribeVex412Version(h), "156 ver. 2.00");
    h.version = 0x0201;
    EXPECT_EQ(DescribeVex412Version(h), "156 ver. 2.1");
    h.version = 0x5;
    EXPECT_EQ(DescribeVex412Version(h), "156 ver. 5.");
    h.version = 0xFFFF;
    EXPECT_EQ(DescribeVex412Version(h), "156 ver. f.ff");
    h.familyTag = 151;
    EXPECT_EQ(DescribeVex412File(h), "Unknown");
}

TEST(MeasVex412Records, ProbesAndListReaders)
{
    TempTree tree;
    RawFileHeader h;
    FilePtr shortFile(std::fopen(tree.write("short.vbf", "\x01\x00\x01\x02\x00").c_str(), "rb"));
    // The probe has a third outcome besides 0 and 1: a file too short for a header gives 0xFFFB in
    // the low 16 bits, which is -5. That is nonzero, so a plain truth test would take it for a
    // Vex412 file.
    EXPECT_EQ(uint16_t(IsVex412File(shortFile.get(), h)), 0xFFFB);
    std::string v407(256, '\0');
    v407[6] = char(151);
    FilePtr f407(std::fopen(tree.write("407.vbf", v407).c_str(), "rb"));
    EXPECT_EQ(IsVex412File(f407.get(), h), 0);
    FilePtr f412(std::fopen(tree.write("412.vbf", vex412LevelFile(false)).c_str(), "rb"));
    EXPECT_EQ(IsVex412File(f412.get(), h), 1);
    EXPECT_EQ(h.mode, 1);

    // Five markers announced, the file ends inside the third.
    std::string items(2 * 15 + 7, '\0');
    items[0] = 'E';
    items[15] = 'P';
    FilePtr fi(std::fopen(tree.write("items.bin", items).c_str(), "rb"));
    Vex412LeqItem read[5];
    // Asking for no items succeeds and must not move the file position, because the next call
    // expects to start at the first marker.
    EXPECT_TRUE(ReadVex412LeqItems(fi.get(), read, 0));
    // An item takes 15 bytes, so the 37 bytes hold two whole items and 7 bytes of a third. The
    // call fails, yet the two complete items are in the array.
    EXPECT_FALSE(ReadVex412LeqItems(fi.get(), read, 5));
    EXPECT_EQ(read[0].marker, 'E');
    EXPECT_EQ(read[1].marker, 'P');
}

TEST(MeasVex412Records, LeqBlockFieldsAtTheirOffsets)
{
    TempTree tree;
    FilePtr f(std::fopen(tree.write("412.vbf", vex412LevelFile(true)).c_str(), "rb"));
    Vex412SetupBlock setup;
    Vex412LeqBlock leq;
    ASSERT_EQ(std::fseek(f.get(), 128, SEEK_SET), 0);
    // The two reads follow each other without a seek, so the setup read must consume exactly its
    // 128 bytes for the level block to start at 256.
    ASSERT_TRUE(ReadVex412SetupBlock(f.get(), setup));
    ASSERT_TRUE(ReadVex412LeqBlock(f.get(), leq));
    EXPECT_EQ(setup.fullscale, 120);
    EXPECT_EQ(setup.percentiles[4], 900);
    EXPECT_EQ(leq.overload, 1);
    EXPECT_EQ(leq.a[vex412level::Leq], 0x4000);
    EXPECT_EQ(leq.c[vex412level::Peak], 0xC080);
    EXPECT_EQ(leq.percentileLevels[4], 0x3000);
    EXPECT_FALSE(ReadVex412LeqBlock(f.get(), leq)); // nothing left
}

TEST(MeasRawFiles, Vex412LevelFileOffersItsGlobalLevels)
{
    TempTree tree;
    FileInterface_T reader(tree.write("412.vbf", vex412LevelFile(true)), nullptr, false);
    int type = 0, mode = 0;
    reader.GetInstrumentType(type);
    reader.GetMeasMode(mode);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(reader.SetChannel(1), 0);
    FIP_A_OBJ_T objs[21];
    ASSERT_EQ(reader.GetMeasA_Objs(objs, sizeof objs), 0);
    EXPECT_EQ(objs[0].m_Type, 0);
    EXPECT_EQ(objs[1].m_Type, -1);
    ASSERT_EQ(reader.SetA_Obj(0, 0, true), 0);
    int n = 0;
    reader.GetMeas_nFunctions(n);
    EXPECT_EQ(n, 34);

    struct Case {
        CFunction f;
        float value;
    } cases[] = {
        {CFunction(5, 0, 2), 64.0f},         // LAeq
        {CFunction(7, 0, 7), 65.0f},         // LCpeak, overload bit not part of the level
        {CFunction(5, 2, 3), kMissingValue}, // LAF(max): no value
        {CFunction(5, 5, 16), 32.0f},        // P5 with the main time constant Slow
    };
    for (const auto &c : cases) {
        ASSERT_EQ(reader.SetFunction(c.f), 0) << c.f.ToString();
        float v = 0;
        // A level without value still loads with result 0; the missing value itself tells the
        // caller that there is none.
        ASSERT_EQ(reader.LoadData(0, 1, &v, 4, nullptr, false), 0);
        EXPECT_NEAR(v, c.value, 1e-4) << c.f.ToString();
    }
    std::vector<float> perc;
    reader.GetMeasPercVals(perc);
    ASSERT_EQ(perc.size(), 8u);
    EXPECT_FLOAT_EQ(perc[4], 90.0f);
    vex_time_t t;
    ASSERT_EQ(reader.GetMeasTrigTime(t, true), 0);
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 24);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.second, 7);
    dur_t d;
    reader.GetMeasDuration(d);
    EXPECT_EQ(d.minutes, 10);
    std::vector<CMarker> markers;
    // The overload byte of the level block comes back as one marker of type 5.
    ASSERT_EQ(reader.LoadRptMarker(0, 0, 5, 2, markers), 0);
    EXPECT_EQ(markers.size(), 1u);
    float fs = 0;
    reader.GetMeasFullscale(fs);
    EXPECT_EQ(fs, 120);
}

TEST(MeasRawFiles, Vex407AndShortVex412FilesAreTypedOnly)
{
    TempTree tree;
    std::string v407(256, '\0');
    v407[2] = 1;
    v407[6] = char(151);
    FileInterface_T r407(tree.write("407.vbf", v407), nullptr, false);
    int type = 0;
    r407.GetInstrumentType(type);
    EXPECT_EQ(type, 1);
    // The file opens and reports its type, but it offers no channel to select.
    EXPECT_EQ(r407.SetChannel(1), kMeasNoSuchChannel);

    // Setup only: channel 1 without report objects.
    std::string setupOnly = vex412LevelFile(false).substr(0, 256);
    setupOnly[3] = 1;
    FileInterface_T r412(tree.write("412s.vbf", setupOnly), nullptr, false);
    r412.GetInstrumentType(type);
    EXPECT_EQ(type, 2);
    ASSERT_EQ(r412.SetChannel(1), 0);
    FIP_A_OBJ_T objs[21];
    ASSERT_EQ(r412.GetMeasA_Objs(objs, sizeof objs), 0);
    EXPECT_EQ(objs[0].m_Count, -1);
    // Cut inside the level block: still typed, no objects.
    FileInterface_T cut(tree.write("412c.vbf", vex412LevelFile(false).substr(0, 300)), nullptr, false);
    ASSERT_EQ(cut.GetMeasA_Objs(objs, sizeof objs), 0);
    EXPECT_EQ(objs[0].m_Type, -1);
}

} // namespace
