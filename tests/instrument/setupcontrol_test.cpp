// The setup dialogue and measurement control against the simulated world, with a scripted
// user-interface component: which commands reach the instrument, what the editor is given and
// the messages of each kind of connection.

#include "instrument/setupcontrol.h"
#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/forwardinggui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace instrument;

using instrumenttest::WriteTestInstrument;
using vexsrvtest::WorldScope;

namespace {

class SetupControl : public testing::Test {
protected:
    void SetUp() override
    {
        vexsrv::SetGuiFactory([this]() -> std::unique_ptr<vexsrv::IVexSrvGUI> {
            if (m_noComponent)
                return nullptr;
            return std::make_unique<vexsrvtest::ForwardingGui>(m_gui);
        });
    }
    void TearDown() override { vexsrv::SetGuiFactory({}); }
    /// Every command of @p id whose word is one of the setup dialogue's, in order.
    std::vector<std::string> setupCommands(const std::string &id) const
    {
        std::vector<std::string> words;
        for (const std::string &line : vexsrv::CommandLog(id)) {
            const std::string word = line.substr(0, line.find(' '));
            for (const char *w : {"GetRunningStatus", "GenerateSetup", "SaveSetupToString",
                                  "LoadSetupFromString", "ApplySetup"})
                if (word == w)
                    words.push_back(word);
        }
        return words;
    }

    WorldScope m_world;
    vexsrv::ScriptedVexSrvGUI m_gui;
    bool m_noComponent = false;
    vexhaul::test::ScopedPrompter m_prompter;
};

const char *const kRunningWarning =
    "Warning: Instrument is running, setup data will not be applied to instrument";

TEST_F(SetupControl, CommandsByConnectionKind)
{
    const struct {
        const char *what;
        const char *model;
        const char *extra;
        bool opens;  // the editor is shown
        bool cancel; // and cancelled
        std::vector<std::string> commands;
        std::vector<std::string> messages;
    } cases[] = {
        {"running",
         "vex412",
         "Status=Running\n",
         true,
         false,
         {"GetRunningStatus", "GenerateSetup", "SaveSetupToString", "LoadSetupFromString"},
         {kRunningWarning}},
        {"ended",
         "vex412",
         "Status=Ended\n",
         true,
         false,
         {"GetRunningStatus", "GenerateSetup", "SaveSetupToString", "LoadSetupFromString", "ApplySetup"},
         {}},
        {"dummy", "vex412", "Port=dummy\n", true, false, {"LoadSetupFromString"}, {}},
        {"dummy recorder",
         "vexrecorder",
         "Port=dummy\n",
         true,
         false,
         {"GenerateSetup", "SaveSetupToString", "LoadSetupFromString", "ApplySetup"},
         {}},
        {"parallel port",
         "vex412",
         "Port=lpt1\n",
         false,
         false,
         {},
         {"Not accessible for parallel connection"}},
        {"cancelled",
         "vex412",
         "",
         true,
         true,
         {"GetRunningStatus", "GenerateSetup", "SaveSetupToString"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::string("setup-") + std::to_string(&c - cases);
        const std::string connection = WriteTestInstrument(
            m_world, id, c.model, "X",
            std::string(c.extra) + "[Setup]\nRange=Low\n[SetupTemplate]\nRange=Low,High\n");
        if (c.opens)
            m_gui.pushEdit(c.cancel, "Range=High");
        CVexInstrument instrument(connection);
        const size_t shown = m_prompter->texts().size();
        SetupInstrument(&instrument);
        EXPECT_EQ(setupCommands(id), c.commands);
        const std::vector<std::string> texts = m_prompter->texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(shown), texts.end()),
                  c.messages);
    }
}

TEST_F(SetupControl, TheEditorGetsTheInstrumentAndTheSetupStays)
{
    CVexInstrument instrument(WorldScope::connection("vex575-file"));
    m_gui.pushEdit(false, "Range=Low,Weighting=C");
    SetupInstrument(&instrument);
    EXPECT_EQ(m_gui.calls().back().rfind("GetSetup", 0), 0u);
    const auto edit = std::find_if(m_gui.calls().begin(), m_gui.calls().end(),
                                   [](const std::string &call) { return call.rfind("EditSetup(", 0) == 0; });
    ASSERT_NE(edit, m_gui.calls().end());
    EXPECT_EQ(*edit, "EditSetup(instrument=vex575,usb,use_extfrq=true)");
    // The editor started from the instrument's own setup.
    EXPECT_NE(std::find(m_gui.calls().begin(), m_gui.calls().end(),
                        "SetCurrentSetup(Range=High,Weighting=A,Duration=00:10:00,Recording=On)"),
              m_gui.calls().end());
    EXPECT_NE(m_gui.setupTemplate().find("Range"), std::string::npos);
    EXPECT_EQ(instrument.Command("SaveSetupToString"), "Range=Low,Weighting=C");

    // Start and Stop change what polling reads.
    StartMeasurement(&instrument);
    EXPECT_EQ(instrument.Command("GetRunningStatus"), "Running");
    StopMeasurement(&instrument);
    EXPECT_EQ(instrument.Command("GetRunningStatus"), "Stopped");
    StartMeasurement(nullptr);
    SetupInstrument(nullptr);

    // Without a component: the message and no command.
    m_noComponent = true;
    SetupInstrument(&instrument);
    EXPECT_EQ(m_prompter->texts(), std::vector<std::string>{"User interface component not available"});
}

} // namespace
