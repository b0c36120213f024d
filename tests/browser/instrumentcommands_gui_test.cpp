// The instrument commands of the tree and the list against the simulated world: both ids of
// each command, their enable rules, Start and Stop seen by polling, the status dialog, setups
// with polling suspended, and "Send to My Measurements" with its Vex575 renaming and hostile
// names.

#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/contextpopup.h"
#include "browser/views/instrumentstatusdialog.h"
#include "instrument/instrumentkind.h"
#include "instrument/setupcontrol.h"
#include "instrument/vexinstrument.h"
#include "instrumentbrowser_helper.h"
#include "platform/vexsrv/forwardinggui.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

using browser::InstrumentStatusDialog;
using instrument::CVexInstrument;
using instrument::FirstStatusImage;
using instrument::InstrumentKindFromName;
using instrument::SetupInstrument;
using namespace browser;

namespace runningstatus = instrument::runningstatus;

namespace fs = std::filesystem;

namespace {

using browsertest::kFile;
using browsertest::kMeter;
using vexsrvtest::Sent;
const char *const kOld = "vex407.com2,{instrument=vex407-meter}";

/// The instrument commands' toolbar and popup-menu ids.
const std::pair<int, int> kCommandIds[] = {{ID_CONNECT, ID_MENU_CONNECT},
                                           {ID_DISCONNECT, ID_MENU_DISCONNECT},
                                           {ID_INSTRUMENT_STATUS, ID_MENU_INSTRUMENT_STATUS},
                                           {ID_START_MEASUREMENT, ID_MENU_START_MEASUREMENT},
                                           {ID_STOP_MEASUREMENT, ID_MENU_STOP_MEASUREMENT},
                                           {ID_INSTRUMENT_SETUP, ID_MENU_INSTRUMENT_SETUP},
                                           {ID_POLL_ON_OFF, ID_MENU_POLL_ON_OFF}};

/// The lines of every status dialog shown while @p run runs; each dialog is closed at once.
std::vector<std::vector<std::string>> StatusDialogsDuring(const std::function<void()> &run)
{
    std::vector<std::vector<std::string>> shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto *dialog = qobject_cast<InstrumentStatusDialog *>(QApplication::activeModalWidget())) {
            std::vector<std::string> fields = {dialog->VoltageText(), dialog->StatusText(),
                                               dialog->MemoryText()};
            for (const std::string &line : dialog->MeasurementLines())
                fields.push_back(line);
            shown.push_back(fields);
            dialog->accept();
        }
    });
    closer.start(5);
    run();
    return shown;
}

class InstrumentCommandsGui : public browsertest::InstrumentBrowserFixture {
protected:
    void SetUp() override
    {
        InstrumentBrowserFixture::SetUp();
        // The demo world first, so tests can add to it.
        std::string error;
        vexsrv::ListWorld(m_world.world(), error);
        // The commands go the way the main window sends them: the list first, then the document.
        m_actions.SetRoute([this] {
            return std::vector<const CommandMap *>{&m_list->Commands(), &m_document->Commands()};
        });
        m_treeActions.SetRoute([this] {
            return std::vector<const CommandMap *>{&m_treeView->Commands(), &m_document->Commands()};
        });
    }
    void TearDown() override
    {
        vexsrv::SetGuiFactory({});
        InstrumentBrowserFixture::TearDown();
    }
    CVexInstrument *instrumentOf(int node)
    {
        return m_document->Instruments().Find(TreeModel::ItemId(instruments()->child(node))).get();
    }
    void listInstruments(const std::vector<int> &rows)
    {
        m_treeView->setCurrentItem(instruments());
        m_list->SelectRows(rows);
    }
    /// A polling pass 15 seconds later.
    void nextPass()
    {
        m_now += 15;
        pass();
    }
    /// Lists the instrument folder @p names of node @p node in the tree and selects it.
    TreeItem *selectFolder(int node, const std::vector<QString> &names)
    {
        TreeItem *item = instruments()->child(node);
        for (const QString &name : names) {
            m_treeView->SetExpanded(item, true);
            item = child(item, name);
            if (item == nullptr)
                return nullptr;
        }
        m_treeView->setCurrentItem(item);
        return item;
    }

    BrowserActions m_actions;
    BrowserActions m_treeActions;
};

