/*
 * Runs FindProjectItem over a table of names and compares the optional result with an expected
 * ProjectItem or with nullopt. The parameterised fixture hands one ItemCase at a time to the test
 * body, and PrintTo supplies the name that a failure message shows.
 */
#include "convert/projectitems.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace convert;

namespace {

struct ItemCase {
    const char *name;
    std::optional<ProjectItem> expected;
};

void PrintTo(const ItemCase &c, std::ostream *os)
{
    *os << '"' << c.name << '"';
}

class ProjectItemTest : public testing::TestWithParam<ItemCase> {};

TEST_P(ProjectItemTest, NameGivesReportObject)
{
    EXPECT_EQ(FindProjectItem(GetParam().name), GetParam().expected);
}

// Matching ignores case. EVENT may be followed by other text, and its digits are read up to the
// first non-digit: "EVENT_12abc" gives 12 and "EVENTx" gives 0. GLOBAL tolerates no suffix, so
// "GLOBALS" finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, ProjectItemTest,
    testing::Values(
        ItemCase{"GLOBAL", ProjectItem{0, 1, -1}}, ItemCase{"global", ProjectItem{0, 1, -1}},
        ItemCase{"Report_3", ProjectItem{3, 1, -1}}, ItemCase{"PROFILE", ProjectItem{6, 1, -1}},
        ItemCase{"EVENT 2", ProjectItem{7, 2, -1}}, ItemCase{"event 2", ProjectItem{7, 2, -1}},
        ItemCase{"EVENT_12abc", ProjectItem{7, 12, -1}}, ItemCase{"EVENT", ProjectItem{7, 0, -1}},
        ItemCase{"EVENTx", ProjectItem{7, 0, -1}}, ItemCase{"FFT 3", ProjectItem{13, 3, -1}},
        ItemCase{"Pure-tone 1", ProjectItem{14, 1, -1}}, ItemCase{"Reverberation", ProjectItem{9, 1, -1}},
        ItemCase{"Global Event", ProjectItem{10, 1, -1}}, ItemCase{"WEATHER", ProjectItem{11, 1, -1}},
        ItemCase{"BGN", ProjectItem{15, 1, -1}}, ItemCase{"Rating", ProjectItem{16, 1, -1}},
        ItemCase{"Receiving room", ProjectItem{0, 1, 1}}, ItemCase{"sending ROOM", ProjectItem{0, 1, 0}},
        ItemCase{"Notes", std::nullopt}, ItemCase{"GLOBALS", std::nullopt}, ItemCase{"", std::nullopt},
        ItemCase{"Report_6", std::nullopt}));

} // namespace
