// The instrument side of the browser with the real views against the simulated world: connect
// through the scripted chooser, nodes and their memories and folders, the list's columns,
// polling with an injected clock, disconnect, a template reconnected, the tree's Delete of an
// instrument item and a download of listed rows.

#include "browser/actions/commandtable.h"
#include "browser/commands/instrumentcommands.h"
#include "browser/models/listmodel.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/vexroamdoc.h"
#include "browser/views/instrumentstatusdialog.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "browserfixture_helper.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "instrument/instrumenthost.h"
#include "instrument/setupcontrol.h"
#include "instrument/vexinstrument.h"
#include "instrumentbrowser_helper.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>

using instrument::CVexCOM;
using instrument::DownloadResult;
using namespace browser;

namespace fs = std::filesystem;
using vexsrvtest::WorldScope;

namespace {

using InstrumentBrowserGui = browsertest::InstrumentBrowserFixture;
using browsertest::kFile;
using browsertest::kMeter;

/// Runs @p action as the window's event loop runs the handler of one input of the user.
void asUserAction(const std::function<void()> &action)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
}

TEST_F(InstrumentBrowserGui, ConnectedInstrumentsShowTheirNodesMemoriesAndFolders)
{
    connect(kMeter);
    connect(kFile);
    ASSERT_EQ(instruments()->childCount(), 2);
    TreeItem *meter = instruments()->child(0), *file = instruments()->child(1);
    EXPECT_EQ(meter->text(), "vex412.com1");
    EXPECT_EQ(file->text(), "vex575.usb");
    EXPECT_TRUE(m_treeView->IsExpanded(instruments()));
    // The chooser was offered an empty request with the client descriptor.
    EXPECT_EQ(m_host.chooser.calls()[0].rfind("SelectConnection(,{{\"client={vexhaul,", 0), 0u)
        << m_host.chooser.calls()[0];

    // "My Instruments" lists one row per node, the node's id in the hidden fourth column.
    m_treeView->setCurrentItem(instruments());
    const CListModel &model = m_list->Model();
    EXPECT_EQ(model.GetColumnSet(), CListModel::InstrumentColumns);
    ASSERT_EQ(model.GetCount(), 2);
    EXPECT_EQ(model.Text(0, 0), "vex412.com1");
    EXPECT_EQ(model.Text(0, 2), "L(AF)Spl = 64.2 dB");
    EXPECT_EQ(model.Text(0, 3), std::to_string(TreeModel::ItemId(meter)));
    EXPECT_EQ(model.Text(0, 5), "3.02");
    EXPECT_EQ(model.Text(1, 3), std::to_string(TreeModel::ItemId(file)));
    EXPECT_EQ(model.Record(1).m_Flags, 0x42u);
    EXPECT_EQ(model.Image(1), 88);
    EXPECT_EQ(CListModel::ColumnWidth(CListModel::InstrumentColumns, 3), 0);

    // The instrument's memories, in the tree and in the list.
    m_treeView->SetExpanded(file, true);
    ASSERT_EQ(file->childCount(), 2);
    TreeItem *flash = child(file, "flash_volume");
    ASSERT_NE(flash, nullptr);
    m_treeView->setCurrentItem(file);
    EXPECT_EQ(model.GetColumnSet(), CListModel::MemoryColumns);
    ASSERT_EQ(model.GetCount(), 2);
    EXPECT_EQ(model.Text(rowOf("flash_volume"), 1), "Flash");
    EXPECT_EQ(model.Text(rowOf("flash_volume"), 3), "2 MB");
    EXPECT_EQ(model.Text(rowOf("sd_card"), 3), "1024 MB");
    EXPECT_EQ(model.Record(0).m_Flags, 0x12u);
    EXPECT_EQ(m_document->m_pConnection, m_document->Instruments().Find(TreeModel::ItemId(file)).get());

    // A folder: expanded into its sub-folders, listed with the PC columns.
    m_treeView->SetExpanded(flash, true);
    TreeItem *project = child(flash, "Project 001");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->childIndicatorPolicy(), TreeItem::ShowIndicator);
    m_treeView->setCurrentItem(project);
    EXPECT_EQ(model.GetColumnSet(), CListModel::PcColumns);
    ASSERT_EQ(model.GetCount(), 3);
    EXPECT_EQ(model.Text(rowOf("VEX575_FILE_0001_1.wav"), 2), "Recording");
    EXPECT_EQ(model.Record(rowOf("VEX575_FILE_0001.vbf")).m_Flags, 0x22u);
    EXPECT_EQ(m_treeView->Model().GetInstrumentPath(project, true),
              "[My Instruments] [vex575.usb] flash_volume,Project 001");
    EXPECT_EQ(m_document->m_sVexPath, "flash_volume,Project 001");
    m_treeView->SetExpanded(project, true);
    EXPECT_EQ(project->childIndicatorPolicy(), TreeItem::DontShowIndicator);
    EXPECT_TRUE(m_prompter->shown().empty());

    // For looking at the views: VEXHAUL_SCREENSHOTS=<folder> writes what a user sees.
    if (const char *folder = std::getenv("VEXHAUL_SCREENSHOTS")) {
        m_treeView->setCurrentItem(instruments());
        m_document->Scheduler().RunDueEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_window.grab().save(QString::fromUtf8(folder) + "/instruments.png"));
        m_treeView->setCurrentItem(file);
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_window.grab().save(QString::fromUtf8(folder) + "/memories.png"));
        m_treeView->setCurrentItem(project);
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_window.grab().save(QString::fromUtf8(folder) + "/instrumentfolder.png"));
    }
}

