// The instrument listings read from "getfilelist" replies: columns, images and flags by
// attribute, skipped rows, free space and versions; and the same against the simulated server.

#include "instrument/instrumentlisting.h"
#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace instrument;

using vexsrvtest::WorldScope;

namespace {

TEST(InstrumentListing, FreeSpaceAndVersions)
{
    const std::pair<const char *, const char *> free[] = {
        {"2097152,2048,1024", "2 MB,3 KB,1024 B"},
        {"{5368709120}", "5120 MB"},
        {"0", "0 B"},
        {"", ""},
        // The largest counts, and longer numbers that saturate, round without overflowing.
        {"9223372036854774784", "8796093022208 MB"},
        {"9223372036854775807", "8796093022208 MB"},
        {"99999999999999999999999", "8796093022208 MB"},
    };
    for (const auto &[field, text] : free)
        EXPECT_EQ(FormatFreeSpace(field), text) << field;
    EXPECT_EQ(InstrumentVersion("Version: 1.23", "vex412.com1"), "1.23");
    EXPECT_EQ(InstrumentVersion("Version: 2", "vex423.com1"), "2.0");
    EXPECT_EQ(InstrumentVersion("", "vex412"), "");
}

TEST(InstrumentListing, MemoryRows)
{
    const std::string reply = "{name,type,size,free,attr},{SD,Card,100,{2097152},D},{Setup1,x,1,{0},F},"
                              "{STNDRD,x,1,{0},F},{P,Project,5,{0},DP},{log,File,7,{0},F},{m,Meas,8,{0},FM},"
                              "{other,x,9,{0},X},{mysetup,x,1,{0},D}";
    const auto rows = InstrumentRowsFromReply(reply, true, "1.0");
    ASSERT_EQ(rows.size(), 6u);
    const std::pair<int, uint32_t> kinds[] = {{14, 0x12}, {26, 0x82}, {28, 0x102}, {28, 0x22}, {23, 0}, {14, 0x12}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].image, kinds[i].first) << i;
        EXPECT_EQ(rows[i].flags, kinds[i].second) << i;
    }
    EXPECT_EQ(rows[0].columns, (std::array<std::string, 6>{"SD", "Card", "100 B", "2 MB", "D", "1.0"}));
    EXPECT_EQ(rows[0].texts[0], "SD");
    EXPECT_EQ(rows[0].texts[3], "100");
    EXPECT_EQ(rows[0].texts[4], "Card");
    EXPECT_EQ(rows[0].texts[6], "2 MB");
    EXPECT_EQ(rows[5].columns[0], "mysetup");
    // A reply that is no list of rows lists nothing.
    EXPECT_TRUE(InstrumentRowsFromReply("ERROR", true, "").empty());
}

// A memory's size is a byte count: shown with its unit like the free space; the record keeps
// the number the sort reads; a size that is no number is shown as it came.
TEST(InstrumentListing, MemorySizesAreShownWithTheirUnit)
{
    const std::string reply = "{name,type,size,free,attr},{SD,Card,31914983424,{2097152},D},"
                              "{RAM,Memory,524288,{0},D},{USB,Stick,unknown,{0},D},{X,Memory,,{0},D}";
    const auto rows = InstrumentRowsFromReply(reply, true, "1.0");
    ASSERT_EQ(rows.size(), 4u);
    const std::pair<const char *, const char *> sizes[] = {
        {"30436 MB", "31914983424"}, {"513 KB", "524288"}, {"unknown", "unknown"}, {"", ""}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].columns[2], sizes[i].first) << i;
        EXPECT_EQ(rows[i].texts[3], sizes[i].second) << i;
    }
}

