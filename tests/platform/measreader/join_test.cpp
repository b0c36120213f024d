// Joining files of our format into one.

#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measreader.h"
#include "support/filesizelimit.h"
#include "support/temptree.h"

#include <cerrno>

#include <gtest/gtest.h>

using measreader::FunctionData;
using measreader::MeasFile;
using measreader::ReportObject;
using vexhaul::test::ScopedFileSizeLimit;
using vexhaul::test::TempTree;

namespace {

// The level doubles as the file's name, 80 giving "N80", so a test can tell from either which
// source a joined file took its data from. The second channel holds a two-period object of type 6
// that the plain variant lacks.
MeasFile oneGlobal(int type, float laeq, bool secondChannel = false)
{
    MeasFile f;
    f.info.instrumentType = type;
    f.info.names = {"N" + std::to_string(int(laeq)), "", ""};
    f.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {laeq});
    if (secondChannel)
        f.addChannel(2).addObject(6, 2).broadband(CFunction(5, 0, 2), {1, 2});
    return f;
}

// Selects the object first, then the function, then loads period 0 into a buffer of four bytes,
// one float. It sets no channel, so it reads from the one the reader currently has selected.
float globalLAeq(FileInterface_T &r, int index)
{
    float v = 0;
    EXPECT_EQ(r.SetA_Obj(0, index, true), 0);
    r.SetFunction(CFunction(5, 0, 2));
    EXPECT_EQ(r.LoadData(0, 1, &v, 4, nullptr, false), 0);
    return v;
}

TEST(MeasJoinTest, JoinsObjectsPerChannelInSelectionOrder)
{
    TempTree tree;
    oneGlobal(12, 60).write(tree.path("a.vbf"));
    oneGlobal(12, 70, true).write(tree.path("b.vbf"));
    oneGlobal(12, 80).write(tree.path("c.vbf"));
    // The order c, a, b differs from the order of both names and levels, so sorted sources would
    // show up as 60, 70, 80 below instead of 80, 60, 70.
    ASSERT_EQ(MeasJoin({tree.path("c.vbf"), tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("j.vbf")), 0);

    FileInterface_T joined(tree.path("j.vbf"), nullptr, false);
    std::string names[3];
    joined.GetMeasName(names);
    EXPECT_EQ(names[0], "N80"); // the first source's file information
    FIP_A_OBJ_T objs[21];
    ASSERT_EQ(joined.GetMeasA_Objs(objs, sizeof objs), 0);
    // The global reports are one report whose periods are the sources' in selection order.
    EXPECT_EQ(objs[0].m_Type, 0);
    EXPECT_EQ(objs[0].m_Count, 1);
    ASSERT_EQ(joined.SetA_Obj(0, 0, true), 0);
    int periods = 0;
    joined.GetMeas_nPrds(periods);
    ASSERT_EQ(periods, 3);
    joined.SetFunction(CFunction(5, 0, 2));
    float values[3] = {};
    ASSERT_EQ(joined.LoadData(0, 3, values, sizeof values, nullptr, false), 0);
    EXPECT_EQ(std::vector<float>(values, values + 3), (std::vector<float>{80, 60, 70}));
    // Only b.vbf has channel 2, so its object must come through unmerged with its own two periods.
    // The object is selected anew after the change of channel.
    ASSERT_EQ(joined.SetChannel(2), 0);
    ASSERT_EQ(joined.SetA_Obj(6, 0, true), 0);
    joined.GetMeas_nPrds(periods);
    EXPECT_EQ(periods, 2);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"a.vbf", "b.vbf", "c.vbf", "j.vbf"}));
}