TEST_F(InstrumentCommandsGui, EnableRulesOfTheListForBothIds)
{
    connect(kMeter);
    connect(kFile);
    connect(kOld);
    const struct {
        const char *what;
        std::function<void()> select;
        // Connect (whenever "My Instruments" is selected), Disconnect, Status, Start, Stop, Setup,
        // Poll on/off
        std::array<bool, 7> enabled;
    } cases[] = {
        {"no selection", [this] { listInstruments({}); }, {true, false, false, false, false, false, false}},
        {"one instrument", [this] { listInstruments({0}); }, {true, true, true, true, true, true, true}},
        {"a Vex407", [this] { listInstruments({2}); }, {true, true, true, false, false, false, true}},
        {"several, the last a Vex407",
         [this] {
             listInstruments({0, 2});
         },
         {true, true, true, false, false, false, true}},
        {"several, the last a Vex575",
         [this] {
             listInstruments({0, 1});
         },
         {true, true, true, true, true, true, true}},
        {"a PC row",
         [this] {
             m_world.tree().write("My Measurements/a.vbf", "x");
             m_treeView->setCurrentItem(m_treeView->Model().RootItem(CVexRTreeView::MyMeasurements));
             m_list->SelectRows({0});
         },
         {false, false, false, false, false, false, false}},
        {"an instrument folder in the tree",
         [this] {
             selectFolder(1, {"flash_volume"});
             m_list->SelectRows({0});
         },
         {false, false, false, false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.select();
        for (size_t i = 0; i < std::size(kCommandIds); ++i)
            for (int id : {kCommandIds[i].first, kCommandIds[i].second})
                EXPECT_EQ(m_actions.State(id).enabled, c.enabled[i]) << "command " << id;
    }
    // Send to My Measurements is always enabled on the list.
    listInstruments({1});
    EXPECT_TRUE(m_actions.State(ID_SEND_TO_MY_MEASUREMENTS).enabled);

    // Poll on/off names what it will do; a menu shows the text.
    listInstruments({0, 1});
    instrumentOf(0)->RemoveTag("survey");
    m_actions.UpdateAll();
    EXPECT_EQ(m_actions.Action(ID_MENU_POLL_ON_OFF)->text(), "Turn polling off");
    EXPECT_TRUE(m_actions.Action(ID_MENU_POLL_ON_OFF)->isChecked());
    EXPECT_TRUE(m_actions.Action(ID_POLL_ON_OFF)->isChecked());
    instrumentOf(1)->RemoveTag("survey");
    m_actions.UpdateAll();
    EXPECT_EQ(m_actions.Action(ID_MENU_POLL_ON_OFF)->text(), "Turn polling on");
    EXPECT_FALSE(m_actions.Action(ID_MENU_POLL_ON_OFF)->isChecked());
    // The list's instrument popup is made of the same actions, in their states.
    listInstruments({2});
    std::unique_ptr<QMenu> menu(BuildContextPopup(ContextPopup::Instrument, m_actions, m_list));
    std::vector<std::pair<std::string, bool>> items;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            items.push_back({action->text().toStdString(), action->isEnabled()});
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Disconnect", true},
                                                                 {"Status", true},
                                                                 {"Start", false},
                                                                 {"Stop", false},
                                                                 {"Setup", false},
                                                                 {"Turn polling off", true}}));
}