TEST(InstrumentListing, FolderRowsAndChildren)
{
    const std::string reply = "{name,length,time,type,attr,size},{a\\,b.vbf,10,86400,Measurement,FM},"
                              "{ERROR,x},{r.wav,20,0,Recording,FR,25},{plain,3,0,File,F},{P1,0,0,Project,DP},"
                              "{D1,0,0,Folder,D},{setup.set,1,0,File,F}";
    const auto rows = InstrumentRowsFromReply(reply, false, "2.31");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].columns, (std::array<std::string, 6>{"a,b.vbf", "10 B", "Measurement", "1970-01-02 00:00", "FM",
                                                          "2.31"}));
    EXPECT_EQ(rows[0].texts[7], "1970-01-02 00:00");
    EXPECT_EQ(rows[0].flags, 0x22u);
    EXPECT_EQ(rows[1].columns[1], "25 B"); // a size replaces the length, in bytes
    EXPECT_EQ(rows[1].texts[3], "25");     // the record keeps the number the sort reads
    EXPECT_EQ(rows[1].flags, 0x22u);
    EXPECT_EQ(rows[2].flags, 0x102u);
    EXPECT_EQ(rows[3].image, 26);
    EXPECT_EQ(rows[3].flags, 0x82u);
    EXPECT_EQ(rows[4].flags, 0x12u);

    const auto children = InstrumentChildrenFromReply(reply);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].name, "P1");
    EXPECT_TRUE(children[0].project);
    EXPECT_FALSE(children[1].project);
    EXPECT_TRUE(InstrumentChildrenFromReply("{name,length,time,type,attr},{x,1,0,File,F}").empty());
}

TEST(InstrumentListing, AgainstTheSimulatedServer)
{
    WorldScope world;
    CVexInstrument instrument(WorldScope::connection("vex575-file"));
    const auto memories = ListInstrumentFolder(instrument, "", false);
    ASSERT_EQ(memories.size(), 2u);
    EXPECT_EQ(memories[0].columns[0], "flash_volume");
    EXPECT_EQ(memories[0].columns[5], "2.31");
    const auto project = ListInstrumentFolder(instrument, "flash_volume,Project 001", true);
    ASSERT_FALSE(project.empty());
    for (const InstrumentListRow &row : project)
        EXPECT_NE(row.flags & 0x2, 0u) << row.columns[0];
    const std::vector<std::string> log = vexsrv::CommandLog("vex575-file");
    EXPECT_NE(std::find(log.begin(), log.end(), "getfilelist {flash_volume,Project 001},refresh"), log.end());
    EXPECT_EQ(ExpandInstrumentFolder(instrument, "").size(), 2u);

    const InstrumentListRow summary = InstrumentSummaryRow(instrument, "vex575.usb", 42, 88);
    EXPECT_EQ(summary.flags, 0x42u);
    EXPECT_EQ(summary.columns[3], "42");
    EXPECT_EQ(summary.columns[5], "2.31");
    const InstrumentListRow dummy = InstrumentSummaryRow(instrument, "vex575.dummy", 7, 88);
    EXPECT_EQ(dummy.columns[2], "L(AF)Spl = N/A dB");
}

TEST(InstrumentListing, InstantLevels)
{
    WorldScope world;
    vexhaul::test::ScopedPrompter shown;
    CVexInstrument instrument(WorldScope::connection("vex575-file"));
    float level = 0;
    EXPECT_TRUE(GetInstantLevel(instrument, level));
    EXPECT_FLOAT_EQ(level, 58.6f);

    // A stored connection that holds an unpolled word after its first character is not asked;
    // the word as its very first characters does not count.
    const auto asked = [] { return vexsrvtest::CountSent("vex575-file", "GetInstantData {A_F_SPL}"); };
    const auto before = asked();
    instrument.SetConnection("vex575.lpt1,{instrument=vex575-file}");
    EXPECT_TRUE(GetInstantLevel(instrument, level));
    EXPECT_FLOAT_EQ(level, -100.0f);
    EXPECT_EQ(asked(), before);
    instrument.SetConnection("lpt,{instrument=vex575-file}");
    EXPECT_TRUE(GetInstantLevel(instrument, level));
    EXPECT_EQ(asked(), before + 1);

    // An error reply shows the instrument's errors; a reply without a level field is no level.
    const std::pair<const char *, bool> replies[] = {{"ERROR", true}, {"A_F_SPL", false}, {"A_F_SPL,{}", false}};
    for (const auto &[reply, message] : replies) {
        SCOPED_TRACE(reply);
        vexsrv::FaultPlan plan;
        plan.command = "GetInstantData";
        plan.answer = reply;
        vexsrv::SetFaults("vex575-file", plan);
        const size_t messages = shown->shown().size();
        EXPECT_FALSE(GetInstantLevel(instrument, level));
        EXPECT_EQ(shown->shown().size(), messages + (message ? 1 : 0));
    }
}

} // namespace