TEST_F(InstrumentBrowserGui, PollingShowsStatusAndLevelAsTheInstrumentChanges)
{
    connect(kMeter);
    connect(kFile);
    TreeItem *meter = instruments()->child(0);
    m_treeView->setCurrentItem(instruments());
    pass();
    // Running: the first status image of a Vex412 (58) + 2.
    EXPECT_EQ(TreeModel::InstrumentImage(meter), 60);
    EXPECT_EQ(m_list->Model().Image(0), 60);
    EXPECT_EQ(m_list->Model().Text(0, 2), "L(AF)Spl = 64.2 dB");

    setMeterState("Stopped", "51.7");
    m_now += 14;
    pass(); // not yet due
    EXPECT_EQ(m_list->Model().Image(0), 60);
    m_now += 1;
    pass();
    EXPECT_EQ(m_list->Model().Image(0), 62);
    EXPECT_EQ(m_list->Model().Text(0, 2), "L(AF)Spl = 51.7 dB");

    // Polling off: the row shows the plain image; the node keeps its last one.
    m_treeView->setCurrentItem(meter);
    m_document->GetTreeCommands()->OnPollOnOff();
    EXPECT_FALSE(m_document->Instruments().Find(TreeModel::ItemId(meter))->HasTag("survey"));
    m_treeView->setCurrentItem(instruments());
    m_now += 15;
    pass();
    EXPECT_EQ(m_list->Model().Image(0), 17);
    EXPECT_EQ(TreeModel::InstrumentImage(meter), 62);
}

TEST_F(InstrumentBrowserGui, ANodeDisconnectedDuringAPassIsLeftAlone)
{
    connect(kMeter);
    connect(kFile);
    vexsrv::FaultPlan plan;
    plan.command = "GetRunningStatus";
    plan.answer = "error";
    vexsrv::SetFaults("vex412-meter", plan);
    m_treeView->setCurrentItem(instruments());
    m_document->Scheduler().RunDueEvents(); // the results wait in the queue
    m_treeView->setCurrentItem(instruments()->child(0));
    m_document->GetTreeCommands()->OnDisconnect();
    QCoreApplication::processEvents();
    ASSERT_EQ(instruments()->childCount(), 1);
    EXPECT_EQ(m_treeView->currentItem(), instruments());
    EXPECT_EQ(m_list->Model().GetCount(), 1);
    // Its "polling turned off" message is not shown for an instrument that is gone.
    EXPECT_TRUE(m_prompter->shown().empty());
    EXPECT_NE(vexsrv::CommandLog("vex412-meter").back(), "GetRunningStatus");
}

