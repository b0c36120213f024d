// Deleting items on the simulated instrument: every delete the instrument did not confirm is
// named in the refusal, whatever form the failure took.

#include "instrument/instrumentdelete.h"
#include "instrument/vexinstrument.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace instrument;

namespace fs = std::filesystem;
using vexsrvtest::WorldScope;

namespace {

// Runs one delete per row against a freshly written file, then checks two things that must agree:
// whether the file is still on the instrument, and whether the returned text is empty or a refusal
// naming the item.
TEST(InstrumentDelete, EveryDeleteNotConfirmedIsNamed)
{
    WorldScope world;
    vexhaul::test::ScopedPrompter prompter;
    instrumenttest::WriteTestInstrument(world, "meter", "vex412", "VEX412");
    CVexInstrument instrument(WorldScope::connection("meter"));
    const std::string file = world.tree().path("world/meter/Internal/MEAS/x.vbf");

    // The separate flag for an empty reply is needed because an empty answer string alone scripts
    // no reply: the "done" row passes one and its delete goes through.
    const auto plan = [](int failCount, const char *answer, bool empty) {
        vexsrv::FaultPlan faults;
        faults.command = "deletefile";
        faults.failCount = failCount;
        faults.answer = answer;
        faults.answerEmpty = empty;
        return faults;
    };
    struct Case {
        const char *label;
        vexsrv::FaultPlan plan;
        bool deleted;
    } cases[] = {
        {"every attempt fails", plan(10, "", false), false},
        {"an empty reply", plan(0, "", true), false},
        {"ERROR", plan(0, "ERROR", false), false},
        {"CANCELED", plan(0, "CANCELED", false), false},
        {"done", plan(0, "", false), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Written anew for each row, so that a file found missing afterwards was deleted by this
        // row's request.
        world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
        vexsrv::SetFaults("meter", c.plan);
        const std::string refused = DeleteInstrumentItems(instrument, {"{Internal,MEAS,x.vbf}"});
        vexsrv::ClearFaults();
        EXPECT_EQ(fs::exists(file), !c.deleted);
        if (c.deleted) {
            EXPECT_EQ(refused, "");
        } else {
            // Searching from position 0 makes this a prefix test. The braced list sent as the item
            // comes back as a path with slashes.
            EXPECT_EQ(refused.rfind("The instrument did not delete:\nInternal/MEAS/x.vbf: ", 0), 0u)
                << refused;
            // Something must follow the colon, so even an empty reply yields a reason; its wording
            // is left open.
            EXPECT_GT(refused.size(),
                      std::string("The instrument did not delete:\nInternal/MEAS/x.vbf: ").size());
        }
    }
}

} // namespace
