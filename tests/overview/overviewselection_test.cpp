/*
 * Checks how the boxes, time constant and network choice of an overview dialog become a list of
 * CFunctions and how such a list ticks the boxes again. It also checks what survives in the
 * profile and in setup files. One class, OverviewSelection, serves the three families and differs
 * only by the table it is given, so many tests run once per family through tableOf. Selections
 * made one after another in a fixture test share that test's private settings file, which is how
 * the values written by OnOK reach the next selection.
 */
#include "overview/dialogs/overviewselection.h"
#include "overview/pathchooser.h"
#include "overviewfixture.h"

#include <algorithm>
#include <climits>
#include <set>

using common::App;
using namespace overview;
using F = CFunction;

namespace {

// Any number other than 412 and 423 gets the 415 table.
const OverviewTable &tableOf(int family)
{
    switch (family) {
    case 412:
        return Overview412Table();
    case 423:
        return Overview423Table();
    default:
        return Overview415Table();
    }
}

void tickAll(OverviewSelection &s)
{
    for (size_t i = 0; i < s.Table().flags.size(); ++i)
        s.SetFlag(i, 1);
}

// Names come out in table order, not in the order of ticking, so expected lists must follow the
// table. Any nonzero flag counts as ticked.
std::vector<std::string> ticked(const OverviewSelection &s)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < s.Table().flags.size(); ++i) {
        if (s.Flag(i))
            names.push_back(s.Table().flags[i].name);
    }
    return names;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part, so the
// size is always the number of commas plus one.
std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

// --- tables ----------------------------------------------------------------------------------

TEST(OverviewTable, EveryDialogHasItsBoxesOnceWithDistinctIds)
{
    // Each network has 13 rows and 8 percentiles, 21 boxes in all. 412 has two networks (42), 423
    // has four (84), and 415 has three plus two Delta Leq boxes (63 + 2 = 65).
    struct {
        int family;
        size_t flags;
    } cases[] = {{412, 42}, {423, 84}, {415, 65}};
    for (auto c : cases) {
        const OverviewTable &t = tableOf(c.family);
        SCOPED_TRACE(c.family);
        EXPECT_EQ(t.flags.size(), c.flags);
        std::set<std::string> names;
        std::set<int> ids;
        for (const FlagSpec &f : t.flags) {
            names.insert(f.name);
            ids.insert(f.controlId);
        }
        EXPECT_EQ(names.size(), c.flags);
        EXPECT_EQ(ids.size(), c.flags);
        // The setup section holds "m_TC" and every flag exactly once.
        std::vector<int> keys = t.setupKeys;
        // Sorting puts equal keys side by side for adjacent_find and brings the lowest key to the
        // front. The keys are flag indices, with -1 standing for "m_TC".
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys.size(), c.flags + 1);
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
        EXPECT_EQ(keys.front(), -1);
    }
    const OverviewTable &t423 = Overview423Table();
    // Pinned by name, because the check for distinct ids would still pass if these two were
    // swapped.
    EXPECT_EQ(t423.flags[t423.FlagIndex("m_F_Max_Fast")].controlId, 1131);
    EXPECT_EQ(t423.flags[t423.FlagIndex("m_F_Max_Slow")].controlId, 1108);
    const OverviewTable &t415 = Overview415Table();
    std::vector<std::string> disabled;
    for (const FlagSpec &f : t415.flags) {
        if (!f.enabled)
            disabled.push_back(f.name);
    }
    // These boxes are greyed out, but a set flag still yields its function; the case
    // DisabledFrequencyRowsStillCount415 relies on that.
    EXPECT_EQ(disabled, (std::vector<std::string>{"m_FRQ_Peak", "m_FRQ_TMax5_Fast", "m_FRQ_TMax5_Impulse"}));
    EXPECT_STREQ(t415.CaptionFor(12), "Vex575 Overview configuration");
    EXPECT_STREQ(t415.CaptionFor(10), "Vex562 Overview configuration");
    EXPECT_STREQ(t415.CaptionFor(11), "Vex564 Overview configuration");
    EXPECT_STREQ(t415.CaptionFor(7), "Vex415 Overview configuration");
    // Type 3 has no caption of its own and falls back to the Vex415 one.
    EXPECT_STREQ(t415.CaptionFor(3), "Vex415 Overview configuration");
}

