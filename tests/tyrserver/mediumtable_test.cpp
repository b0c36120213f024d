/*
 * Checks how MediumTable fills, replaces and refuses folder slots per medium number, and how a
 * first partition letter expands to a run of letters. AddMeasDir is expected to return the
 * medium's folder count, or -1 when it refuses.
 */
#include "tyrserver/mediumtable.h"

#include <gtest/gtest.h>

using tyrserver::MediumTable;

// Media 0 and 2 have one slot: a second folder overwrites the first and the count stays 1.
TEST(MediumTable, FlashAndRemovableKeepTheLastFolder)
{
    MediumTable t;
    EXPECT_EQ(t.AddMeasDir(0, "B:\\MEAS"), 1);
    EXPECT_EQ(t.AddMeasDir(0, "A:\\MEAS"), 1);
    EXPECT_EQ(t.GetMeasDir(0, 0), "A:\\MEAS");
    EXPECT_EQ(t.AddMeasDir(2, "C:\\MEAS"), 1);
    EXPECT_EQ(t.AddMeasDir(2, "E:\\MEAS"), 1);
    EXPECT_EQ(t.Count(2), 1);
    EXPECT_EQ(t.GetMeasDir(0, 2), "E:\\MEAS");
}

TEST(MediumTable, HardDisksIgnoreAFifthAndPcDrivesReplaceTheLast)
{
    MediumTable t;
    // The expected count follows from the letter: C gives 1, F gives 4.
    for (char d : std::string("CDEF"))
        EXPECT_EQ(t.AddMeasDir(1, std::string(1, d) + ":\\MEAS"), d - 'C' + 1);
    EXPECT_EQ(t.AddMeasDir(1, "G:\\MEAS"), -1);
    EXPECT_EQ(t.Count(1), 4);
    EXPECT_EQ(t.GetMeasDir(3, 1), "F:\\MEAS");

    // With four slots, the fifth folder G takes the place of F in slot 3, while C stays in slot 0.
    for (char d : std::string("CDEFG"))
        t.AddMeasDir(3, std::string(1, d) + ":\\MEAS");
    EXPECT_EQ(t.Count(3), 4);
    EXPECT_EQ(t.GetMeasDir(0, 3), "C:\\MEAS");
    EXPECT_EQ(t.GetMeasDir(3, 3), "G:\\MEAS");
    // The hard disks' slots are untouched by the PC drives next to them.
    EXPECT_EQ(t.GetMeasDir(3, 1), "F:\\MEAS");

    EXPECT_EQ(t.AddMeasDir(4, "X"), -1);
    EXPECT_EQ(t.AddMeasDir(-1, "X"), -1);
    EXPECT_EQ(t.GetMeasDir(0, 4), "");
    EXPECT_EQ(t.GetMeasDir(4, 1), "") << "an index past the medium's slots reads nothing";
    t.ResetCounts();
    EXPECT_EQ(t.Count(1), 0);
}

TEST(MediumTable, FirstMeasPartitionLetters)
{
    // The run has at most four letters and ends at Z, in upper case: "D" gives DEFG, "x" only XYZ.
    EXPECT_EQ(tyrserver::MeasPartitionLetters("x"), "XYZ");
    EXPECT_EQ(tyrserver::MeasPartitionLetters("Y"), "YZ");
    EXPECT_EQ(tyrserver::MeasPartitionLetters("z:"), "Z");
    EXPECT_EQ(tyrserver::MeasPartitionLetters("D"), "DEFG");
    EXPECT_EQ(tyrserver::MeasPartitionLetters("1"), "");
    EXPECT_EQ(tyrserver::MeasPartitionLetters(""), "");
}
