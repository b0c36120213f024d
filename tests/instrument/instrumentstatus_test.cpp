// The instrument status record against the simulated world: the demo instruments, and replies
// that are short, empty or errors.

#include "instrument/instrumentkind.h"
#include "instrument/instrumentstatus.h"
#include "instrument/vexinstrument.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace instrument;

using instrumenttest::WriteTestInstrument;
using vexsrvtest::WorldScope;

namespace {

/// A connected instrument whose stored connection is the server's own, as the connect flow
/// leaves it.
std::unique_ptr<CVexInstrument> ConnectedInstrument(const std::string &connection)
{
    auto instrument = std::make_unique<CVexInstrument>(connection);
    // Storing the reply is what separates this helper from a bare CVexInstrument, whose stored
    // connection is still empty; the memory text of a vex575 depends on it.
    instrument->SetConnection(instrument->Command("getconnection"));
    return instrument;
}

TEST(InstrumentStatusRecord, MemoryFigures)
{
    // The figure is the number in millions with two decimals, braces or not: 3456789 gives 3.46.
    // Replies without a number give "N/A", but an unclosed brace before digits gives "0.00".
    const std::pair<const char *, const char *> cases[] = {
        {"{3456789}", "3.46"}, {"2000000", "2.00"}, {"{}", "N/A"},
        {"", "N/A"},           {"ERROR", "N/A"},    {"{12", "0.00"},
    };
    for (const auto &[reply, figure] : cases)
        EXPECT_EQ(MemoryFigure(reply), figure) << reply;
}

// The instruments are read through ConnectedInstrument, so the model is known when memory is
// asked: only the vex575 row carries a second figure, for the card.
TEST(InstrumentStatusRecord, DemoInstruments)
{
    WorldScope world;
    const struct {
        const char *id;
        const char *voltage;
        int status;
        const char *memory;
        size_t reports;
    } cases[] = {
        {"vex412-meter", "9.1 V", runningstatus::Running, "Internal: 0.52", 3},
        {"vex575-file", "12.4 V", runningstatus::Ready, "Internal: 2.10 sd card:1073.74", 3},
        {"vex407-meter", "6.0 V", runningstatus::Ready, "Internal: 0.07", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        auto instrument = ConnectedInstrument(WorldScope::connection(c.id));
        InstrumentStatus status;
        GetInstrumentStatus(instrument.get(), status);
        EXPECT_EQ(status.m_ExternalVoltage, c.voltage);
        EXPECT_EQ(status.m_RunningStatus, c.status);
        EXPECT_EQ(status.m_FreeMemory, c.memory);
        EXPECT_EQ(static_cast<size_t>(status.m_Reports.GetCount()), c.reports);
        const std::vector<std::string> lines = StatusReportLines(status);
        // Every report line is followed by its items, indented by ten blanks.
        ASSERT_FALSE(lines.empty());
        // The first line must be a report's own and the second an item of it; searching from
        // position 0 tests the prefix.
        EXPECT_NE(lines[0][0], ' ');
        EXPECT_EQ(lines[1].rfind(std::string(10, ' '), 0), 0u) << lines[1];
    }
}

TEST(InstrumentStatusRecord, ShortAndErrorReplies)
{
    WorldScope world;
    // The member pointer lets one loop check different fields. An error reply is shown as it came
    // for the voltage, while memory keeps its label and turns any reply without a number into
    // "N/A".
    const struct {
        const char *what;
        const char *command;
        const char *answer;
        std::string InstrumentStatus::*field;
        const char *shown;
    } cases[] = {
        {"empty voltage", "getexternalvoltage", "", &InstrumentStatus::m_ExternalVoltage, "N/A"},
        {"error voltage", "getexternalvoltage", "ERROR", &InstrumentStatus::m_ExternalVoltage, "ERROR"},
        {"empty braces", "getmemavail", "{}", &InstrumentStatus::m_FreeMemory, "Internal: N/A"},
        {"no number", "getmemavail", "CANCELED", &InstrumentStatus::m_FreeMemory, "Internal: N/A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vexsrv::FaultPlan plan;
        plan.command = c.command;
        plan.answer = c.answer;
        // An empty answer has to be flagged, or the plan would not count as scripting a reply;
        // here only the first row sets it.
        plan.answerEmpty = plan.answer.empty();
        vexsrv::SetFaults("vex412-meter", plan);
        InstrumentStatus status;
        // The temporary instrument lives until the end of this statement, so the raw pointer stays
        // valid for the whole call. The plan names another command, so the "getconnection" request
        // made while connecting is not the scripted one.
        GetInstrumentStatus(ConnectedInstrument(WorldScope::connection("vex412-meter")).get(), status);
        EXPECT_EQ(status.*c.field, c.shown);
    }

    // A report list that failed names no reports; report data shorter than eight elements
    // gives the report without items.
    const auto linesWith = [](const char *command, const char *answer) {
        // Each call connects a new instrument under its own plan and hands back only the number of
        // report lines.
        vexsrv::FaultPlan plan;
        plan.command = command;
        plan.answer = answer;
        vexsrv::SetFaults("vex412-meter", plan);
        InstrumentStatus status;
        GetInstrumentStatus(ConnectedInstrument(WorldScope::connection("vex412-meter")).get(), status);
        return StatusReportLines(status).size();
    };
    EXPECT_EQ(linesWith("getreportlist", "ERROR"), 0u);
    // The demo instrument has three reports, so three lines mean one line per report and no item
    // lines; "a,b,{" has only three elements.
    EXPECT_EQ(linesWith("getreportdatainfo", "a,b,{"), 3u);

    // A model text without a suffix: "Unknown", and the status is not asked.
    vexsrv::FaultPlan model;
    model.command = "getconnection";
    model.answer = "vex412";
    vexsrv::SetFaults("vex412-meter", model);
    const auto asked = [] { return vexsrvtest::CountSent("vex412-meter", "GetRunningStatus"); };
    // Counted just before the query, because the status reads above may already have sent this
    // command; only the difference matters.
    const auto before = asked();
    // Built directly instead of through ConnectedInstrument, so the scripted model text has not
    // been stored beforehand.
    auto instrument = std::make_unique<CVexInstrument>(WorldScope::connection("vex412-meter"));
    InstrumentStatus unknown;
    QueryRunningStatus(instrument.get(), unknown);
    EXPECT_EQ(unknown.m_RunningStatus, runningstatus::Unknown);
    EXPECT_EQ(asked(), before);
}

// Reads one instrument twice, first with its connection stored and then without, to show that the
// stored text alone changes the memory line.
TEST(InstrumentStatusRecord, Vex575MemoryWithoutCardAndAStoredConnectionStillEmpty)
{
    WorldScope world;
    const std::string connection =
        WriteTestInstrument(world, "flash-only", "vex575", "VEX575_FILE",
                            "Memories=flash_volume\n[Memory flash_volume]\nFree=2000000\n");
    world.tree().mkdir("world/flash-only/flash_volume");
    InstrumentStatus status;
    GetInstrumentStatus(ConnectedInstrument(connection).get(), status);
    // Free=2000000 gives 2.00. The world defines no card, and its figure is then 0.00 rather than
    // "N/A".
    EXPECT_EQ(status.m_FreeMemory, "Internal: 2.00 sd card:0.00");

    // Without the stored connection the plain request is sent, whatever the model.
    CVexInstrument fresh(connection);
    InstrumentStatus plain;
    GetInstrumentStatus(&fresh, plain);
    EXPECT_EQ(plain.m_FreeMemory, "Internal: 2.00");
}

} // namespace
