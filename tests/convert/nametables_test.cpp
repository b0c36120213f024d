/*
 * Pins down the lookups that turn numeric codes into display names, and the VexConvert helpers for
 * packed decimal fields and file closing. The name lookups are checked at known codes and just
 * past the ends of their tables, where they must give an empty text rather than null, since
 * EXPECT_STREQ tells the two apart. The helper tests cover digit layout, results that outlive
 * later calls, and the state of the file handle.
 */
#include "convert/nametables.h"
#include "convert/vexconvert.h"

#include <gtest/gtest.h>

#include <string>

using namespace convert;

namespace {

TEST(NameTables, NamesOfCodes)
{
    EXPECT_STREQ(FunctionName(8), "Ovl");
    EXPECT_STREQ(FunctionName(20), "PDF");
    EXPECT_STREQ(TimeWeightingName(5), "Slow");
    EXPECT_STREQ(TimeWeightingName(10), "Impulse");
    EXPECT_STREQ(NetworkName(7), "C_NET");
    EXPECT_STREQ(NetworkName(16), "HA_NET");
    EXPECT_STREQ(ReportTypeName(13), "FFT");
    EXPECT_STREQ(ReportTypeName(0), "GLOBAL");
    EXPECT_STREQ(OctaveBandName(-3), "0.125 Hz");
    EXPECT_STREQ(OctaveBandName(10), "1.0 kHz");
    EXPECT_STREQ(OctaveBandName(14), "16.0 kHz");
    EXPECT_STREQ(ThirdOctaveBandName(30), "1.0 kHz");
    EXPECT_STREQ(ThirdOctaveBandName(-10), "0.1 Hz");
    EXPECT_STREQ(ThirdOctaveBandName(43), "20.0 kHz");
    // The bandwidth selects the table: third-octave codes run three to an octave, so 27 there and
    // 9 in the octave table both name 500 Hz.
    EXPECT_STREQ(BandName(kBandwidthThirdOctave, 27), "500 Hz");
    EXPECT_STREQ(BandName(kBandwidthOctave, 9), "500 Hz");
}

TEST(NameTables, CodesOutsideATableGiveTheEmptyText)
{
    // -11 and 44 lie one step beyond the named codes -10 and 43; the huge values would index far
    // outside an array if the range were not tested first.
    for (int band : {-1000000, -11, 44, 1000000})
        EXPECT_STREQ(ThirdOctaveBandName(band), "") << band;
    EXPECT_STREQ(FunctionName(21), "");
    EXPECT_STREQ(FunctionName(-1), "");
    EXPECT_STREQ(TimeWeightingName(11), "");
    EXPECT_STREQ(NetworkName(17), "");
    EXPECT_STREQ(ReportTypeName(18), "");
    EXPECT_STREQ(OctaveBandName(-4), "");
    EXPECT_STREQ(OctaveBandName(15), ""); // inside the array, no name
    EXPECT_STREQ(OctaveBandName(19), "");
    EXPECT_STREQ(BandName(kBandwidthTwelfthOctave, 0), "");
    EXPECT_STREQ(BandName(0, 10), "");
    EXPECT_EQ(FindBandRange(0), nullptr);
    EXPECT_EQ(FindBandRange(5), nullptr);
    // Unlike the name lookups, an unknown bandwidth gives null here, so this must stop the test
    // before the result is dereferenced.
    ASSERT_NE(FindBandRange(kBandwidthTwentyFourthOctave), nullptr);
    EXPECT_EQ(FindBandRange(kBandwidthTwentyFourthOctave)->lastBand, 348);
    EXPECT_EQ(FindBandRange(kBandwidthThirdOctave)->bandsPerOctave, 3);
}

TEST(ConvertBase, BcdFields)
{
    const uint8_t stamp[] = {0x15, 0x03, 0x99, 0x13, 0x45, 0x07};
    EXPECT_EQ(VexConvert::FormatBcdDateTime(stamp, 6), "15\\03\\99 13.45.07");
    // The byte count selects the layout: three bytes are a time alone, two a year without a
    // separator.
    EXPECT_EQ(VexConvert::FormatBcdDateTime(stamp + 3, 3), "13.45.07");
    const uint8_t year[] = {0x20, 0x05};
    EXPECT_EQ(VexConvert::FormatBcdDateTime(year, 2), "2005");
    const uint8_t digits[] = {0x12, 0x34, 0x56};
    EXPECT_EQ(VexConvert::FormatBcdDigits(digits, 3), "123456");
    const uint8_t odd[] = {0x0A, 0xFB};
    // Nibbles above 9 are not rejected but added to '0': 0xA gives ':', 0xF gives '?' and 0xB
    // gives ';'.
    EXPECT_EQ(VexConvert::FormatBcdDigits(odd, 2), "0:?;");
    EXPECT_EQ(VexConvert::FormatBcdDateTime(odd, 1), "0:");
    EXPECT_EQ(VexConvert::FormatBcdDateTime(nullptr, 6), "");
    EXPECT_EQ(VexConvert::FormatBcdDigits(stamp, 0), "");
    // Results are values of their own: a later call does not change an earlier one.
    std::string first = VexConvert::FormatBcdDigits(digits, 3);
    VexConvert::FormatBcdDigits(year, 2);
    EXPECT_EQ(first, "123456");
}

TEST(ConvertBase, ClosesAFileLeftOpen)
{
    // Deriving gives the test access to m_File, so it can plant an open handle without running a
    // conversion.
    struct Probe : VexConvert {
        void open() { m_File = std::tmpfile(); }
        bool isOpen() const { return m_File != nullptr; }
    };
    Probe probe;
    probe.open();
    ASSERT_TRUE(probe.isOpen());
    probe.CloseFile();
    // CloseFile must also reset the pointer, or the destructor would close the same handle again.
    EXPECT_FALSE(probe.isOpen());
    probe.open(); // the destructor closes it (ASan's leak check would see it otherwise)
}

} // namespace