TEST_F(InstrumentCommandsGui, EnableRulesOfTheTreeForBothIds)
{
    connect(kMeter);
    connect(kOld);
    const struct {
        const char *what;
        TreeItem *item;
        std::set<int> enabled; // toolbar ids; the popup ids must agree
    } cases[] = {
        {"My Instruments", instruments(), {ID_CONNECT}},
        {"a Vex412 node",
         instruments()->child(0),
         {ID_DISCONNECT, ID_INSTRUMENT_STATUS, ID_START_MEASUREMENT, ID_STOP_MEASUREMENT, ID_INSTRUMENT_SETUP,
          ID_POLL_ON_OFF}},
        {"a Vex407 node", instruments()->child(1), {ID_DISCONNECT, ID_INSTRUMENT_STATUS, ID_POLL_ON_OFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_treeView->setCurrentItem(c.item);
        for (const auto &[command, popup] : kCommandIds) {
            EXPECT_EQ(m_treeActions.State(command).enabled, c.enabled.count(command) == 1) << command;
            EXPECT_EQ(m_treeActions.State(popup).enabled, c.enabled.count(command) == 1) << popup;
        }
    }
    // Poll on/off carries a check mark while the node is polled.
    m_treeView->setCurrentItem(instruments()->child(0));
    EXPECT_TRUE(m_treeActions.State(ID_POLL_ON_OFF).checked);
    ASSERT_TRUE(m_treeActions.Execute(ID_MENU_POLL_ON_OFF));
    EXPECT_FALSE(m_treeActions.State(ID_POLL_ON_OFF).checked);
    EXPECT_FALSE(m_treeActions.State(ID_MENU_POLL_ON_OFF).checked);
}

TEST_F(InstrumentCommandsGui, StartAndStopFromTheListAndTheTreeShowInPolling)
{
    connect(kMeter);
    connect(kFile);
    TreeItem *file = instruments()->child(1);
    const int first575 = FirstStatusImage(InstrumentKindFromName("vex575"));

    // The list's popup id starts the selected Vex575; the next pass shows it running.
    listInstruments({1});
    ASSERT_TRUE(m_actions.Execute(ID_MENU_START_MEASUREMENT));
    EXPECT_TRUE(Sent("vex575-file", "Start"));
    nextPass();
    EXPECT_EQ(m_list->Model().Image(1), first575 + runningstatus::Running);
    EXPECT_EQ(TreeModel::InstrumentImage(file), first575 + runningstatus::Running);

    // The toolbar id stops it.
    listInstruments({1});
    ASSERT_TRUE(m_actions.Execute(ID_STOP_MEASUREMENT));
    nextPass();
    EXPECT_EQ(m_list->Model().Image(1), first575 + runningstatus::Stopped);

    // The tree's two ids do the same on the selected node.
    m_treeView->setCurrentItem(file);
    ASSERT_TRUE(m_treeActions.Execute(ID_START_MEASUREMENT));
    nextPass();
    EXPECT_EQ(TreeModel::InstrumentImage(file), first575 + runningstatus::Running);
    ASSERT_TRUE(m_treeActions.Execute(ID_MENU_STOP_MEASUREMENT));
    nextPass();
    EXPECT_EQ(TreeModel::InstrumentImage(file), first575 + runningstatus::Stopped);
    EXPECT_TRUE(m_prompter->shown().empty());
}

TEST_F(InstrumentCommandsGui, StatusDialogsFromTheListAndTheTree)
{
    connect(kMeter);
    connect(kFile);
    connect(kOld);
    // Three rows: three dialogs, one after the other.
    listInstruments({0, 1, 2});
    const auto shown =
        StatusDialogsDuring([this] { ASSERT_TRUE(m_actions.Execute(ID_MENU_INSTRUMENT_STATUS)); });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ((std::vector<std::string>(shown[0].begin(), shown[0].begin() + 3)),
              (std::vector<std::string>{"9.1 V", "Running", "Internal: 0.52 Mb"}));
    EXPECT_EQ((std::vector<std::string>(shown[1].begin(), shown[1].begin() + 3)),
              (std::vector<std::string>{"12.4 V", "Ready", "Internal: 2.10 sd card:1073.74 Mb"}));
    EXPECT_EQ((std::vector<std::string>(shown[2].begin(), shown[2].begin() + 3)),
              (std::vector<std::string>{"6.0 V", "Ready", "Internal: 0.07 Mb"}));
    // The measurements of the Vex575: each report, then its files indented.
    ASSERT_GE(shown[1].size(), 5u);
    EXPECT_EQ(shown[1][3], "flash_volume/Project 001/VEX575_FILE_0001.vbf");
    EXPECT_EQ(shown[1][4].rfind(std::string(10, ' ') + "VEX575_FILE_0001", 0), 0u) << shown[1][4];
    EXPECT_TRUE(m_document->DeleteList().empty());

    // The tree's toolbar id on a node.
    m_treeView->setCurrentItem(instruments()->child(1));
    const auto fromTree =
        StatusDialogsDuring([this] { ASSERT_TRUE(m_treeActions.Execute(ID_INSTRUMENT_STATUS)); });
    ASSERT_EQ(fromTree.size(), 1u);
    EXPECT_EQ(fromTree[0], shown[1]);
}

TEST_F(InstrumentCommandsGui, PollingAndDisconnectOnListRows)
{
    connect(kMeter);
    connect(kFile);
    connect(kOld);
    // One polled and one unpolled instrument: both swap.
    instrumentOf(1)->RemoveTag("survey");
    listInstruments({0, 1});
    ASSERT_TRUE(m_actions.Execute(ID_MENU_POLL_ON_OFF));
    EXPECT_FALSE(instrumentOf(0)->HasTag("survey"));
    EXPECT_TRUE(instrumentOf(1)->HasTag("survey"));
    ASSERT_TRUE(m_actions.Execute(ID_POLL_ON_OFF));
    EXPECT_TRUE(instrumentOf(0)->HasTag("survey"));

    // Two of three disconnected: the list is listed again with one row.
    listInstruments({0, 2});
    ASSERT_TRUE(m_actions.Execute(ID_MENU_DISCONNECT));
    ASSERT_EQ(instruments()->childCount(), 1);
    EXPECT_EQ(instruments()->child(0)->text(), "vex575.usb");
    EXPECT_EQ(m_list->Model().GetCount(), 1);
    EXPECT_TRUE(Sent("vex412-meter", "disconnect"));
    // The last one: "My Instruments" is reset.
    listInstruments({0});
    ASSERT_TRUE(m_actions.Execute(ID_DISCONNECT));
    EXPECT_EQ(instruments()->childCount(), 0);
    EXPECT_EQ(m_list->Model().GetCount(), 0);
    EXPECT_EQ(instruments()->childIndicatorPolicy(), TreeItem::ShowIndicator);
}

TEST_F(InstrumentCommandsGui, SetupFromTheListSuspendsPollingOfEachInstrument)
{
    connect(kMeter);
    connect(kFile);
    instrumentOf(1)->RemoveTag("survey");
    vexsrv::ScriptedVexSrvGUI gui;
    std::vector<std::pair<bool, bool>> polledDuringEdits;
    vexsrv::SetGuiFactory([&] {
        return std::make_unique<vexsrvtest::ForwardingGui>(gui, [&] {
            polledDuringEdits.push_back(
                {instrumentOf(0)->HasTag("survey"), instrumentOf(1)->HasTag("survey")});
        });
    });
    gui.pushEdit(false, "Range=High,Weighting=C,Period=00:01:00");
    gui.pushEdit(false, "Range=Low,Weighting=Z,Duration=00:10:00,Recording=Off");
    listInstruments({0, 1});
    ASSERT_TRUE(m_actions.Execute(ID_MENU_INSTRUMENT_SETUP));
    // Neither was polled while its own setup ran; afterwards each is as it was.
    EXPECT_EQ(polledDuringEdits, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}}));
    EXPECT_TRUE(instrumentOf(0)->HasTag("survey"));
    EXPECT_FALSE(instrumentOf(1)->HasTag("survey"));
    // The running Vex412 was warned about and got the setup loaded, not applied; the idle
    // Vex575 got it applied, and keeps it.
    EXPECT_EQ(m_prompter->texts(),
              std::vector<std::string>{
                  "Warning: Instrument is running, setup data will not be applied to instrument"});
    EXPECT_TRUE(Sent("vex412-meter", "LoadSetupFromString Range=High,Weighting=C,Period=00:01:00"));
    EXPECT_FALSE(Sent("vex412-meter", "ApplySetup"));
    EXPECT_TRUE(Sent("vex575-file", "ApplySetup"));
    EXPECT_EQ(instrumentOf(1)->Command("SaveSetupToString"),
              "Range=Low,Weighting=Z,Duration=00:10:00,Recording=Off");

    // The tree's Setup leaves polling alone.
    gui.pushEdit(false, "Range=High");
    m_treeView->setCurrentItem(instruments()->child(0));
    ASSERT_TRUE(m_treeActions.Execute(ID_INSTRUMENT_SETUP));
    EXPECT_EQ(polledDuringEdits.back(), (std::pair<bool, bool>{true, false}));
}