TEST_F(InstrumentBrowserGui, DisconnectAndReconnectFromATemplate)
{
    connect(kMeter);
    connect(kFile);
    const std::string path = m_world.tree().path("site.vxr");
    ASSERT_TRUE(m_document->OnSaveDocument(path));

    m_treeView->setCurrentItem(instruments()->child(0));
    m_document->GetTreeCommands()->OnDisconnect();
    m_treeView->setCurrentItem(instruments()->child(0));
    m_document->GetTreeCommands()->OnDisconnect();
    EXPECT_EQ(instruments()->childCount(), 0);
    EXPECT_EQ(m_list->Model().GetCount(), 0);
    EXPECT_EQ(m_document->Instruments().Snapshot().size(), 0u);

    // Opening the template (as the main frame does) connects its instruments in order.
    ASSERT_TRUE(m_document->OnOpenDocument(path));
    ASSERT_EQ(m_document->m_StoredConnections, (std::vector<std::string>{kMeter, kFile}));
    m_host.chooser.pushChoice({false, kMeter});
    m_host.chooser.pushChoice({false, kFile});
    m_document->Hub().ReconnectStoredConnections();
    tickUntilConnected(); // the first; the second starts when it has ended
    tickUntilConnected();
    EXPECT_TRUE(m_document->m_StoredConnections.empty());
    ASSERT_EQ(instruments()->childCount(), 2);
    EXPECT_EQ(instruments()->child(0)->text(), "vex412.com1");
    EXPECT_EQ(instruments()->child(1)->text(), "vex575.usb");
    // Each stored text was offered to the chooser, which preselects its instrument.
    ASSERT_EQ(m_host.chooser.calls().size(), 4u);
    EXPECT_NE(m_host.chooser.calls()[2].find("instrument=vex412-meter"), std::string::npos);
}

TEST_F(InstrumentBrowserGui, SavingKeepsTheStoredConnectionsThatAreNotConnected)
{
    const std::string away = "vex960-1.com7,{instrument=away}";
    const std::string path = m_world.tree().path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(path, {kMeter, away, kFile}));
    ASSERT_TRUE(m_document->OnOpenDocument(path));
    m_host.chooser.pushChoice({false, kMeter});
    m_host.chooser.pushChoice({true, ""}); // the user cancels the second one
    m_host.chooser.pushChoice({false, kFile});

    const auto saved = [&] {
        EXPECT_TRUE(m_document->OnSaveDocument(path));
        ConnectionTemplate content;
        EXPECT_EQ(ReadConnectionTemplate(path, content), TemplateStatus::Ok);
        return content.connections;
    };
    // Before "My Instruments" was expanded, and while the first one is being connected.
    EXPECT_EQ(saved(), (std::vector<std::string>{kMeter, away, kFile}));
    m_document->Hub().ReconnectStoredConnections();
    ASSERT_TRUE(m_document->m_Connecting);
    EXPECT_EQ(saved(), (std::vector<std::string>{kMeter, away, kFile}));

    tickUntilConnected();
    tickUntilConnected();
    ASSERT_EQ(instruments()->childCount(), 2);
    // The connected ones as they name themselves, then the one that did not come back.
    EXPECT_EQ(saved(), (std::vector<std::string>{kMeter, kFile, away}));
}

TEST_F(InstrumentBrowserGui, AnInstrumentNamedAgainSharesItsConnectionAndASaveKeepsEveryText)
{
    const std::string path = m_world.tree().path("twice.vxr");
    const std::vector<std::string> stored{kMeter, kMeter, kFile, kMeter};
    ASSERT_TRUE(WriteConnectionTemplate(path, stored));
    ASSERT_TRUE(m_document->OnOpenDocument(path));
    // Only the first text of each instrument goes to the chooser and the server.
    m_host.chooser.pushChoice({false, kMeter});
    m_host.chooser.pushChoice({false, kFile});
    m_document->Hub().ReconnectStoredConnections();
    QElapsedTimer waited;
    waited.start();
    while ((m_document->m_Connecting || !m_document->Hub().PendingStoredConnections().empty()) &&
           waited.elapsed() < 30000)
        tickUntilConnected();
    QCoreApplication::processEvents();
    ASSERT_EQ(instruments()->childCount(), 4);
    const std::vector<instrument::InstrumentNode> nodes = m_document->Instruments().Snapshot();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].instrument, nodes[1].instrument);
    EXPECT_EQ(nodes[0].instrument, nodes[3].instrument);
    EXPECT_NE(nodes[0].instrument, nodes[2].instrument);
    EXPECT_EQ(m_host.chooser.calls().size(), 2u);

    // A save keeps every text as often as the template held it.
    ASSERT_TRUE(m_document->OnSaveDocument(path));
    ConnectionTemplate content;
    ASSERT_EQ(ReadConnectionTemplate(path, content), TemplateStatus::Ok);
    EXPECT_EQ(content.connections, stored);

    // Disconnecting one of the nodes leaves the shared connection to the others.
    m_treeView->setCurrentItem(instruments()->child(0));
    m_document->GetTreeCommands()->OnDisconnect();
    ASSERT_EQ(instruments()->childCount(), 3);
    EXPECT_EQ(m_document->ItemInstrument(instruments()->child(0))->Command("getconnection"), kMeter);
}