// --- OK mapping ------------------------------------------------------------------------------

struct OkCase {
    const char *name;
    int family;
    int tc;
    int zNet;
    std::vector<std::string> boxes;
    std::vector<CFunction> expected;
};

class OkMapping : public OverviewFixture, public testing::WithParamInterface<OkCase> {};

// Boxes are ticked in a shuffled order in several cases, so the result shows that the table
// decides the order of the functions and the ticking does not.
TEST_P(OkMapping, TickedBoxesBecomeFunctionsInDialogOrder)
{
    const OkCase &c = GetParam();
    // Two leftover entries that no case expects: OnOK must replace the list, not append to it.
    std::vector<CFunction> functions = {F(1, 1, 1), F(2, 2, 2)};
    OverviewSelection s(tableOf(c.family), &functions);
    s.m_TC = c.tc;
    s.m_Z_net = c.zNet;
    for (const std::string &box : c.boxes)
        s.SetFlag(box, 1);
    s.OnOK();
    EXPECT_EQ(functions, c.expected);
}

// Each triple is network, time constant, function. m_TC 0, 1 and 2 give time constants 2, 5 and 10
// for percentiles, and 3 gives all three, so m_L90_A becomes three functions. Delta Leq comes
// first, then the rows, then the percentiles. Box names do not mean the same in every table:
// m_L01_C is function 12 in 412, while in 423 m_L8_FRQ is 12 and m_L1_F is 19; FRQ is network 10
// in 423 but 2 in 415. With m_Z_net set, the 415 C boxes use network 10 instead of 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, OkMapping,
    testing::Values(
        OkCase{"Worked412",
               412,
               3,
               0,
               {"m_L90_A", "m_C_Max_Fast", "m_A_Leq"},
               {F(5, 0, 2), F(7, 2, 3), F(5, 2, 17), F(5, 5, 17), F(5, 10, 17)}},
        OkCase{"Worked415",
               415,
               0,
               1,
               {"m_L50_C", "m_C_Leq", "m_C_DeltaLeq"},
               {F(10, 0, 60), F(10, 0, 2), F(10, 2, 16)}},
        OkCase{"NothingTickedEmptiesTheList", 412, 3, 0, {}, {}},
        OkCase{"Fast412", 412, 0, 0, {"m_L01_C", "m_L99_C"}, {F(7, 2, 12), F(7, 2, 19)}},
        OkCase{"Slow412", 412, 1, 0, {"m_L5_A"}, {F(5, 5, 14)}},
        OkCase{"Impulse412", 412, 2, 0, {"m_L10_A"}, {F(5, 10, 15)}},
        OkCase{"TimeConstantOutOfRangeAddsNoPercentile", 412, 7, 0, {"m_L50_A", "m_A_Peak"}, {F(5, 0, 7)}},
        OkCase{"Any423",
               423,
               3,
               0,
               {"m_L8_FRQ", "m_L1_F"},
               {F(10, 2, 12), F(10, 5, 12), F(10, 10, 12), F(2, 2, 19), F(2, 5, 19), F(2, 10, 19)}},
        OkCase{"Rows423InGroupOrder",
               423,
               3,
               0,
               {"m_FRQ_Sel_Impulse", "m_F_Max_Fast", "m_C_TMax5_Impulse"},
               {F(7, 10, 10), F(10, 2, 3), F(2, 10, 6)}},
        OkCase{"DeltaLeqFirstAndCNetwork415",
               415,
               1,
               0,
               {"m_FRQ_Min_Slow", "m_L1_FRQ", "m_C_DeltaLeq", "m_A_DeltaLeq"},
               {F(5, 0, 60), F(7, 0, 60), F(2, 5, 4), F(2, 5, 13)}},
        OkCase{"ZNetworkForWholeSecondGroup415",
               415,
               3,
               1,
               {"m_C_DeltaLeq", "m_C_Max_Slow", "m_L01_C"},
               {F(10, 0, 60), F(10, 5, 3), F(10, 2, 12), F(10, 5, 12), F(10, 10, 12)}},
        OkCase{"DisabledFrequencyRowsStillCount415", 415, 0, 0, {"m_FRQ_Peak"}, {F(2, 0, 7)}}),
    [](const testing::TestParamInfo<OkCase> &info) { return std::string(info.param.name); });

