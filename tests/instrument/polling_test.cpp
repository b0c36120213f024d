// The code tables of instruments and polling passes against the simulated world, with a sink
// that records what the views would be told.

#include "instrument/instrumentkind.h"
#include "instrument/instrumentnodes.h"
#include "instrument/polling.h"
#include "instrument/vexinstrument.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace instrument;

using instrumenttest::WriteTestInstrument;
using vexsrvtest::CountSent;
using vexsrvtest::WorldScope;

namespace {

TEST(InstrumentCodes, RunningStatusFromReplies)
{
    // Letter case doesn't matter, but the word has to match: "error" is 7, while "errors" lands on
    // 3 with "ended". An empty reply, an unknown word and a bare digit such as "1" all give 7, so
    // a status number sent as text is not taken as that status.
    const std::pair<std::string, int> cases[] = {
        {"Running", 2}, {"RUNNING", 2}, {"idle", 0},   {"Waiting", 1}, {"ended", 3},  {"Stopped", 4},
        {"paused", 5},  {"checked", 6}, {"error", 7},  {"ERROR", 7},   {"errors", 3}, {"", 7},
        {"xyz", 7},     {"1", 7},
    };
    for (const auto &[reply, status] : cases) {
        std::string text = reply;
        EXPECT_EQ(RunningStatusFromReply(text), status) << reply;
    }
    EXPECT_STREQ(RunningStatusText(2), "Running");
    // 9 lies past the highest status in the table above, 7, and still yields a printable text.
    EXPECT_STREQ(RunningStatusText(9), "Unknown");
}

TEST(InstrumentCodes, KindsModelsAndImages)
{
    EXPECT_EQ(InstrumentKindFromName("VEX575"), 12);
    EXPECT_EQ(InstrumentKindFromName("vex575"), 12);
    // One trailing character is enough to lose kind 12, so a name is not matched by its prefix.
    EXPECT_EQ(InstrumentKindFromName("vex575x"), 7);
    EXPECT_EQ(InstrumentKindFromName("vex407"), 1);
    EXPECT_EQ(InstrumentKindFromName("Vex564"), 11);
    EXPECT_FALSE(IsPolledKind(1));
    // A status image is the kind's first image plus the status code: kind 2 starts at 58, so
    // Running (2) gives 60.
    EXPECT_EQ(FirstStatusImage(2) + 2, 60);
    EXPECT_EQ(PlainImage(11), 80);

    std::string model, suffix;
    // The text splits at its single dot. Text without a dot, or with two, is refused, but a
    // connection tail after the suffix is accepted.
    EXPECT_TRUE(ModelOfText("vex412.com1", model, suffix));
    EXPECT_EQ(model, "vex412");
    EXPECT_EQ(suffix, "com1");
    EXPECT_TRUE(ModelOfText("vex575.usb,{instrument=a}", model, suffix));
    EXPECT_FALSE(ModelOfText("vex412", model, suffix));
    EXPECT_FALSE(ModelOfText("vex412.a.b", model, suffix));

    // A model without a suffix still finds its image ("vex562" gives 80), and unrecognised text
    // falls back to 16, the image vex407 also has.
    const std::pair<const char *, int> images[] = {{"vex412.com1", 17}, {"vex564.usb", 80}, {"vex562", 80},
                                                   {"vex407.com2", 16}, {"vex575.usb", 88}, {"other", 16}};
    for (const auto &[text, image] : images)
        EXPECT_EQ(NodeImageForText(text), image) << text;
    EXPECT_TRUE(IsUnpolledConnectionText("vex412.LPT1"));
    EXPECT_FALSE(IsUnpolledConnectionText("vex412.usb"));
    // Levels are rounded to one decimal, and the flag decides whether the number is used at all.
    EXPECT_EQ(LevelText(true, 62.44), "L(AF)Spl = 62.4 dB");
    EXPECT_EQ(LevelText(false, 0), "L(AF)Spl = N/A dB");
}

/// Records what a pass tells the views.
class RecordingSink : public PollSink {
public:
    void NodeImage(int64_t node, int image) override { nodeImages[node] = image; }
    void RowState(int64_t node, int image, std::optional<std::string> level) override
    {
        rowImages[node] = image;
        // A row reported without a level leaves no entry, which keeps it distinct from a row whose
        // level text reads N/A.
        if (level)
            levels[node] = *level;
    }
    void Message(int64_t node, std::string text) override { messages.push_back(text); }
    void Clear() { *this = RecordingSink(); }