TEST_F(InstrumentCommandsGui, SendToMyMeasurementsFromTheTreeAndTheList)
{
    // An unreadable measurement file among the Vex575's files.
    m_world.tree().write("world/vex575-file/flash_volume/Project 001/VEX575_FILE_0009.vbf",
                         "not a measurement");
    connect(kMeter);
    connect(kFile);
    const std::string home = m_app.home;
    // "My Measurements" shown in the tree shows what arrives without a refresh.
    TreeItem *measurements = m_treeView->Model().RootItem(CVexRTreeView::MyMeasurements);
    m_treeView->SetExpanded(measurements, true);
    EXPECT_EQ(browsertest::ChildItem(measurements, "VEX575_3001234"), nullptr);

    // The tree: a Vex575 folder ends below the instrument's number, the staging folder goes.
    ASSERT_NE(selectFolder(1, {"flash_volume", "Project 001"}), nullptr);
    ASSERT_TRUE(m_treeActions.Execute(ID_SEND_TO_MY_MEASUREMENTS));
    EXPECT_NE(browsertest::ChildItem(measurements, "VEX575_3001234"), nullptr);
    EXPECT_EQ(vexhaul::test::TempTree::files(home),
              (std::vector<std::string>{"VEX575_3001234/Project 001/VEX575_3001234_0001.vbf",
                                        "VEX575_3001234/Project 001/VEX575_3001234_0001_1.wav",
                                        "VEX575_3001234/Project 001/VEX575_3001234_0002.vbf",
                                        "VEX575_FILE/Project 001/VEX575_FILE_0009.vbf"}));
    // The file the reader refused is kept and named to the user.
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_NE(m_prompter->texts()[0].find("VEX575_FILE_0009.vbf"), std::string::npos);
    // The downloaded copies are gone from the transfer folder (OptionCache).
    EXPECT_TRUE(vexhaul::test::TempTree::files(m_host.transfer).empty());

    // The list: a Vex412 folder row arrives in the identity's folder.
    fs::remove_all(home + "/VEX575_3001234");
    ASSERT_NE(selectFolder(0, {"Internal"}), nullptr);
    m_list->SelectRows({rowOf("MEAS01")});
    ASSERT_TRUE(m_actions.Execute(ID_SEND_TO_MY_MEASUREMENTS));
    EXPECT_TRUE(fs::is_regular_file(home + "/VEX412/MEAS01/L0001.vbf"));
    EXPECT_TRUE(fs::is_regular_file(home + "/VEX412/MEAS01/L0002.vbf"));
    EXPECT_NE(browsertest::ChildItem(measurements, "VEX412"), nullptr);
    // The tree's item was listed again.
    EXPECT_NE(rowOf("MEAS01"), -1);
}