struct CountCase {
    int family;
    int tc;
    size_t count;
};

class AllTicked : public OverviewFixture, public testing::WithParamInterface<CountCase> {};

// Only percentiles multiply with the time constant. For 412 that is 26 rows + 16 percentiles = 42
// with one constant and 26 + 16 * 3 = 74 with m_TC 3; 415 goes from 41 + 24 = 65 to 41 + 24 * 3 =
// 113.
TEST_P(AllTicked, GivesTheDialogsCountOfDistinctFunctions)
{
    std::vector<CFunction> functions;
    OverviewSelection s(tableOf(GetParam().family), &functions);
    tickAll(s);
    s.m_TC = GetParam().tc;
    s.OnOK();
    // Must stop the test on failure, since the lines below index into the list and read its last
    // entry.
    ASSERT_EQ(functions.size(), GetParam().count);
    for (size_t i = 0; i < functions.size(); ++i)
        EXPECT_EQ(std::count(functions.begin(), functions.end(), functions[i]), 1) << i;
    // Rows of the first group open the list (after the Delta Leq boxes); percentiles close it.
    size_t deltas = GetParam().family == 415 ? 2 : 0;
    EXPECT_EQ(functions[deltas], F(5, 0, 2));
    EXPECT_EQ(functions.back().m_Function, 19);
}

INSTANTIATE_TEST_SUITE_P(Counts, AllTicked,
                         testing::Values(CountCase{412, 0, 42}, CountCase{412, 1, 42}, CountCase{412, 2, 42},
                                         CountCase{412, 3, 74}, CountCase{423, 0, 84}, CountCase{423, 2, 84},
                                         CountCase{423, 3, 148}, CountCase{415, 0, 65}, CountCase{415, 1, 65},
                                         CountCase{415, 3, 113}));

// --- inverse mapping -------------------------------------------------------------------------

class InverseMapping : public OverviewFixture, public testing::WithParamInterface<int> {};