// Two profiles of one minute periods, one period before each trigger: the joined profile holds
// every period with its own time, the markers on their periods and the status words of each part.
TEST(MeasJoinTest, JoinedProfileKeepsTimesMarkersAndStatus)
{
    TempTree tree;
    // Three one minute periods with the trigger on the hour, so the first period starts a minute
    // earlier, at 7:59 for hour 8. The duration of two minutes covers the two periods from the
    // trigger on.
    const auto profile = [](int hour, float base, bool withStatus) {
        MeasFile f;
        f.info.instrumentType = 10;
        ReportObject &o = f.addChannel(1).addObject(6, 3, 1);
        o.info.periodLength.minutes = 1;
        o.info.triggerTime = {2026, 6, 1, int16_t(hour), 0, 0, 0};
        o.info.duration.minutes = 2;
        o.marker(5, 0, 1, "Overload");
        FunctionData &laeq = o.broadband(CFunction(5, 2, 2), {base, base + 1, base + 2});
        if (withStatus)
            laeq.withStatus({1, 0, 4});
        return f;
    };
    profile(8, 50, false).write(tree.path("a.vbf"));
    profile(9, 60, true).write(tree.path("b.vbf"));
    ASSERT_EQ(MeasJoin({tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("j.vbf")), 0);

    const MeasFile joined = measreader::readFile(tree.path("j.vbf"));
    ASSERT_EQ(joined.channels.size(), 1u);
    ASSERT_EQ(joined.channels[0].objects.size(), 1u);
    const ReportObject &o = joined.channels[0].objects[0];
    EXPECT_EQ(o.info.periods, 6);
    // Only the first part's lead-in counts as before the trigger; the second part's becomes an
    // ordinary period in the middle of the report.
    EXPECT_EQ(o.info.periodsBeforeTrigger, 1);
    EXPECT_EQ(o.info.duration.minutes, 4);
    std::vector<std::string> times;
    FileInterface_T reader(tree.path("j.vbf"), nullptr, false);
    ASSERT_EQ(reader.SetA_Obj(6, 0, true), 0);
    // Prd2AbsTime counts from the first stored period, not from the trigger. Period 3 must read
    // 8:59: counting on from the first trigger by the period length would give 8:2 and lose the
    // gap between the measurements.
    for (int p = 0; p < 6; ++p) {
        vex_time_t t;
        ASSERT_EQ(reader.Prd2AbsTime(t, p), 0);
        times.push_back(std::to_string(t.hour) + ":" + std::to_string(t.minute));
    }
    EXPECT_EQ(times, (std::vector<std::string>{"7:59", "8:0", "8:1", "8:59", "9:0", "9:1"}));
    ASSERT_EQ(o.info.markers.size(), 2u);
    EXPECT_EQ(o.info.markers[0].m_FirstPrd, 0);
    // Marker periods count from the trigger. The second part's trigger period is stored at index 3
    // + 1 = 4, and less the one period before the joined trigger that is 3.
    EXPECT_EQ(o.info.markers[1].m_FirstPrd, 3); // the second part's trigger period
    EXPECT_EQ(o.info.markers[1].m_LastPrd, 4);
    ASSERT_EQ(o.functions.size(), 1u);
    EXPECT_EQ(o.functions[0].values, (std::vector<float>{50, 51, 52, 60, 61, 62}));
    // The first part has no status words, so its three periods are filled with zeros; otherwise
    // the second part's words would sit on the wrong periods.
    EXPECT_EQ(o.functions[0].status, (std::vector<uint32_t>{0, 0, 0, 1, 0, 4}));
}

// Reports that measured other functions cannot be one report: they stay reports of their own,
// in selection order, and the reader still opens every one.
TEST(MeasJoinTest, PartsOfOtherFunctionsStayObjectsOfTheirOwn)
{
    TempTree tree;
    oneGlobal(12, 60).write(tree.path("a.vbf"));
    MeasFile other;
    other.info.instrumentType = 12;
    other.addChannel(1).addObject(0).broadband(CFunction(7, 0, 7), {99});
    other.write(tree.path("b.vbf"));
    ASSERT_EQ(MeasJoin({tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("j.vbf")), 0);
    FileInterface_T joined(tree.path("j.vbf"), nullptr, false);
    FIP_A_OBJ_T objs[21];
    ASSERT_EQ(joined.GetMeasA_Objs(objs, sizeof objs), 0);
    // Two objects instead of one with two periods: the join succeeds and keeps both, while
    // MeasJoinWhole refuses such a pair.
    EXPECT_EQ(objs[0].m_Count, 2);
    EXPECT_EQ(globalLAeq(joined, 0), 60);
}

// A target that cannot be written whole says why, and nothing is left of it.
TEST(MeasJoinTest, AWriteThatFailsGivesItsReason)
{
    TempTree tree;
    MeasFile big;
    big.info.instrumentType = 12;
    // 20000 floats take 80000 bytes, so one source alone is above the limit of 65536 set below.
    // That is why both sources are written before the limit is in force.
    big.addChannel(1).addObject(6, 20000).broadband(CFunction(5, 2, 2), std::vector<float>(20000, 55.0f));
    big.write(tree.path("a.vbf"));
    big.write(tree.path("b.vbf"));
    // Starts at a value that is no errno, so that a join which reported nothing could not pass for
    // one that did.
    int error = -1;
    int result = 0;
    {
        // The block ends the limit before the results are checked, so it is in force for the join
        // alone.
        ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.isSet());
        result = MeasJoin({tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("j.vbf"), &error);
    }
    EXPECT_EQ(result, kMeasWriteError);
    // EFBIG is the errno of a write past the file size limit; the caller gets the system's own
    // reason besides the general result.
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"a.vbf", "b.vbf"}));
}