// A Vex575 file instrument's folder that holds no measurement: its files go to the trash with
// the staging folder, and the status line says so rather than that an item was sent.
TEST_F(InstrumentCommandsGui, SendToMyMeasurementsSaysWhenNothingOfAFolderWasKept)
{
    m_world.tree().write("world/vex575-file/flash_volume/Notes/readme.txt", "notes");
    m_world.tree().write("world/vex575-file/flash_volume/Notes/take.wav", "RIFF");
    connect(kMeter);
    connect(kFile);
    ASSERT_NE(selectFolder(1, {"flash_volume", "Notes"}), nullptr);
    ASSERT_TRUE(m_treeActions.Execute(ID_SEND_TO_MY_MEASUREMENTS));
    EXPECT_TRUE(vexhaul::test::TempTree::files(m_app.home).empty());
    EXPECT_EQ(m_app.StatusText(), "Nothing was sent to My Measurements: the 2 files received hold no "
                                  "measurement and went to the trash");
}

// Send to My Measurements takes its selection as a value: the document's copy list, the
// clipboard's and the drag's selection, is neither its way in nor changed by it.
TEST_F(InstrumentCommandsGui, SendToMyMeasurementsLeavesTheCopyListAlone)
{
    connect(kMeter);
    const FileIdList copied{{0, 0x21, "/data/copied.vbf", {}, {}}};
    const std::vector<std::string> names{"copied.vbf"};
    for (const bool fromTree : {true, false}) {
        SCOPED_TRACE(fromTree ? "tree" : "list");
        for (const fs::directory_entry &entry : fs::directory_iterator(m_app.home))
            fs::remove_all(entry.path());
        m_document->SetCopyList(copied, names);
        if (fromTree) {
            ASSERT_NE(selectFolder(0, {"Internal", "MEAS01"}), nullptr);
            ASSERT_TRUE(m_treeActions.Execute(ID_SEND_TO_MY_MEASUREMENTS));
        } else {
            ASSERT_NE(selectFolder(0, {"Internal"}), nullptr);
            m_list->SelectRows({rowOf("MEAS01")});
            ASSERT_TRUE(m_actions.Execute(ID_SEND_TO_MY_MEASUREMENTS));
        }
        EXPECT_FALSE(vexhaul::test::TempTree::files(m_app.home).empty());
        EXPECT_EQ(m_document->CopyList(), copied);
        EXPECT_EQ(m_document->ReportList(), names);
    }
}

