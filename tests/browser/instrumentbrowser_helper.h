#pragma once

// The instrument side of the browser with the real views against a private simulated world:
// a document with its three views, a scripted chooser and prompter, a test clock for polling
// and the measurement and transfer folders in the test's tree.

#include "browser/browserhub.h"
#include "browser/commands/treeinstrumentcommands.h"
#include "browser/models/listmodel.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "browserfixture_helper.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "instrument/instrumenthost.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedenv.h"
#include "support/scopedprompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace browsertest {

using vexsrvtest::WorldScope;

class InstrumentBrowserHost : public instrument::InstrumentHost {
public:
    vexsrv::IVexSrvGUI *ConnectionChooser() override { return &chooser; }
    std::string TransferFolder() override { return transfer; }
    vexsrv::ScriptedVexSrvGUI chooser;
    std::string transfer;
};

inline const char *const kMeter = "vex412.com1,{instrument=vex412-meter}";
inline const char *const kFile = "vex575.usb,{instrument=vex575-file}";

class InstrumentBrowserFixture : public testing::Test {
protected:
    void SetUp() override
    {
        m_app.UseSettingsFile(m_world.tree().path("VexHaul.ini"));
        m_app.home = m_world.tree().mkdir("My Measurements");
        common::SetApp(&m_app);
        m_host.transfer = m_world.tree().path("transfer");
        instrument::SetInstrumentHost(&m_host);
        // Passes run when the test says so, at the time the test sets.
        browser::CVexRoamDoc::SetSchedulerClock([this] { return m_now.load(); });
        m_document = std::make_unique<browser::CVexRoamDoc>(1);
        m_treeView = new browser::CVexRTreeView(m_document.get());
        m_list = new browser::CVexRListView(m_document.get());
        m_preview = new browser::CVexRPreview(m_document.get());
        m_document->SetViews(m_treeView, m_list, m_preview);
        browsertest::ShowViews(m_window, m_treeView, m_list, m_preview);
        ASSERT_TRUE(m_document->OnNewDocument());
    }
    void TearDown() override
    {
        m_document->OnCloseDocument();
        delete m_treeView;
        delete m_list;
        delete m_preview;
        m_document.reset();
        browser::CVexRoamDoc::SetSchedulerClock({});
        instrument::SetInstrumentHost(nullptr);
        common::SetApp(nullptr);
    }

    browser::TreeItem *instruments()
    {
        return m_treeView->Model().RootItem(browser::CVexRTreeView::MyInstruments);
    }
    browser::TreeItem *child(browser::TreeItem *parent, const QString &text)
    {
        return ChildItem(parent, text);
    }
    /// Ticks the connect timer until the attempt has ended (each tick waits up to 10 ms), for
    /// at most 30 s: a loaded machine can take seconds to start the simulated server.
    void tickUntilConnected()
    {
        QElapsedTimer waited;
        waited.start();
        // A stored connection starts from the event loop once the one before it has ended.
        while (!m_document->m_Connecting && !m_document->Hub().PendingStoredConnections().empty() &&
               waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (m_document->m_Connecting && waited.elapsed() < 30000)
            m_document->Hub().OnConnectTimer();
        EXPECT_FALSE(m_document->m_Connecting);
    }
    /// Connects @p connection through the tree's Connect on "My Instruments".
    void connect(const std::string &connection)
    {
        m_host.chooser.pushChoice({false, connection});
        m_treeView->setCurrentItem(instruments());
        m_document->GetTreeCommands()->OnConnect();
        tickUntilConnected();
    }
    int rowOf(const std::string &name) const { return RowOf(m_list->Model(), name); }
    /// One scheduler pass at the current time; its results are applied as events are served.
    void pass()
    {
        m_document->Scheduler().RunDueEvents();
        QCoreApplication::processEvents();
    }
    /// Every listed row of the instrument folder @p path into the copy list, as the list's
    /// selection builder gathers them.
    void selectAllRows(const std::string &path)
    {
        FileIdList items;
        std::vector<std::string> names;
        for (int row = 0; row < m_list->Model().GetCount(); ++row) {
            const std::string name = EscapeListText(m_list->Model().Text(row, 0));
            items.push_back({0, m_list->Model().Record(row).m_Flags, "{" + path + "," + name + "}", {}, {}});
            names.push_back(name);
        }
        m_document->SetCopyList(std::move(items), std::move(names));
    }
    void setMeterState(const std::string &status, const std::string &level)
    {
        const std::string path = m_world.world() + "/vex412-meter/instrument.ini";
        std::string text = vexhaul::test::TempTree::read(path);
        for (const auto &[key, value] :
             {std::pair<std::string, std::string>{"Status=", status}, {"Level=", level}}) {
            const size_t at = text.find("\n" + key) + 1;
            text.replace(at, text.find('\n', at) - at, key + value);
        }
        m_world.tree().write("world/vex412-meter/instrument.ini", text);
    }

    WorldScope m_world;
    /// Files the program trashes go to the test's own trash.
    vexhaul::test::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_world.tree().mkdir("data")};
    /// The application's services with the measurement folder in the test's tree.
    class FixtureApp : public common::AppServices {
    public:
        std::string GetHomeFolder() override { return home; }
        std::string home;
    };
    FixtureApp m_app;
    InstrumentBrowserHost m_host;
    vexhaul::test::ScopedPrompter m_prompter;
    std::atomic<int32_t> m_now{100000};
    QWidget m_window;
    std::unique_ptr<browser::CVexRoamDoc> m_document;
    browser::CVexRTreeView *m_treeView = nullptr;
    browser::CVexRListView *m_list = nullptr;
    browser::CVexRPreview *m_preview = nullptr;
};

} // namespace browsertest
