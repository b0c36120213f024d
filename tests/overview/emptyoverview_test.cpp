// An overview that makes nothing says why, whatever the family: the result is empty and the last
// result text is a message, never "OK" with nothing written.

#include "bafixtures.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "overview/overviewdriver.h"
#include "overviewfiles.h"
#include "powerfixtures.h"

#include <gtest/gtest.h>

#include <functional>

using common::App;

namespace of = overviewfiles;
namespace vt = vexhaul::test;

namespace {

using namespace overviewfiles::functions;

constexpr const char *kNoData = "The overview was not saved: the selected files hold no data for it.";

of::LevelSpec Level(int type, int mode, bool withFunctions)
{
    of::LevelSpec spec;
    spec.type = type;
    spec.mode = mode;
    spec.trigger = of::Time(2024, 3, 5, 10, 0, 0);
    if (withFunctions)
        spec.broadband = {{kLAeq, 70.0f}};
    return spec;
}

/// One overview family: two files of it that make a workbook, and (where the family has such
/// files) two whose data give it nothing to show.
struct FamilyCase {
    const char *name;
    std::function<void(const std::string &path)> write;
    std::function<void(const std::string &path)> writeEmpty; // empty: the family has no such file
};

const std::vector<FamilyCase> &Families()
{
    static const std::vector<FamilyCase> cases = {
        {"vex412_level", [](const std::string &p) { of::WriteVex412LevelFile(p, "050324100000", 70.0); }, {}},
        {"vex415_level", [](const std::string &p) { of::WriteLevelFile(p, Level(7, 1, true)); },
         [](const std::string &p) { of::WriteLevelFile(p, Level(7, 1, false)); }},
        {"vex575_level", [](const std::string &p) { of::WriteLevelFile(p, Level(12, 1, true)); },
         [](const std::string &p) { of::WriteLevelFile(p, Level(12, 1, false)); }},
        {"vex423_level", [](const std::string &p) { of::WriteLevelFile(p, Level(3, 1, true)); },
         [](const std::string &p) { of::WriteLevelFile(p, Level(3, 1, false)); }},
        {"reverberation", [](const std::string &p) { vt::WriteReverberationMeasurement(p); },
         [](const std::string &p) { of::WriteLevelFile(p, Level(7, 5, true)); }},
        // The first file's measurement type is one word, not the method and the excitation.
        {"building_acoustics", [](const std::string &p) { vt::WriteBAMeasurement(p, "Survey,Airborne"); },
         [](const std::string &p) { vt::WriteBAMeasurement(p, "Survey"); }},
        {"building_acoustics_unnamed_type",
         [](const std::string &p) { vt::WriteBAMeasurement(p, "Survey,Impact"); },
         [](const std::string &p) { vt::WriteBAMeasurement(p, ""); }},
        {"stipa", [](const std::string &p) { vt::WriteSTIPAMeasurement(p, true); }, {}},
        {"fft", [](const std::string &p) { vt::WriteFFTMeasurement(p, 8); }, {}},
    };
    return cases;
}

struct Outcome {
    std::string result;
    std::vector<std::string> messages;
};

/// The overview of set/a.vbf and set/b.vbf, written into @p output.
Outcome RunOverview(of::OverviewBench &bench, const std::string &output, bool toExcel)
{
    const std::string names =
        EscapeListText(bench.tree.path("set/a.vbf")) + "," + EscapeListText(bench.tree.path("set/b.vbf"));
    App().m_LastResult = "OK";
    Outcome outcome;
    outcome.result = overview::OverviewDriver().Overview(output, names, "", toExcel, false);
    outcome.messages = bench.Messages();
    return outcome;
}

} // namespace

TEST(EmptyOverviews, EveryFamilyThatMakesNothingSaysWhy)
{
    for (const FamilyCase &c : Families()) {
        SCOPED_TRACE(c.name);
        {
            // The files make a workbook: the other side of the cases below.
            of::OverviewBench bench;
            bench.tree.mkdir("set");
            c.write(bench.tree.path("set/a.vbf"));
            c.write(bench.tree.path("set/b.vbf"));
            const Outcome made = RunOverview(bench, bench.tree.root(), false);
            EXPECT_NE(made.result, "");
            EXPECT_EQ(made.messages, std::vector<std::string>{});
            EXPECT_EQ(App().m_LastResult, "OK");
        }
        if (c.writeEmpty) {
            // Files of the family that hold nothing for its overview.
            of::OverviewBench bench;
            bench.tree.mkdir("set");
            c.writeEmpty(bench.tree.path("set/a.vbf"));
            c.writeEmpty(bench.tree.path("set/b.vbf"));
            for (const bool toExcel : {false, true}) {
                SCOPED_TRACE(toExcel ? "excel" : "text");
                const Outcome none = RunOverview(bench, bench.tree.root(), toExcel);
                EXPECT_EQ(none.result, "");
                EXPECT_EQ(none.messages.empty() ? std::string("<no message>") : none.messages.back(),
                          kNoData);
                EXPECT_EQ(App().m_LastResult, kNoData);
                EXPECT_EQ(bench.tree.list(""), std::vector<std::string>{"set"});
            }
        }
        {
            // Good files, but the output folder is not there: nothing can be written.
            of::OverviewBench bench;
            bench.tree.mkdir("set");
            c.write(bench.tree.path("set/a.vbf"));
            c.write(bench.tree.path("set/b.vbf"));
            const Outcome none = RunOverview(bench, bench.tree.path("gone"), false);
            EXPECT_EQ(none.result, "");
            ASSERT_FALSE(none.messages.empty());
            EXPECT_EQ(App().m_LastResult, none.messages.back());
            EXPECT_NE(App().m_LastResult, "OK");
            EXPECT_EQ(bench.tree.list(""), std::vector<std::string>{"set"});
        }
    }
}