TEST_F(InstrumentBrowserGui, DeleteOnTheTreeAndDownloadOfListedRows)
{
    connect(kFile);
    TreeItem *file = instruments()->child(0);
    m_treeView->SetExpanded(file, true);
    TreeItem *sd = child(file, "sd_card");
    m_treeView->SetExpanded(sd, true);
    ASSERT_EQ(sd->childCount(), 1);

    // Delete on a node does nothing; on a folder of the instrument it asks and sends "deletefile".
    m_treeView->setCurrentItem(file);
    m_treeView->OnDelete();
    EXPECT_EQ(instruments()->childCount(), 1);
    m_treeView->setCurrentItem(sd->child(0));
    m_prompter->push(ui::Answer::No);
    m_treeView->OnDelete();
    EXPECT_TRUE(fs::exists(m_world.world() + "/vex575-file/sd_card/Project 002"));
    m_prompter->push(ui::Answer::Yes);
    m_treeView->setCurrentItem(sd->child(0));
    m_treeView->OnDelete();
    EXPECT_FALSE(fs::exists(m_world.world() + "/vex575-file/sd_card/Project 002"));
    EXPECT_EQ(sd->childCount(), 0);
    const std::vector<std::string> log = vexsrv::CommandLog("vex575-file");
    EXPECT_NE(std::find(log.begin(), log.end(), "deletefile {sd_card,Project 002}"), log.end());

    // The rows of a listed folder download into the transfer folder.
    TreeItem *flash = child(file, "flash_volume");
    m_treeView->SetExpanded(flash, true);
    TreeItem *project = child(flash, "Project 001");
    ASSERT_NE(project, nullptr);
    m_treeView->setCurrentItem(project);
    selectAllRows("flash_volume,Project 001");
    const FileIdList selected = m_document->CopyList();
    EXPECT_TRUE(m_document->DownloadFiles(1)); // only the file list format downloads
    EXPECT_EQ(m_document->CopyList(), selected);
    const DownloadResult downloaded = m_document->DownloadFiles(CVexRoamDoc::kFileListFormat);
    ASSERT_TRUE(downloaded);
    EXPECT_FALSE(m_document->m_bRendering);
    ASSERT_EQ(downloaded.arrived.size(), 3u);
    for (const FILE_ID &id : downloaded.arrived) {
        EXPECT_EQ(id.m_Flags, 0x21u);
        const std::string local = UnescapeListText(id.m_Path);
        EXPECT_EQ(local.rfind(m_host.transfer + "/VEX575_XFILE/", 0), 0u) << local;
        EXPECT_TRUE(fs::exists(local)) << local;
    }
}

TEST_F(InstrumentBrowserGui, RowsWithHostileNamesAreNotDownloaded)
{
    vexsrv::FaultPlan plan;
    plan.hostileNames = true;
    vexsrv::SetFaults("vex412-meter", plan);
    connect(kMeter);
    TreeItem *meter = instruments()->child(0);
    m_treeView->SetExpanded(meter, true);
    TreeItem *memory = child(meter, "Internal");
    m_treeView->SetExpanded(memory, true);
    TreeItem *folder = child(memory, "MEAS01");
    ASSERT_NE(folder, nullptr);
    m_treeView->setCurrentItem(folder);
    // The instrument lists "..", "../escape.vbf", "a/b.vbf" and an empty name besides its files.
    ASSERT_EQ(m_list->Model().GetCount(), 6);
    selectAllRows("Internal,MEAS01");
    const DownloadResult downloaded = m_document->DownloadFiles(CVexRoamDoc::kFileListFormat);
    EXPECT_FALSE(downloaded);
    ASSERT_EQ(m_prompter->shown().size(), 1u);
    EXPECT_NE(m_prompter->shown()[0].text.find("\"../escape.vbf\" is no plain file name"), std::string::npos)
        << m_prompter->shown()[0].text;
    // The two real files arrived; nothing was asked for under the hostile names.
    ASSERT_EQ(downloaded.arrived.size(), 2u);
    for (const FILE_ID &id : downloaded.arrived)
        EXPECT_EQ(UnescapeListText(id.m_Path).rfind(m_host.transfer + "/VEX412/Internal/MEAS01/", 0), 0u);
    const int requests = static_cast<int>(vexsrvtest::SentLines("vex412-meter", "getfile ").size());
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(fs::exists(m_world.tree().path("escape.vbf")));
    EXPECT_FALSE(fs::exists(m_host.transfer + "/escape.vbf"));
}

