// Bad input: damaged variants of a valid file either fail to open with an int or open and answer
// every call without reading out of bounds (the sanitizer build watches the reads).

#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measreader.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using measreader::MeasFile;
using vexhaul::test::TempTree;

namespace {

// A file with every kind of chunk: blocks, two channels, markers, period times, status words,
// banded, distribution, FFT and record functions.
MeasFile richFile()
{
    MeasFile f;
    f.info.instrumentType = 12;
    f.info.names = {"A", "B", "C"};
    f.info.buildingAcoustics =
        measreader::BuildingAcoustics{"Survey,Airborne", "x", "y", "z", "u", "v", 1, 2};
    f.info.surface = measreader::Surface{"Box", 1, 2, 3, 4};
    f.info.audiometer = measreader::Audiometer{1000, 0.5f, 94};
    auto &c1 = f.addChannel(1).bands(2, 20, 23);
    // One correction for each of the four bands 20 to 23.
    c1.info.correction = {1, 2, 3, 4};
    c1.info.correctionBase = 20;
    // Three periods, one of them before the trigger, so the valid period numbers run from -1 to 1.
    auto &profile = c1.addObject(6, 3, 1);
    profile.info.periodLength = {0, 0, 1, 0};
    profile.info.periodTimes = {{2026, 1, 1, 0, 0, 0, 0}, {2026, 1, 1, 0, 0, 1, 0}, {2026, 1, 1, 0, 0, 2, 0}};
    profile.broadband(CFunction(5, 0, 2), {1, 2, 3}).withStatus({1, 0, 4});
    // Twelve values are four bands for each of three periods; another count would no longer match
    // the header fields.
    profile.banded(CFunction(2, 0, 2), 20, 4, std::vector<float>(12, 50));
    profile.distribution(CFunction(5, 2, 20), 2, std::vector<float>(9, 1));
    profile.marker(5, 0, 1, "Overload");
    auto &fft = c1.addObject(13);
    // Must agree with the five values stored on the next line.
    fft.info.fftLines = 5;
    fft.fft(CFunction(5, 0, 27), {1, 2, 3, 4, 5});
    auto &tones = c1.addObject(14);
    tones.info.pureTones = 1;
    tones.record(CFunction(5, 0, 28), 9, std::vector<float>(9, 2));
    f.addChannel(2).addObject(0).broadband(CFunction(7, 0, 7), {99});
    return f;
}

// Calls everything the converters call, over every channel, object and function.
void exercise(FileInterface_T &r)
{
    int i = 0;
    float f = 0;
    std::string s;
    std::string names[3];
    uint32_t a, b;
    r.GetInstrumentType(i);
    r.GetMeasMode(i);
    r.GetMeasMode(s);
    r.GetMeasName(names);
    r.GetUniqueInstrumentId(a, b);
    r.GetMeasBA_MeasType(s);
    r.GetMeasBA_RoomArea(f);
    r.GetMeasSurfaceType(s);
    float x, y, z;
    r.GetMeasAudioMeterCalibrationValues(x, y, z);
    // Static, so that the hundreds of damaged variants share one allocation. Both buffers hold 1
    // << 20 elements of four bytes, which lets the one byte count below serve as the capacity of
    // either.
    static std::vector<float> buffer(1 << 20);
    static std::vector<uint32_t> words(1 << 20);
    const int bytes = int(buffer.size() * 4);
    // The valid file has channels 1 and 2 only; the other numbers check that a missing channel is
    // refused by a return code.
    for (int channel = 0; channel <= 5; ++channel) {
        if (r.SetChannel(channel) != 0)
            continue;
        FIP_A_OBJ_T objs[21];
        if (r.GetMeasA_Objs(objs, sizeof objs) != 0)
            continue;
        // Most return codes below are ignored, so these start at zero to have a defined value
        // whatever a getter does.
        int bw = 0, lower = 0, upper = 0, base = 0;
        const bool banded = r.GetMeasBandwidth(bw) == 0;
        r.GetMeasLowerFrq(lower);
        r.GetMeasUpperFrq(upper);
        r.GetFrqBaseIndex(base);
        std::vector<float> table;
        r.GetMeasBA_CorrectionTable(table, s);
        r.GetFrqStr(s, "%s", lower, false);
        // The list ends at type -1 or after 21 entries, whichever comes first. Counts come from a
        // damaged file and may be huge, so this loop and those over periods are capped to keep the
        // run short.
        for (int e = 0; e < 21 && objs[e].m_Type != -1; ++e) {
            for (int k = 0; k < objs[e].m_Count && k < 50; ++k) {
                if (r.SetA_Obj(objs[e].m_Type, k, true) != 0)
                    continue;
                int periods = 0, before = 0, functions = 0, lines = 0, classes = 0;
                r.GetMeas_nPrds(periods);
                r.GetMeasPrdsBfTrig(before);
                r.GetMeas_nFFT_Lines(lines);
                r.GetMeas_nDistributionClasses(classes);
                vex_time_t t;
                dur_t d;
                r.GetMeasTrigTime(t, true);
                r.GetMeasDuration(d);
                r.GetMeasPrdLength(d);
                for (int p = 0; p < periods && p < 100; ++p)
                    r.Prd2AbsTime(t, p);
                r.GetFFT_LineStr(s, 0);
                r.GetDistributionClassStr(s, 0);
                std::vector<float> perc;
                r.GetMeasPercVals(perc);
                std::vector<CMarker> markers;
                r.LoadRptMarker(0, 0, 0, 1, markers);
                if (r.GetMeas_nFunctions(functions) != 0)
                    continue;
                for (int fi = 0; fi < functions; ++fi) {
                    CFunction fn;
                    if (r.GetMeasFunction(fn, fi) != 0)
                        continue;
                    (void)fn.ToString(&perc, nullptr, true, 0);
                    // The function, the first frequency and the number of frequencies are reader
                    // state that the load calls depend on, so they are set before any load.
                    r.SetFunction(fn);
                    r.m_FirstFrqInx = fn.m_Function == 27 ? 0 : lower;
                    r.Set_nFrqs(fn.m_Function == 27 ? std::max(lines, 1) : banded ? upper - lower + 1 : 1);
                    // Goes one period past either end on purpose. With 3 periods and 1 before the
                    // trigger, p runs from -2 to 2 while only -1 to 1 exist.
                    for (int p = -before - 1; p < periods - before + 1 && p < 200; ++p) {
                        r.LoadData(p, 1, buffer.data(), bytes, nullptr, false);
                        r.LoadStatusBits(p, 1, words.data(), bytes);
                    }
                    // The same data in one call, starting at the first stored period; a count of
                    // zero or less still asks for one period.
                    r.LoadData(-before, periods > 0 ? periods : 1, buffer.data(), bytes, nullptr, false);
                    r.LoadFrq(0, 1, buffer.data(), bytes, false);
                    r.LoadNetwork(-before, 1, buffer.data(), bytes);
                }
            }
        }
    }
}

// Opens @p bytes as a file; returns whether it opened. A constructor may only throw an int.
bool openAndExercise(const TempTree &tree, const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::string path = tree.write(name, std::string(bytes.begin(), bytes.end()));
    // The try covers the calls as well as the opening, so false can also mean that a call threw an
    // int. An exception of any other type leaves this function and fails the test.
    try {
        FileInterface_T reader(path, nullptr, false);
        exercise(reader);
        return true;
    } catch (int code) {
        EXPECT_GT(code, 100) << name;
        EXPECT_LT(code, 0x10000) << name;
        return false;
    }
}

// Reads a little-endian number: the bytes 10 01 00 00 (hex) give 0x110. Each byte is widened
// before the shift because a plain uint8_t becomes a signed int, where a shift by 24 could reach
// the sign bit. The caller must make sure that four bytes exist at the offset.
uint32_t get32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The counterpart of get32, low byte first; it overwrites in place, so the file keeps its size and
// only the stated value changes.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The control for the tests below: if the undamaged file did not open, their refusals would prove
// nothing.
TEST(MeasCorruptFiles, TheValidFileOpensAndAnswers)
{
    TempTree tree;
    EXPECT_TRUE(openAndExercise(tree, "valid.vbf", richFile().toBytes()));
}

TEST(MeasCorruptFiles, TruncatedAtEveryTwentieth)
{
    TempTree tree;
    const auto bytes = richFile().toBytes();
    // Step 0 gives an empty file and step 19 cuts at 95 percent, so the whole file is not among
    // the cuts.
    for (int k = 0; k < 20; ++k) {
        const size_t length = bytes.size() * size_t(k) / 20;
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        // A cut inside the file always leaves a chunk short: it must not open.
        EXPECT_FALSE(openAndExercise(tree, "cut" + std::to_string(k) + ".vbf", cut)) << "cut at " << length;
    }
}

TEST(MeasCorruptFiles, EveryHeaderByteFlipped)
{
    TempTree tree;
    const auto bytes = richFile().toBytes();
    // The chunks start at byte 128. For header bytes from 8 on either outcome is accepted, as long
    // as a refusal is an int in the expected range.
    for (size_t at = 0; at < 128; ++at) {
        auto flipped = bytes;
        flipped[at] = uint8_t(~flipped[at]);
        const bool opened = openAndExercise(tree, "flip" + std::to_string(at) + ".vbf", flipped);
        if (at < 8) { // magic, version and the 0xFFFF marker are checked
            EXPECT_FALSE(opened) << "byte " << at;
        }
    }
}

TEST(MeasCorruptFiles, ChunkLengthsAndCountsThatLie)
{
    TempTree tree;
    const auto bytes = richFile().toBytes();
    int variant = 0;
    // Walks the chunks: eight bytes of chunk header with the length at offset 4, then the payload.
    // The length is read from the untouched bytes, so the lies planted in the copies cannot lead
    // the walk astray.
    for (size_t pos = 128; pos + 8 <= bytes.size();) {
        const uint32_t length = get32(bytes, pos + 4);
        for (uint32_t lie : {0xFFFFFFFFu, length + 1, length - 1, 0u, 0x7FFFFFFFu}) {
            auto bad = bytes;
            put32(bad, pos + 4, lie);
            openAndExercise(tree, "len" + std::to_string(variant++) + ".vbf", bad);
        }
        // Every 32-bit field of the payload's first 64 bytes set to absurd values.
        for (size_t at = pos + 8; at + 4 <= pos + 8 + std::min<uint32_t>(length, 64); at += 4) {
            // As signed numbers these are the smallest value, the largest and -1. A payload of 10
            // bytes gets two fields, at offsets 0 and 4; the last two bytes do not make a whole
            // field.
            for (uint32_t absurd : {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                auto bad = bytes;
                put32(bad, at, absurd);
                openAndExercise(tree, "field" + std::to_string(variant++) + ".vbf", bad);
            }
        }
        pos += 8 + length;
    }
    // Guards the walk itself: if it stopped early, few variants would be tried and the test would
    // pass without having checked much.
    EXPECT_GT(variant, 100);
}

TEST(MeasCorruptFiles, AbsurdPeriodCountWithoutDataIsRefused)
{
    TempTree tree;
    MeasFile f;
    f.addChannel(1).addObject(0, 0x7FFFFFFF); // claims 2^31 - 1 periods, stores none
    EXPECT_FALSE(openAndExercise(tree, "absurd.vbf", f.toBytes()));
}

} // namespace