    std::map<int64_t, int> nodeImages, rowImages;
    std::map<int64_t, std::string> levels;
    std::vector<std::string> messages;
};

// Each test connects instruments, runs a pass by hand on its own thread and compares what the sink
// recorded.
class PollingPass : public ::testing::Test {
protected:
    /// Connects instrument @p id as node @p node, polled when @p survey.
    void Connect(int64_t node, const std::string &id, const std::string &model, const std::string &extra,
                 bool survey = true)
    {
        auto instrument =
            std::make_shared<CVexInstrument>(WriteTestInstrument(m_world, id, model, model, extra));
        if (survey)
            instrument->SetTag("survey");
        m_nodes.Add(node, model + ".usb", instrument);
        // Rows are kept apart from the nodes, so a node removed later is still listed.
        m_rows.push_back({node, model + ".usb"});
        m_nodes.SetListedRows(m_rows);
    }
    void Pass()
    {
        // Clearing first makes every expectation speak for the latest pass alone.
        m_sink.Clear();
        PollTarget target{&m_nodes, &m_sink};
        PollInstruments(&target);
    }

    // Declared first and so destroyed last: the simulated world outlives the instruments held by
    // the nodes.
    WorldScope m_world;
    InstrumentNodes m_nodes;
    std::vector<InstrumentRow> m_rows;
    RecordingSink m_sink;
};

TEST_F(PollingPass, StatusImagesAndLevelsFollowTheInstruments)
{
    Connect(1, "old", "vex407", "Status=Running\n");
    Connect(2, "meter", "vex412", "Status=Running\nLevel=62.4\n");
    Connect(3, "file", "vex575", "Status=Idle\nLevel=40\n", false);
    Connect(4, "quiet", "vex564", "Status=Waiting\n");

    Pass();
    // The Vex407 is never polled, but the instruments after it are.
    EXPECT_EQ(m_sink.nodeImages, (std::map<int64_t, int>{{2, 60}, {4, 74}}));
    // Row 3 lacks the survey tag and gets its plain image, 88. Row 4 is Waiting, one past its
    // kind's first image: 73 + 1 = 74. Row 1 gets no update.
    EXPECT_EQ(m_sink.rowImages, (std::map<int64_t, int>{{2, 60}, {3, 88}, {4, 74}}));
    EXPECT_EQ(m_sink.levels, (std::map<int64_t, std::string>{{2, "L(AF)Spl = 62.4 dB"}, {4, "L(AF)Spl = N/A dB"}}));
    // A level the instrument cannot give shows its errors.
    ASSERT_EQ(m_sink.messages.size(), 1u);
    EXPECT_NE(m_sink.messages[0].find("No live level on quiet"), std::string::npos) << m_sink.messages[0];
    EXPECT_EQ(CountSent("old", "GetRunningStatus"), 0);
    EXPECT_EQ(CountSent("file", "GetRunningStatus"), 0);

    // The simulated instrument stops: the next pass shows it.
    WriteTestInstrument(m_world, "meter", "vex412", "vex412", "Status=Stopped\nLevel=55\n");
    Pass();
    // Stopped is status 4, so the image moves from 60 to 58 + 4 = 62.
    EXPECT_EQ(m_sink.nodeImages.at(2), 62);
    EXPECT_EQ(m_sink.levels.at(2), "L(AF)Spl = 55.0 dB");
}

TEST_F(PollingPass, AnErrorTurnsPollingOff)
{
    Connect(1, "meter", "vex412", "Status=Running\nLevel=50\n");
    vexsrv::FaultPlan plan;
    plan.command = "GetRunningStatus";
    // This reply maps to status 7, the case that makes the pass drop the survey tag.
    plan.answer = "Error";
    vexsrv::SetFaults("meter", plan);
    Pass();
    EXPECT_FALSE(m_nodes.Find(1)->HasTag("survey"));
    EXPECT_TRUE(m_sink.nodeImages.empty());
    EXPECT_EQ(m_sink.messages,
              (std::vector<std::string>{"Instrument polling turned off due to errors"}));
    // The row shows the plain image from now on, and nothing more is asked.
    EXPECT_EQ(m_sink.rowImages.at(1), 17);
    const int asked = CountSent("meter", "GetRunningStatus");
    Pass();
    EXPECT_EQ(m_sink.rowImages.at(1), 17);
    EXPECT_TRUE(m_sink.messages.empty());
    EXPECT_EQ(CountSent("meter", "GetRunningStatus"), asked);
}

TEST_F(PollingPass, ARemovedNodeIsNotPolledAndItsInstrumentOutlivesThePass)
{
    Connect(1, "meter", "vex412", "Status=Running\n");
    // A weak pointer watches the instrument without keeping it alive.
    std::weak_ptr<CVexInstrument> instrument = m_nodes.Find(1);
    std::shared_ptr<CVexInstrument> held = m_nodes.Remove(1);
    EXPECT_FALSE(m_nodes.Contains(1));
    Pass();
    EXPECT_TRUE(m_sink.nodeImages.empty());
    // The listed row names a node that is gone: it shows the plain image, nothing is asked.
    EXPECT_EQ(m_sink.rowImages.at(1), 17);
    // This was the last owner, so expiry proves that neither the nodes nor the finished pass kept
    // a reference.
    held.reset();
    EXPECT_TRUE(instrument.expired());
}

} // namespace