/// Names with blanks at their ends travel byte for byte: the row " lead.vbf" deletes and fetches
/// that file, never "lead.vbf"; a name list text cannot carry whole is not listed, and said so.
TEST_F(InstrumentBrowserGui, NamesWithBlanksAreNeverTakenForAnotherFile)
{
    const std::string folderPath = m_world.world() + "/vex412-meter/Internal/BLANKS";
    connect(kMeter); // seeds the world
    for (const char *name : {" lead.vbf", "lead.vbf", "trail.vbf ", "trail.vbf", "  "})
        m_world.tree().write(std::string("world/vex412-meter/Internal/BLANKS/") + name, std::string("bytes of [") + name + "]");
    TreeItem *meter = instruments()->child(0);
    ASSERT_NE(meter, nullptr);
    m_treeView->SetExpanded(meter, true);
    TreeItem *memory = child(meter, "Internal");
    ASSERT_NE(memory, nullptr);
    m_treeView->SetExpanded(memory, true);
    TreeItem *folder = child(memory, "BLANKS");
    ASSERT_NE(folder, nullptr);
    m_treeView->setCurrentItem(folder);
    std::vector<std::string> names;
    for (int row = 0; row < m_list->Model().GetCount(); ++row)
        names.push_back(m_list->Model().Text(row, 0));
    EXPECT_EQ(names, (std::vector<std::string>{" lead.vbf", "lead.vbf", "trail.vbf"}));
    const std::vector<std::string> texts = m_prompter->texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("\"trail.vbf\" followed by blanks"), std::string::npos) << texts[0];

    // The row " lead.vbf" fetches its own bytes.
    m_list->SelectRows({rowOf(" lead.vbf")});
    m_list->GetSelectedFileIds();
    const DownloadResult downloaded = m_document->DownloadFiles(CVexRoamDoc::kFileListFormat);
    ASSERT_TRUE(downloaded);
    ASSERT_EQ(downloaded.arrived.size(), 1u);
    const std::string local = UnescapeListText(downloaded.arrived.front().m_Path);
    EXPECT_EQ(local, m_host.transfer + "/VEX412/Internal/BLANKS/ lead.vbf");
    EXPECT_EQ(vexhaul::test::TempTree::read(local), "bytes of [ lead.vbf]");

    // Deleting it deletes that file alone.
    m_treeView->setCurrentItem(folder);
    m_list->SelectRows({rowOf(" lead.vbf")});
    m_prompter->push(ui::Answer::Yes);
    m_list->OnDelete();
    EXPECT_FALSE(fs::exists(folderPath + "/ lead.vbf"));
    EXPECT_EQ(vexhaul::test::TempTree::read(folderPath + "/lead.vbf"), "bytes of [lead.vbf]");
    EXPECT_TRUE(fs::exists(folderPath + "/trail.vbf "));
}