TEST(MeasJoinTest, RefusalsLeaveTheTargetAlone)
{
    TempTree tree;
    oneGlobal(7, 60).write(tree.path("415.vbf"));
    oneGlobal(10, 60).write(tree.path("562.vbf"));
    oneGlobal(3, 60).write(tree.path("423.vbf"));
    tree.write("text.vbf", "not a measurement");
    // The target exists beforehand, so the loop can show that a refused join neither truncates nor
    // replaces it.
    tree.write("target.vbf", "old content");
    struct Case {
        const char *name;
        std::vector<std::string> sources;
    } cases[] = {
        {"mixed types", {"415.vbf", "562.vbf"}},
        {"type without joining", {"423.vbf"}},
        {"missing source", {"415.vbf", "gone.vbf"}},
        {"not our format", {"415.vbf", "text.vbf"}},
        {"no sources", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> paths;
        for (const auto &s : c.sources)
            paths.push_back(tree.path(s));
        // Any nonzero code will do here; what matters is that the old content is still there after
        // each refusal.
        EXPECT_NE(MeasJoin(paths, tree.path("target.vbf")), 0) << c.name;
        EXPECT_EQ(TempTree::read(tree.path("target.vbf")), "old content") << c.name;
    }
    // The five are the three measurements, the text file and the target.
    EXPECT_EQ(tree.list().size(), 5u); // no temporary file left behind
    EXPECT_NE(MeasJoin({tree.path("415.vbf")}, tree.path("no/such/folder/j.vbf")), 0);
}

} // namespace

namespace {

/// A profile of @p periods periods of @p seconds each from @p hour o'clock.
MeasFile profileOf(int hour, int periods, int16_t seconds)
{
    MeasFile f;
    f.info.instrumentType = 10;
    ReportObject &o = f.addChannel(1).addObject(6, periods, 0);
    // The length is given as seconds even for 60, without a carry into minutes; lengthsInSeconds
    // adds both fields, so either form compares equal.
    o.info.periodLength.seconds = seconds;
    o.info.triggerTime = {2026, 6, 1, int16_t(hour), 0, 0, 0};
    o.broadband(CFunction(5, 2, 2), std::vector<float>(size_t(periods), 50));
    return f;
}

// Asks for the length of each period by its index, counted from 0, which also works where the
// lengths differ. Hours are not added, so it suits lengths below one hour only.
std::vector<int> lengthsInSeconds(const std::string &path)
{
    FileInterface_T reader(path, nullptr, false);
    EXPECT_EQ(reader.SetA_Obj(6, 0, true), 0);
    int periods = 0;
    reader.GetMeas_nPrds(periods);
    std::vector<int> seconds;
    for (int p = 0; p < periods; ++p) {
        dur_t d;
        EXPECT_EQ(reader.GetMeasPrdLength(d, p), 0);
        seconds.push_back(d.minutes * 60 + d.seconds);
    }
    return seconds;
}

} // namespace

