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
    EXPECT_EQ(o.info.periodsBeforeTrigger, 1);
    EXPECT_EQ(o.info.duration.minutes, 4);
    std::vector<std::string> times;
    FileInterface_T reader(tree.path("j.vbf"), nullptr, false);
    ASSERT_EQ(reader.SetA_Obj(6, 0, true), 0);
    for (int p = 0; p < 6; ++p) {
        vex_time_t t;
        ASSERT_EQ(reader.Prd2AbsTime(t, p), 0);
        times.push_back(std::to_string(t.hour) + ":" + std::to_string(t.minute));
    }
    EXPECT_EQ(times, (std::vector<std::string>{"7:59", "8:0", "8:1", "8:59", "9:0", "9:1"}));
    ASSERT_EQ(o.info.markers.size(), 2u);
    EXPECT_EQ(o.info.markers[0].m_FirstPrd, 0);
    EXPECT_EQ(o.info.markers[1].m_FirstPrd, 3); // the second part's trigger period
    EXPECT_EQ(o.info.markers[1].m_LastPrd, 4);
    ASSERT_EQ(o.functions.size(), 1u);
    EXPECT_EQ(o.functions[0].values, (std::vector<float>{50, 51, 52, 60, 61, 62}));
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
    EXPECT_EQ(objs[0].m_Count, 2);
    EXPECT_EQ(globalLAeq(joined, 0), 60);
}

// A target that cannot be written whole says why, and nothing is left of it.
TEST(MeasJoinTest, AWriteThatFailsGivesItsReason)
{
    TempTree tree;
    MeasFile big;
    big.info.instrumentType = 12;
    big.addChannel(1).addObject(6, 20000).broadband(CFunction(5, 2, 2), std::vector<float>(20000, 55.0f));
    big.write(tree.path("a.vbf"));
    big.write(tree.path("b.vbf"));
    int error = -1;
    int result = 0;
    {
        ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.isSet());
        result = MeasJoin({tree.path("a.vbf"), tree.path("b.vbf")}, tree.path("j.vbf"), &error);
    }
    EXPECT_EQ(result, kMeasWriteError);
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
        EXPECT_NE(MeasJoin(paths, tree.path("target.vbf")), 0) << c.name;
        EXPECT_EQ(TempTree::read(tree.path("target.vbf")), "old content") << c.name;
    }
    EXPECT_EQ(tree.list().size(), 5u); // no temporary file left behind
    EXPECT_NE(MeasJoin({tree.path("415.vbf")}, tree.path("no/such/folder/j.vbf")), 0);
}

} // namespace