/// An item the instrument refuses to delete is named with the instrument's own error text, from
/// the list and from the tree.
TEST_F(InstrumentBrowserGui, ARefusedInstrumentDeleteIsTold)
{
    connect(kMeter); // seeds the world
    m_world.tree().write("world/vex412-meter/Internal/GONE/x.vbf", "x");
    m_world.tree().write("world/vex412-meter/Internal/GONE/sub/y.vbf", "y");
    TreeItem *meter = instruments()->child(0);
    ASSERT_NE(meter, nullptr);
    m_treeView->SetExpanded(meter, true);
    TreeItem *memory = child(meter, "Internal");
    ASSERT_NE(memory, nullptr);
    m_treeView->SetExpanded(memory, true);
    TreeItem *folder = child(memory, "GONE");
    ASSERT_NE(folder, nullptr);
    m_treeView->SetExpanded(folder, true);
    const std::string gone = m_world.world() + "/vex412-meter/Internal/GONE";

    // Each item vanishes on the instrument after it was listed.
    TreeItem *sub = child(folder, "sub");
    ASSERT_NE(sub, nullptr);
    m_treeView->setCurrentItem(sub);
    fs::remove_all(gone + "/sub");
    m_prompter->push(ui::Answer::Yes);
    m_treeView->OnDelete();
    std::vector<std::string> texts = m_prompter->texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("Internal/GONE/sub: Not found on vex412-meter"), std::string::npos) << texts.back();

    m_treeView->setCurrentItem(folder);
    ASSERT_GE(rowOf("x.vbf"), 0);
    fs::remove(gone + "/x.vbf");
    m_list->SelectRows({rowOf("x.vbf")});
    m_prompter->push(ui::Answer::Yes);
    m_list->OnDelete();
    texts = m_prompter->texts();
    EXPECT_NE(texts.back().find("Internal/GONE/x.vbf: Not found on vex412-meter"), std::string::npos) << texts.back();
}

} // namespace

TEST_F(InstrumentBrowserGui, ASilentInstrumentCostsOneBoundAndOneMessagePerUserAction)
{
    connect(kMeter);
    connect(kFile);
    TreeItem *file = instruments()->child(1);
    m_treeView->SetExpanded(file, true);
    TreeItem *flash = child(file, "flash_volume");
    m_treeView->SetExpanded(flash, true);
    TreeItem *project = child(flash, "Project 001");
    ASSERT_NE(project, nullptr);
    m_treeView->setCurrentItem(project);
    selectAllRows("flash_volume,Project 001");

    instrument::CVexInstrument *meter =
        m_document->Instruments().Find(TreeModel::ItemId(instruments()->child(0))).get();
    ASSERT_NE(meter, nullptr);
    const std::chrono::milliseconds previous = CVexCOM::CommandTimeout();
    // A bound the message still calls "1 second"; an action that waited for it twice would take
    // two of them, with room for a busy machine below three.
    constexpr int kBoundMs = 1000;
    CVexCOM::SetCommandTimeout(std::chrono::milliseconds(kBoundMs));
    vexsrv::FaultPlan silent;
    silent.hold = true; // every command, a reconnection's too
    vexsrv::SetFaults("vex575-file", silent);
    vexsrv::SetFaults("vex412-meter", silent);
    const auto lost = [](const std::string &name) {
        return "The instrument \"" + name + "\" did not answer within 1 second; its connection is taken as lost.";
    };

    struct Step {
        const char *name;
        std::function<void()> action;
        const char *silent; ///< the instrument the one message names
    };
    const Step steps[] = {
        {"download", [&] { m_document->DownloadFiles(CVexRoamDoc::kFileListFormat); }, "vex575.usb"},
        {"expand a node", [&] { m_treeView->SetExpanded(instruments()->child(0), true); }, "vex412.com1"},
        {"status", [&] { ShowInstrumentStatus(meter); }, "vex412.com1"},
        {"setup", [&] { instrument::SetupInstrument(meter); }, "vex412.com1"},
    };
    // The setup asks for the server's component first, as the application's dialogs answer it
    // in the program; a silent instrument never gets as far as showing it.
    vexsrv::SetGuiFactory([] { return std::make_unique<vexsrv::ScriptedVexSrvGUI>(); });
    // A status dialog would wait for an answer: it is counted and closed.
    int statusDialogs = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&statusDialogs] {
        if (auto *dialog =
                qobject_cast<browser::InstrumentStatusDialog *>(QApplication::activeModalWidget())) {
            ++statusDialogs;
            dialog->reject();
        }
    });
    closer.start(20);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = m_prompter->texts().size();
        QElapsedTimer took;
        took.start();
        asUserAction(step.action);
        EXPECT_LT(took.elapsed(), 3 * kBoundMs);
        const std::vector<std::string> texts = m_prompter->texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end()),
                  std::vector<std::string>{lost(step.silent)});
    }
    EXPECT_EQ(statusDialogs, 0) << "a silent instrument has no status to show";
    vexsrv::SetGuiFactory({});
    CVexCOM::SetCommandTimeout(previous);
    vexsrv::ClearFaults();
    vexsrv::ReleaseHeldReplies("vex575-file");
    vexsrv::ReleaseHeldReplies("vex412-meter");
}
