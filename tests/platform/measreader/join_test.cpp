// Joining files of our format into one.

#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measreader.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

using measreader::MeasFile;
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
    EXPECT_EQ(objs[0].m_Count, 3);
    EXPECT_EQ(globalLAeq(joined, 0), 80);
    EXPECT_EQ(globalLAeq(joined, 1), 60);
    EXPECT_EQ(globalLAeq(joined, 2), 70);
    ASSERT_EQ(joined.SetChannel(2), 0);
    int periods = 0;
    ASSERT_EQ(joined.SetA_Obj(6, 0, true), 0);
    joined.GetMeas_nPrds(periods);
    EXPECT_EQ(periods, 2);
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"a.vbf", "b.vbf", "c.vbf", "j.vbf"}));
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