// Parts of other period lengths: every period keeps its own, also when the joined file is joined
// again, and the lengths read as runs.
TEST(MeasJoinTest, EveryPeriodKeepsItsOwnLengthThroughJoinsOfJoins)
{
    TempTree tree;
    profileOf(8, 2, 60).write(tree.path("a.vbf"));
    profileOf(9, 3, 10).write(tree.path("b.vbf"));
    profileOf(10, 1, 60).write(tree.path("c.vbf"));
    ASSERT_EQ(MeasJoin({tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("ab.vbf")), 0);
    EXPECT_EQ(lengthsInSeconds(tree.path("ab.vbf")), (std::vector<int>{60, 60, 10, 10, 10}));
    // The first source is itself a join with mixed lengths, so its five periods must bring their
    // own lengths along instead of one length for the whole part.
    ASSERT_EQ(MeasJoin({tree.path("ab.vbf"), tree.path("c.vbf")}, tree.path("abc.vbf")), 0);
    EXPECT_EQ(lengthsInSeconds(tree.path("abc.vbf")), (std::vector<int>{60, 60, 10, 10, 10, 60}));

    FileInterface_T reader(tree.path("abc.vbf"), nullptr, false);
    ASSERT_EQ(reader.SetA_Obj(6, 0, true), 0);
    // Without a period index the call asks for the one length of the report. For mixed lengths it
    // still succeeds but gives zero, so a caller must turn to the runs or to the single periods.
    dur_t stated;
    ASSERT_EQ(reader.GetMeasPrdLength(stated), 0);
    EXPECT_EQ(stated.minutes + stated.seconds, 0);
    std::vector<PeriodLengthRun> runs;
    ASSERT_EQ(reader.GetMeasPrdLengthRuns(runs), 0);
    // Neighbouring periods of equal length form one run: 60 s from period 0 twice, 10 s from
    // period 2 three times, 60 s from period 5 once. The two runs of 60 s stay apart because the
    // shorter periods lie between them.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].first, 2);
    EXPECT_EQ(runs[1].count, 3);
    EXPECT_EQ(runs[1].length.seconds, 10);
    // measdump and the builder read the lengths back.
    EXPECT_EQ(measreader::readFile(tree.path("abc.vbf")).channels[0].objects[0].info.periodLengths.size(), 6u);

    // Parts of one length keep the plain period length and store none.
    ASSERT_EQ(MeasJoin({tree.path("a.vbf"), tree.path("c.vbf")}, tree.path("ac.vbf")), 0);
    // Two periods from a.vbf and one from c.vbf, all of 60 s, need no list, yet asking for each
    // period still gives 60.
    EXPECT_TRUE(measreader::readFile(tree.path("ac.vbf")).channels[0].objects[0].info.periodLengths.empty());
    EXPECT_EQ(lengthsInSeconds(tree.path("ac.vbf")), (std::vector<int>{60, 60, 60}));
}

// Global reports of one period each: a joined file joined again keeps every period's duration.
TEST(MeasJoinTest, AJoinedGlobalReportJoinsAgainWithItsDurations)
{
    TempTree tree;
    for (const char *name : {"a.vbf", "b.vbf", "c.vbf"}) {
        MeasFile f = oneGlobal(12, 60);
        // No period length is set, only the duration, so the hour that each period reports below
        // has to come from it.
        f.channels[0].objects[0].info.duration.hours = 1;
        f.write(tree.path(name));
    }
    ASSERT_EQ(MeasJoin({tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("ab.vbf")), 0);
    // By now ab.vbf is a report of two periods. Each must go on as one hour, not as the two hours
    // that both last together.
    ASSERT_EQ(MeasJoin({tree.path("ab.vbf"), tree.path("c.vbf")}, tree.path("abc.vbf")), 0);
    FileInterface_T reader(tree.path("abc.vbf"), nullptr, false);
    ASSERT_EQ(reader.SetA_Obj(0, 0, true), 0);
    for (int p = 0; p < 3; ++p) {
        dur_t d;
        ASSERT_EQ(reader.GetMeasPrdLength(d, p), 0);
        EXPECT_EQ(d.hours, 1) << p;
    }
}

// A join that must convert whole refuses parts that cannot be one report, naming both sources,
// and writes nothing; a check without a target says the same.
TEST(MeasJoinTest, AWholeJoinRefusesPartsThatCannotBeOneReport)
{
    TempTree tree;
    oneGlobal(12, 60).write(tree.path("a.vbf"));
    MeasFile other;
    other.info.instrumentType = 12;
    other.addChannel(1).addObject(0).broadband(CFunction(7, 0, 7), {99});
    other.write(tree.path("b.vbf"));
    std::string refusal;
    // An empty target asks for the check alone: the result and the refusal text are those of a
    // real join, but no file is written.
    EXPECT_EQ(MeasJoinWhole({tree.path("a.vbf"), tree.path("b.vbf")}, "", nullptr, &refusal), kMeasNotJoinable);
    EXPECT_EQ(refusal, "channel 1: the GLOBAL report of " + tree.path("b.vbf") +
                           " measured other functions or settings than that of " + tree.path("a.vbf"));
    // Emptied so that the text found after the next call can only come from that call.
    refusal.clear();
    EXPECT_EQ(MeasJoinWhole({tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("j.vbf"), nullptr, &refusal),
              kMeasNotJoinable);
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"a.vbf", "b.vbf"}));

    oneGlobal(12, 70).write(tree.path("c.vbf"));
    // The same functions in both files, so the check passes; the following call with a target then
    // does the join.
    EXPECT_EQ(MeasJoinWhole({tree.path("a.vbf"), tree.path("c.vbf")}, "", nullptr, &refusal), 0);
    EXPECT_EQ(MeasJoinWhole({tree.path("a.vbf"), tree.path("c.vbf")}, tree.path("j.vbf"), nullptr, &refusal), 0);
    FileInterface_T joined(tree.path("j.vbf"), nullptr, false);
    // Period 0 of the joined report is that of a.vbf, the first source.
    EXPECT_EQ(globalLAeq(joined, 0), 60);
}