TEST_F(InstrumentCommandsGui, HostileIdentitiesAndNamesWriteNothingOutsideTheMeasurementFolder)
{
    // A measurement folder whose own name holds the Vex575 marker: only names below it change.
    m_app.home = m_world.tree().mkdir("VEX575_FILE home");
    const std::string identities[] = {"..", "../escape", "a/b", "."};
    for (const std::string &identity : identities) {
        SCOPED_TRACE(identity);
        m_world.tree().write("world/hostile/instrument.ini",
                             "[Instrument]\nModel=vex412\nPort=usb\nIdentity=" + identity +
                                 "\nMemories=Internal\n");
        m_world.tree().write("world/hostile/Internal/MEAS01/L0001.vbf", "x");
        connect("vex412.usb,{instrument=hostile}");
        ASSERT_NE(selectFolder(instruments()->childCount() - 1, {"Internal", "MEAS01"}), nullptr);
        m_treeActions.Execute(ID_SEND_TO_MY_MEASUREMENTS);
        EXPECT_TRUE(vexhaul::test::TempTree::files(m_app.home).empty());
    }
    // Hostile rows of a listing are refused by the download.
    connect(kFile);
    vexsrv::FaultPlan plan;
    plan.hostileNames = true;
    vexsrv::SetFaults("vex575-file", plan);
    ASSERT_NE(selectFolder(instruments()->childCount() - 1, {"flash_volume", "Project 001"}), nullptr);
    std::vector<int> all;
    for (int row = 0; row < m_list->Model().GetCount(); ++row)
        all.push_back(row);
    m_list->SelectRows(all);
    m_actions.Execute(ID_SEND_TO_MY_MEASUREMENTS);
    // Nothing was written beside the world, the transfer and the measurement folders.
    EXPECT_EQ(m_world.tree().list(),
              (std::vector<std::string>{"My Measurements", "VEX575_FILE home", "data", "transfer", "world"}));
    // The good Vex575 folder still arrives, renamed below the measurement folder only.
    vexsrv::ClearFaults();
    ASSERT_NE(selectFolder(instruments()->childCount() - 1, {"flash_volume", "Project 001"}), nullptr);
    ASSERT_TRUE(m_treeActions.Execute(ID_SEND_TO_MY_MEASUREMENTS));
    EXPECT_TRUE(fs::is_regular_file(m_app.home + "/VEX575_3001234/Project 001/VEX575_3001234_0002.vbf"));
}

} // namespace

namespace {

TEST_F(InstrumentCommandsGui, Screenshots)
{
    const char *folder = std::getenv("VEXHAUL_SCREENSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "set VEXHAUL_SCREENSHOTS to a folder to write screenshots";
    connect(kFile);
    CVexInstrument *instrument = instrumentOf(0);
    InstrumentStatusDialog status(instrument);
    status.show();
    QApplication::processEvents();
    EXPECT_TRUE(status.grab().save(QString::fromUtf8(folder) + "/instrumentstatus.png"));
    status.close();

    // The setup editor of the Qt component, grabbed while it waits for the user, then cancelled.
    bool grabbed = false;
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        if (QWidget *editor = QApplication::activeModalWidget()) {
            grabbed = editor->grab().save(QString::fromUtf8(folder) + "/setupeditor.png");
            editor->close();
        }
    });
    grabber.start(50);
    SetupInstrument(instrument);
    EXPECT_TRUE(grabbed);
}

} // namespace