// Feeds the functions of one box back in and expects that box alone. This fails if two boxes of a
// table share a function, or if ticks of the previous round are left standing.
TEST_P(InverseMapping, EachBoxIsFoundAgainFromItsOwnFunctions)
{
    const OverviewTable &t = tableOf(GetParam());
    for (int tcValue = 0; tcValue <= 3; ++tcValue) {
        // Only a table with a network choice is tried with m_Z_net 1.
        for (int zNet = 0; zNet <= (t.hasNetworkChoice ? 1 : 0); ++zNet) {
            OverviewSelection s(t, nullptr);
            s.m_TC = tcValue;
            s.m_Z_net = zNet;
            for (size_t i = 0; i < t.flags.size(); ++i) {
                s.SelectFileFunctions(s.FunctionsOf(i));
                EXPECT_EQ(ticked(s), std::vector<std::string>{t.flags[i].name})
                    << "tc " << tcValue << " z " << zNet;
            }
            tickAll(s);
            // With everything ticked at once, the combined list must still lead back to every box.
            std::vector<CFunction> all = s.ChosenFunctions();
            s.SelectFileFunctions({});
            EXPECT_TRUE(ticked(s).empty());
            s.SelectFileFunctions(all);
            EXPECT_EQ(ticked(s).size(), t.flags.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, InverseMapping, testing::Values(412, 423, 415));

TEST_F(OverviewFixture, FileFunctionsFollowNetworkChoiceAndTimeConstant)
{
    OverviewSelection s(Overview415Table(), nullptr);
    // Network 10 belongs to the C boxes only while m_Z_net is 1, so at first nothing matches.
    s.SelectFileFunctions({F(10, 0, 2)});
    EXPECT_TRUE(ticked(s).empty());
    s.m_Z_net = 1;
    // The function with network 99 fits no box and is skipped without disturbing the others.
    s.SelectFileFunctions({F(10, 0, 2), F(99, 0, 2)});
    EXPECT_EQ(ticked(s), std::vector<std::string>{"m_C_Leq"});

    s.m_TC = tc::kFast;
    // Time constant 5 is the slow one, so a fast selection does not recognise it. Under kAny a
    // single one of the three functions is enough to tick the box.
    s.SelectFileFunctions({F(5, 5, 16)});
    EXPECT_TRUE(ticked(s).empty());
    for (int tcValue : {tc::kSlow, tc::kAny}) {
        s.m_TC = tcValue;
        s.SelectFileFunctions({F(5, 5, 16)});
        EXPECT_EQ(ticked(s), std::vector<std::string>{"m_L50_A"});
    }
}

// --- profile ---------------------------------------------------------------------------------

TEST_F(OverviewFixture, EmptyProfileGivesTheDefaults)
{
    // The settings file is new for each test, so these are the built-in defaults. They differ by
    // family: 423 starts with any time constant, the other two with fast.
    OverviewSelection s412(Overview412Table(), nullptr);
    EXPECT_EQ(s412.m_TC, tc::kFast);
    EXPECT_TRUE(ticked(s412).empty());
    OverviewSelection s423(Overview423Table(), nullptr);
    EXPECT_EQ(s423.m_TC, tc::kAny);
    OverviewSelection s415(Overview415Table(), nullptr);
    EXPECT_EQ(s415.m_TC, tc::kFast);
    EXPECT_EQ(s415.m_Z_net, 0);
    EXPECT_EQ(s415.UseFileFunctions, 0);
}

class ProfilePersistence : public OverviewFixture, public testing::WithParamInterface<int> {};

TEST_P(ProfilePersistence, OkWritesEveryFlagAndTheNextSelectionReadsThem)
{
    const OverviewTable &t = tableOf(GetParam());
    std::vector<CFunction> functions;
    std::vector<std::string> chosen;
    {
        OverviewSelection s(t, &functions);
        // Every third box, so flag 0 is set and flag 1 is not, which the profile checks below
        // depend on.
        for (size_t i = 0; i < t.flags.size(); i += 3) {
            s.SetFlag(i, 1);
            chosen.push_back(t.flags[i].name);
        }
        s.m_TC = tc::kImpulse;
        s.m_Z_net = 1;
        s.OnOK();
    }
    // The default of -1 tells a key that was never written from one written as 0.
    EXPECT_EQ(App().GetProfileInt(t.profileSection, t.flags[0].name, -1), 1);
    EXPECT_EQ(App().GetProfileInt(t.profileSection, t.flags[1].name, -1), 0);
    EXPECT_EQ(App().GetProfileInt(t.profileSection, "m_TC", -1), tc::kImpulse);

    OverviewSelection again(t, &functions);
    EXPECT_EQ(ticked(again), chosen);
    EXPECT_EQ(again.m_TC, tc::kImpulse);
    // m_Z_net was set for every family above, but it is kept only where the table offers the
    // choice; elsewhere it comes back as 0.
    EXPECT_EQ(again.m_Z_net, t.hasNetworkChoice ? 1 : 0);
}

// A selection that goes out of scope without OnOK, as after a cancelled dialog, must leave both
// the caller's list and the profile alone.
TEST_P(ProfilePersistence, WithoutOkNothingIsWritten)
{
    const OverviewTable &t = tableOf(GetParam());
    std::vector<CFunction> functions = {F(5, 0, 2)};
    {
        OverviewSelection s(t, &functions);
        tickAll(s);
        s.m_TC = tc::kSlow;
    }
    EXPECT_EQ(functions, std::vector<CFunction>{F(5, 0, 2)});
    EXPECT_FALSE(App().Settings().contains(t.profileSection, "m_TC"));
    OverviewSelection again(t, &functions);
    EXPECT_TRUE(ticked(again).empty());
}

INSTANTIATE_TEST_SUITE_P(Families, ProfilePersistence, testing::Values(412, 423, 415));

TEST_F(OverviewFixture, UseFileFunctionsSelectsFromTheListAndUntickingRestoresTheProfile)
{
    std::vector<CFunction> functions;
    {
        // Leaves m_A_Max_Fast and the UseFileFunctions setting in the profile for the selection
        // opened below.
        OverviewSelection s(Overview415Table(), &functions);
        s.SetFlag("m_A_Max_Fast", 1);
        s.UseFileFunctions = 1;
        s.OnOK();
    }
    // OnOK has put its own result into this list, so it is refilled with what the files are to
    // offer.
    functions = {F(5, 0, 2), F(2, 0, 7)};
    OverviewSelection s(Overview415Table(), &functions);
    EXPECT_EQ(s.UseFileFunctions, 1);
    // With the setting on, the constructor ticks from the list; m_A_Max_Fast from the profile does
    // not show.
    EXPECT_EQ(ticked(s), (std::vector<std::string>{"m_A_Leq", "m_FRQ_Peak"}));

    s.SetFlag("m_C_Leq", 1); // ticked since opening: dropped by the untick
    s.OnUseFileFunctions(false);
    EXPECT_EQ(s.UseFileFunctions, 0);
    EXPECT_EQ(ticked(s), std::vector<std::string>{"m_A_Max_Fast"});
    s.OnUseFileFunctions(true);
    EXPECT_EQ(ticked(s), (std::vector<std::string>{"m_A_Leq", "m_FRQ_Peak"}));

    // The selection works on the caller's list, not on a copy, so emptying it here changes the
    // next result.
    functions.clear();
    s.OnUseFileFunctions(true);
    EXPECT_TRUE(ticked(s).empty());
}

TEST_F(OverviewFixture, ProfileTimeConstantOutOfRangeSelectsNoPercentile)
{
    // The profile section is spelled with an underscore, unlike the "Overview423" section of a
    // setup file.
    App().WriteProfileInt("Overview_423", "m_TC", 9);
    App().WriteProfileInt("Overview_423", "m_L1_A", 1);
    std::vector<CFunction> functions;
    OverviewSelection s(Overview423Table(), &functions);
    // The value is kept as read, without clamping. It matches no time constant, so the ticked
    // percentile adds nothing on OnOK.
    EXPECT_EQ(s.m_TC, 9);
    s.OnOK();
    EXPECT_TRUE(functions.empty());
}

// --- setup files -----------------------------------------------------------------------------

TEST_F(OverviewFixture, SaveToDiskWritesTheSectionInItsKeyOrder)
{
    std::string path = tree.path("o412.vis");
    ScriptedPathChooser chooser;
    // The chooser hands out pushed paths one per call; with none left it acts like a cancelled
    // file dialog.
    chooser.push(path);
    OverviewSelection s(Overview412Table(), nullptr);
    s.m_TC = tc::kSlow;
    s.SetFlag("m_A_Leq", 1);
    ASSERT_TRUE(s.OnSaveToDisk(&chooser));

    CVexSetup setup;
    ASSERT_TRUE(setup.Load(path, false));
    // This is the order of the keys in the file, which need not be the order of the functions in
    // the result. The loops below spell out 1 + 2 * 13 + 2 * 8 = 43 keys.
    std::string rows = "Leq,Leq_Impulse,Max_Fast,Max_Impulse,Max_Slow,Min_Fast,Min_Impulse,Min_Slow,Peak,"
                       "Sel_Impulse,Sel,TMax5_Fast,TMax5_Impulse";
    std::string expected = "m_TC";
    for (const char *prefix : {"m_A_", "m_C_"}) {
        for (const std::string &row : split(rows))
            expected += "," + std::string(prefix) + row;
    }
    for (const char *net : {"A", "C"}) {
        // The slots sort as text, not as numbers, so 10 comes before 5.
        for (const char *slot : {"01", "1", "10", "5", "50", "90", "95", "99"})
            expected += std::string(",m_L") + slot + "_" + net;
    }
    EXPECT_EQ(setup.GetSectionKeys("Overview412", false), expected);
    // Passing true leaves out the unticked boxes.
    EXPECT_EQ(setup.GetSectionKeys("Overview412", true), "m_TC,m_A_Leq");
    const std::string file = vexhaul::test::TempTree::read(path);
    // m_TC is written as a number and the boxes as true or false, with CRLF line ends.
    EXPECT_NE(file.find("m_TC = 1\r\nm_A_Leq = true\r\nm_A_Leq_Impulse = false\r\n"), std::string::npos);

    std::vector<std::string> keys423;
    {
        ScriptedPathChooser c423;
        c423.push(tree.path("o423.vis"));
        OverviewSelection s423(Overview423Table(), nullptr);
        ASSERT_TRUE(s423.OnSaveToDisk(&c423));
        CVexSetup read;
        ASSERT_TRUE(read.Load(tree.path("o423.vis"), false));
        keys423 = split(read.GetSectionKeys("Overview423", false));
    }
    ASSERT_EQ(keys423.size(), 85u);
    // m_TC and the 13 rows each of A and C fill positions 0 to 26. Four blocks of eight
    // percentiles start at 27, 35, 43 and 51, then the FRQ rows start at 59 and the F rows at 59 +
    // 13 = 72.
    EXPECT_EQ(keys423[27], "m_L1_A");
    EXPECT_EQ(keys423[35], "m_L1_FRQ");
    EXPECT_EQ(keys423[43], "m_L1_F");
    EXPECT_EQ(keys423[51], "m_L1_C");
    EXPECT_EQ(keys423[59], "m_FRQ_Leq");
    EXPECT_EQ(keys423[72], "m_F_Leq");
    EXPECT_EQ(keys423[84], "m_F_TMax5_Impulse");

    ScriptedPathChooser c415;
    c415.push(tree.path("o415.vis"));
    OverviewSelection s415(Overview415Table(), nullptr);
    // The two Delta Leq keys stand before m_TC in the file and are written as 0 or 1, not as true
    // or false.
    s415.SetFlag("m_C_DeltaLeq", 1);
    ASSERT_TRUE(s415.OnSaveToDisk(&c415));
    EXPECT_NE(
        vexhaul::test::TempTree::read(tree.path("o415.vis"))
            .find("[Overview415]\r\nm_A_DeltaLeq = 0\r\nm_C_DeltaLeq = 1\r\nm_TC = 0\r\nm_A_Leq = false\r\n"),
        std::string::npos);
}

class SetupRoundTrip : public OverviewFixture, public testing::WithParamInterface<int> {};

TEST_P(SetupRoundTrip, LoadFromDiskRestoresEveryBoxAndTheTimeConstant)
{
    const OverviewTable &t = tableOf(GetParam());
    std::string path = tree.path("round.vis");
    ScriptedPathChooser chooser;
    OverviewSelection saved(t, nullptr);
    for (size_t i = 0; i < t.flags.size(); i += 2)
        saved.SetFlag(i, 1);
    saved.m_TC = tc::kImpulse;
    chooser.push(path);
    ASSERT_TRUE(saved.OnSaveToDisk(&chooser));

    OverviewSelection loaded(t, nullptr);
    // Only even boxes were saved, so box 1 must be cleared by the load; setting the saved ones is
    // not enough.
    loaded.SetFlag(1, 1);
    loaded.m_Z_net = 1;
    loaded.UseFileFunctions = 1;
    chooser.push(path);
    ASSERT_TRUE(loaded.OnLoadFromDisk(&chooser));
    EXPECT_EQ(ticked(loaded), ticked(saved));
    EXPECT_EQ(loaded.m_TC, tc::kImpulse);
    EXPECT_EQ(loaded.m_Z_net, 1); // neither saved nor loaded
    EXPECT_EQ(loaded.UseFileFunctions, 1);

    // A file without the dialog's section clears every box and sets m_TC to 0.
    std::string other = tree.write("other.vis", "@2.0\r\n\r\n6\r\n!GENERAL\r\n[Other]\r\nm_TC = 2\r\n");
    // The m_TC of 2 in that file sits under another section and must not be picked up.
    chooser.push(other);
    ASSERT_TRUE(loaded.OnLoadFromDisk(&chooser));
    EXPECT_TRUE(ticked(loaded).empty());
    EXPECT_EQ(loaded.m_TC, 0);
    // A missing section counts as a successful load and shows no message.
    EXPECT_TRUE(prompter->shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, SetupRoundTrip, testing::Values(412, 423, 415));

TEST_F(OverviewFixture, FailedSetupFilesLeaveTheFlagsAndShowAMessage)
{
    OverviewSelection s(Overview412Table(), nullptr);
    // A known state that differs from the defaults, so that a failed load which cleared or reset
    // anything would be noticed.
    s.SetFlag("m_C_Peak", 1);
    s.m_TC = tc::kSlow;
    ScriptedPathChooser chooser;

    // Cancelled dialogs: nothing changes, no message.
    EXPECT_EQ(s.OnLoadFromDisk(&chooser).status, SetupFileStatus::NoPath);
    EXPECT_EQ(s.OnSaveToDisk(&chooser).status, SetupFileStatus::NoPath);
    EXPECT_TRUE(prompter->shown().empty());

    // A folder with the name of a setup file can be neither read nor written as one, so the same
    // path provokes both failures.
    std::string folder = tree.mkdir("folder.vis");
    chooser.push(folder);
    SetupFileResult read = s.OnLoadFromDisk(&chooser);
    // A folder is no regular file: it is refused when it is opened.
    EXPECT_EQ(read.status, SetupFileStatus::OpenFailed);
    EXPECT_EQ(ticked(s), std::vector<std::string>{"m_C_Peak"});
    EXPECT_EQ(s.m_TC, tc::kSlow);
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].text, read.message);
    EXPECT_EQ(prompter->shown()[0].icon, ui::Icon::Error);
    // The message also goes to m_LastResult, the same text that the prompter showed and the result
    // carries.
    EXPECT_EQ(App().m_LastResult, read.message);

    chooser.push(folder);
    SetupFileResult write = s.OnSaveToDisk(&chooser);
    EXPECT_EQ(write.status, SetupFileStatus::WriteFailed);
    ASSERT_EQ(prompter->shown().size(), 2u);
    EXPECT_EQ(prompter->shown()[1].text, write.message);
}

TEST_F(OverviewFixture, HugeNumbersInASetupFileSaturate)
{
    // The text starts directly with the section, without the header lines that the round-trip test
    // uses, and still loads.
    std::string path = tree.write("huge.vis", "[Overview415]\r\nm_TC = 1e30\r\nm_A_DeltaLeq = -1e30\r\n"
                                              "m_C_DeltaLeq = 0x10\r\nm_A_Leq = 1e30\r\n");
    ScriptedPathChooser chooser;
    chooser.push(path);
    OverviewSelection s(Overview415Table(), nullptr);
    ASSERT_TRUE(s.OnLoadFromDisk(&chooser));
    // Numbers beyond the range of int stop at its limits instead of wrapping.
    EXPECT_EQ(s.m_TC, INT_MAX);
    EXPECT_EQ(s.Flag("m_A_DeltaLeq"), INT_MIN);
    // Hexadecimal is not understood: reading stops at the x, which leaves 0.
    EXPECT_EQ(s.Flag("m_C_DeltaLeq"), 0);
    // An ordinary box is read as true or false, so 1e30 gives 1, while the Delta Leq flags above
    // keep their number.
    EXPECT_EQ(s.Flag("m_A_Leq"), 1);
    // m_TC is now INT_MAX, which is no valid time constant, so a percentile box yields no
    // functions.
    std::vector<CFunction> percentiles = s.FunctionsOf(Overview415Table().FlagIndex("m_L1_A"));
    EXPECT_TRUE(percentiles.empty());
}

} // namespace
