// The main frame and its browser windows, driven as a user would: the pane layout, every
// toolbar button, menu item and key against its command id, the first window maximised, the
// view-style, pane and help commands, and opening templates.
#include "app/childframe.h"
#include "app/doctemplate.h"
#include "app/lockkeys.h"
#include "app/mainframe.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandmenu.h"
#include "browser/actions/commandtable.h"
#include "browser/browserhub.h"
#include "browser/commands/manual.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/templates/templatefilechooser.h"
#include "browser/vexroamdoc.h"
#include "browser/views/previewprint.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "platform/ui/ui.h"
#include "platform/version/version.h"
#include "support/temptree.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QMdiArea>
#include <QMenu>
#include <QFontDialog>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <vector>

using browser::BuildCommandMenu;
using browser::CommandTable;
using browser::CommandUI;
using browser::CVexRListView;
using browser::CVexRoamDoc;
using browser::CVexRPreview;
using browser::CVexRTreeView;
using browser::ID_CONNECT;
using browser::ID_DELETE;
using browser::ID_EDIT_COPY;
using browser::ID_EDIT_CUT;
using browser::ID_FILE_OPEN;
using browser::ID_FILE_PRINT;
using browser::ID_FILE_PRINT_SETUP;
using browser::ID_HELP;
using browser::ID_HELP_FINDER;
using browser::ID_NEW_FOLDER;
using browser::ID_RENAME;
using browser::ID_SELECT_DISPLAY_FONT;
using browser::ID_SELECT_PRINTER_FONT;
using browser::ID_SEPARATOR;
using browser::ID_TEXT_DUMP;
using browser::ID_VIEW_BYNAME;
using browser::ID_VIEW_DETAILS;
using browser::ID_VIEW_LARGEICON;
using browser::ID_VIEW_LINEUP;
using browser::ID_VIEW_LIST;
using browser::ID_VIEW_SMALLICON;
using browser::ID_VIEW_STATUS_BAR;
using browser::ID_VIEW_TOOLBAR;
using browser::ManualPath;
using browser::PreviewPrinter;
using browser::ResetSharedPreviewFonts;
using browser::SetDefaultPrinterQuery;
using browser::SetFontChooser;
using browser::SetManualOpener;
using browser::SetPageSetupRunner;
using browser::SetPrintDialogRunner;
using browser::SetTemplateFileChooser;
using browser::TemplateDialog;
using browser::TreeItem;
using browser::TreeModel;
using browser::WriteConnectionTemplate;
using common::App;
using common::AppServices;
using common::SetApp;
using namespace app;

namespace {

using vexhaul::test::TempTree;

int browserRow(const CVexRListView &list, const char *name)
{
    for (int row = 0; row < list.Model().GetCount(); ++row)
        if (list.Model().Text(row, 0) == name)
            return row;
    return -1;
}

int commandIdOf(const QAction *action)
{
    return action->property("commandId").toInt();
}

/// The manual beside the test program is shared by every test process of this program, and
/// ctest runs them side by side: a test that writes or removes it holds this lock meanwhile.
class ManualFileLock {
public:
    ManualFileLock() : m_lock(QString::fromStdString(ManualPath() + ".lock")) {}
    bool Acquire() { return m_lock.tryLock(60000); }

private:
    QLockFile m_lock;
};

class MainFrameGui : public testing::Test {
protected:
    void SetUp() override
    {
        App().UseSettingsFile(m_tree.path("VexHaul.ini"));
        auto prompter = std::make_unique<ui::ScriptedPrompter>();
        m_prompter = prompter.get();
        m_previous = ui::setPrompter(std::move(prompter));
        m_frame = std::make_unique<CMainFrame>([this] { return ++m_lastId; });
        m_frame->resize(1400, 1000);
        m_frame->show();
        QApplication::setActiveWindow(m_frame.get());
        settle();
    }
    void TearDown() override
    {
        m_frame.reset();
        ui::setPrompter(std::move(m_previous));
        SetTemplateFileChooser({});
        SetManualOpener({});
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    CChildFrame *frameOf(CVexRoamDoc *document) const
    {
        for (QMdiSubWindow *window : m_frame->MdiArea()->subWindowList()) {
            auto *frame = qobject_cast<CChildFrame *>(window);
            if (frame != nullptr && frame->GetDocument() == document)
                return frame;
        }
        return nullptr;
    }
    QAction *action(int id) const { return m_frame->Actions().Action(id); }
    CommandUI state(int id) const
    {
        m_frame->Actions().UpdateAll();
        return {action(id)->isEnabled(), action(id)->isChecked(), action(id)->text().toStdString()};
    }

    TempTree m_tree;
    int m_lastId = 0;
    std::unique_ptr<CMainFrame> m_frame;
    ui::ScriptedPrompter *m_prompter = nullptr;
    std::unique_ptr<ui::Prompter> m_previous;
};

} // namespace

TEST_F(MainFrameGui, BrowserWindowSplitsIntoTreeListAndPreview)
{
    CVexRoamDoc *document = m_frame->OnFileNew();
    ASSERT_NE(document, nullptr);
    settle();
    CChildFrame *frame = frameOf(document);
    ASSERT_NE(frame, nullptr);
    QSplitter *outer = frame->OuterSplitter();
    QSplitter *inner = frame->InnerSplitter();
    ASSERT_EQ(outer->orientation(), Qt::Horizontal);
    ASSERT_EQ(outer->count(), 2);
    EXPECT_EQ(outer->widget(0), document->GetTreeView());
    EXPECT_EQ(outer->widget(1), inner);
    ASSERT_EQ(inner->orientation(), Qt::Vertical);
    ASSERT_EQ(inner->count(), 2);
    EXPECT_EQ(inner->widget(0), document->GetListView());
    EXPECT_EQ(inner->widget(1), document->GetPreview());

    EXPECT_EQ(outer->sizes()[0], 150);
    EXPECT_EQ(inner->sizes()[0], 600);
    EXPECT_GT(inner->sizes()[1], 0); // the preview takes what remains

    // Like a static splitter: the list keeps its height while it fits and gets it back.
    m_frame->resize(1000, 600);
    settle();
    EXPECT_LT(inner->sizes()[0], 600);
    m_frame->resize(1400, 1100);
    settle();
    EXPECT_EQ(inner->sizes()[0], 600);
    EXPECT_EQ(outer->sizes()[0], 150);
}

TEST_F(MainFrameGui, FirstBrowserWindowOpensMaximisedAndLaterOnesDoNot)
{
    CVexRoamDoc *first = m_frame->OnFileNew();
    CVexRoamDoc *second = m_frame->OnFileNew();
    CVexRoamDoc *third = m_frame->OnFileNew();
    settle();
    EXPECT_TRUE(frameOf(first)->isMaximized());
    EXPECT_FALSE(frameOf(second)->isMaximized());
    EXPECT_FALSE(frameOf(third)->isMaximized());
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(third->GetId(), 3);
    EXPECT_EQ(second->GetTitle(), "VexHaul #2");
    EXPECT_EQ(frameOf(third)->windowTitle(), "VexHaul #3");
    m_frame->MdiArea()->setActiveSubWindow(frameOf(first));
    EXPECT_EQ(m_frame->windowTitle(), "VexHaul " + QString(version::kShortText) + " - [VexHaul #1]");
    EXPECT_EQ(m_frame->Documents(), (std::vector<CVexRoamDoc *>{first, second, third}));
}

TEST_F(MainFrameGui, ToolbarMenusAndKeysMapToTheirCommandIds)
{
    // The toolbar, left to right, with its tooltips; 0 is a separator.
    const std::vector<std::pair<int, const char *>> toolbar = {
        {57600, "New browser"},
        {57601, "Open connection template"},
        {57603, "Save connection template"},
        {0, ""},
        {20778, "Connect"},
        {20782, "Disconnect selected instrument"},
        {0, ""},
        {20779, "Refresh"},
        {0, ""},
        {57635, "Cut"},
        {57634, "Copy"},
        {57637, "Paste"},
        {0, ""},
        {20780, "Delete"},
        {0, ""},
        {57607, "Print"},
        {0, ""},
        {59409, "Large Icons"},
        {59408, "Small Icons"},
        {59410, "List"},
        {59411, "Details"},
        {0, ""},
        {57664, "About"},
        {20788, "Text dump"},
        {20789, "Start instrument measurement"},
        {20791, "Stop instrument measurement"},
        {20790, "Perform instrument setup"},
    };
    const QList<QAction *> buttons = m_frame->ToolBar()->actions();
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(toolbar.size()));
    for (size_t i = 0; i < toolbar.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "button " << i);
        EXPECT_EQ(buttons[i]->isSeparator(), toolbar[i].first == 0);
        if (toolbar[i].first == 0)
            continue;
        EXPECT_EQ(commandIdOf(buttons[i]), toolbar[i].first);
        EXPECT_EQ(buttons[i]->toolTip().toStdString(), toolbar[i].second);
        EXPECT_FALSE(buttons[i]->icon().isNull());
    }

    struct Popup {
        const char *title;
        std::vector<std::pair<int, const char *>> items;
    };
    const std::vector<Popup> menus = {
        {"&File", {{20793, "&Rename\tCtrl+R"}, {20780, "Delete\tCtrl+D"}, {20792, "New folder"}, {0, ""},
                   {57665, "E&xit"}}},
        {"&Edit", {{57643, "&Undo\tCtrl+Z"}, {0, ""}, {57635, "Cu&t\tCtrl+X"}, {57634, "&Copy\tCtrl+C"},
                   {57637, "&Paste\tCtrl+V"}}},
        {"&View", {{59392, "&Toolbar"}, {59393, "&Status Bar"}, {0, ""}, {20783, "&Options"}}},
        {"&Help", {{57667, "&Help Topics"}, {0, ""}, {57664, "&About VexHaul..."}}},
    };
    const QList<QAction *> bar = m_frame->menuBar()->actions();
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(menus.size()));
    for (size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(menus[m].title);
        EXPECT_EQ(bar[m]->text().toStdString(), menus[m].title);
        const QList<QAction *> items = bar[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->isSeparator(), menus[m].items[i].first == 0);
            if (menus[m].items[i].first == 0)
                continue;
            EXPECT_EQ(commandIdOf(items[i]), menus[m].items[i].first);
            EXPECT_EQ(items[i]->text().toStdString(), menus[m].items[i].second);
        }
    }

    // Each key reaches exactly one action of the window; Ctrl+R and Ctrl+D, which the menu
    // shows, work too.
    const std::vector<std::pair<const char *, int>> keys = {
        {"Ctrl+N", 57600},      {"Ctrl+O", 57601},    {"Ctrl+S", 57603},        {"Ctrl+P", 57607},
        {"Ctrl+Z", 57643},      {"Ctrl+X", 57635},    {"Ctrl+C", 57634},        {"Ctrl+V", 57637},
        {"Alt+Backspace", 57643}, {"Shift+Del", 57635}, {"Ctrl+Ins", 57634},    {"Shift+Ins", 57637},
        {"F6", 57680},          {"Shift+F6", 57681},  {"F1", 57670},            {"Ctrl+R", 20793},
        {"Ctrl+D", 20780},
    };
    for (const auto &[key, id] : keys) {
        SCOPED_TRACE(key);
        std::vector<int> found;
        for (QAction *a : m_frame->actions()) {
            if (a->shortcuts().contains(QKeySequence(QString::fromUtf8(key))))
                found.push_back(commandIdOf(a));
        }
        EXPECT_EQ(found, std::vector<int>{id});
    }

    // Every row of the table is one action, with a unique id and object name.
    std::set<int> ids;
    std::set<QString> names;
    for (QAction *a : m_frame->Actions().Actions()) {
        EXPECT_TRUE(ids.insert(commandIdOf(a)).second);
        EXPECT_TRUE(names.insert(a->objectName()).second);
    }
    EXPECT_EQ(ids.size(), CommandTable().size());
}

TEST_F(MainFrameGui, KeysRunTheirCommandsThroughTheActiveWindow)
{
    QTest::keyClick(m_frame.get(), Qt::Key_N, Qt::ControlModifier);
    settle();
    ASSERT_EQ(m_frame->Documents().size(), 1u);
    CVexRoamDoc *document = m_frame->Documents()[0];
    document->GetTreeView()->setFocus();
    settle();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    // The list hands its focus to the view of its current style.
    EXPECT_EQ(QApplication::focusWidget(), document->GetListView()->CurrentView());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), document->GetPreview());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), document->GetTreeView());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), document->GetPreview());

    // Text dump is the document's command: it reaches the preview.
    action(ID_TEXT_DUMP)->trigger();
    EXPECT_EQ(document->GetPreview()->GetText().rfind("m_pConnection= 0x0 \r\n", 0), 0u);
}

TEST_F(MainFrameGui, ViewStyleCommandsFollowTheList)
{
    // Without a browser window there is no list pane: every style command is disabled.
    for (int id : {ID_VIEW_SMALLICON, ID_VIEW_LARGEICON, ID_VIEW_LIST, ID_VIEW_DETAILS, ID_VIEW_LINEUP,
                   ID_VIEW_BYNAME})
        EXPECT_FALSE(state(id).enabled) << id;

    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    CVexRListView *list = document->GetListView();
    EXPECT_EQ(list->GetStyle(), CVexRListView::Report);
    EXPECT_TRUE(state(ID_VIEW_DETAILS).checked);
    EXPECT_FALSE(state(ID_VIEW_SMALLICON).checked);
    EXPECT_FALSE(state(ID_VIEW_LINEUP).enabled);

    action(ID_VIEW_SMALLICON)->trigger();
    EXPECT_EQ(list->GetStyle(), CVexRListView::SmallIcon);
    EXPECT_TRUE(state(ID_VIEW_SMALLICON).checked);
    EXPECT_FALSE(state(ID_VIEW_DETAILS).checked);
    EXPECT_TRUE(state(ID_VIEW_LINEUP).enabled);

    action(ID_VIEW_LARGEICON)->trigger();
    EXPECT_EQ(list->GetStyle(), CVexRListView::Icon);
    EXPECT_TRUE(state(ID_VIEW_LINEUP).enabled);
    action(ID_VIEW_LIST)->trigger();
    EXPECT_EQ(list->GetStyle(), CVexRListView::List);
    EXPECT_FALSE(state(ID_VIEW_LINEUP).enabled);

    // Sorting by name is enabled, never marked, and changes nothing.
    EXPECT_TRUE(state(ID_VIEW_BYNAME).enabled);
    m_frame->Actions().Execute(ID_VIEW_BYNAME);
    EXPECT_FALSE(state(ID_VIEW_BYNAME).checked);
    EXPECT_EQ(list->GetStyle(), CVexRListView::List);

    // Commands nobody handles yet are disabled; Connect belongs to the document.
    EXPECT_FALSE(state(ID_EDIT_CUT).enabled);
    EXPECT_TRUE(state(ID_CONNECT).enabled);
    document->m_Connecting = true;
    EXPECT_FALSE(state(ID_CONNECT).enabled);
}

TEST_F(MainFrameGui, ToolbarAndStatusBarCommandsShowAndHideThem)
{
    EXPECT_TRUE(state(ID_VIEW_TOOLBAR).checked);
    action(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_TRUE(m_frame->ToolBar()->isHidden());
    EXPECT_FALSE(state(ID_VIEW_TOOLBAR).checked);
    action(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_TRUE(m_frame->statusBar()->isHidden());
    EXPECT_FALSE(state(ID_VIEW_STATUS_BAR).checked);
    action(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_FALSE(m_frame->statusBar()->isHidden());
    for (const char *name : {"messagePane", "CAP", "NUM", "SCRL"})
        EXPECT_NE(m_frame->statusBar()->findChild<QLabel *>(name), nullptr) << name;
}

TEST_F(MainFrameGui, HelpOpensTheManualInTheProgramsFolder)
{
    std::vector<std::string> opened;
    SetManualOpener([&](const std::string &path) { opened.push_back(path); });
    const std::string manual = QCoreApplication::applicationDirPath().toStdString() + "/manual.pdf";
    EXPECT_EQ(ManualPath(), manual);
    ManualFileLock lock;
    ASSERT_TRUE(lock.Acquire());
    m_frame->OnFileNew();
    settle();

    QFile::remove(QString::fromStdString(manual));
    action(ID_HELP)->trigger(); // a missing manual: nothing opens, nothing is said
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(m_prompter->shown().empty());

    QFile file(QString::fromStdString(manual));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    action(ID_HELP)->trigger();
    action(ID_HELP_FINDER)->trigger();
    QFile::remove(QString::fromStdString(manual));
    EXPECT_EQ(opened, (std::vector<std::string>{manual, manual}));
}

TEST_F(MainFrameGui, TheBuiltManualIsTheOneHelpOpens)
{
    // The build wrote the manual from its Markdown text; it reads as the user manual.
    const std::string built = VEXHAUL_BUILT_MANUAL;
    ASSERT_TRUE(std::filesystem::is_regular_file(built)) << built;
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/pdftotext"), {QString::fromStdString(built), QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(10000)) << "pdftotext (poppler-utils) is needed";
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    for (const char *part : {"VexHaul user manual", "Starting VexRoam", "The browser window", "Instruments",
                             "Conversions, overviews and reports", "Connection templates", "Options", "Automation",
                             "gdbus call", "Files VexRoam reads and writes"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;

    // Beside the program, F1 and Help Topics open it.
    const std::string manual = ManualPath();
    ManualFileLock lock;
    ASSERT_TRUE(lock.Acquire());
    std::filesystem::copy_file(built, manual, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> opened;
    SetManualOpener([&](const std::string &path) { opened.push_back(path); });
    m_frame->OnFileNew();
    settle();
    QTest::keyClick(m_frame.get(), Qt::Key_F1);
    action(ID_HELP_FINDER)->trigger();
    std::filesystem::remove(manual);
    EXPECT_EQ(opened, (std::vector<std::string>{manual, manual}));
}

TEST_F(MainFrameGui, LockKeyPanesShowTheKeysOrGoWhereNoStateIsKnown)
{
    const auto pane = [this](const char *name) { return m_frame->statusBar()->findChild<QLabel *>(name); };
    const struct {
        const char *what;
        std::optional<LockKeyStates> keys;
        const char *texts[3];
    } cases[] = {
        {"no state (Wayland, offscreen)", std::nullopt, {nullptr, nullptr, nullptr}},
        {"caps and scroll on", LockKeyStates{true, false, true}, {"CAP", "", "SCRL"}},
        {"num on", LockKeyStates{false, true, false}, {"", "NUM", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetLockKeyReader([&c] { return c.keys; });
        m_frame->UpdateLockIndicators();
        int i = 0;
        for (const char *name : {"CAP", "NUM", "SCRL"}) {
            ASSERT_NE(pane(name), nullptr);
            EXPECT_EQ(pane(name)->isHidden(), c.texts[i] == nullptr) << name;
            if (c.texts[i] != nullptr) {
                EXPECT_EQ(pane(name)->text().toStdString(), c.texts[i]) << name;
            }
            ++i;
        }
    }
    SetLockKeyReader({});
    // Offscreen the platform tells no state: the panes are hidden.
    m_frame->UpdateLockIndicators();
    EXPECT_TRUE(pane("CAP")->isHidden());
}

TEST_F(MainFrameGui, OpeningTemplatesMakesOneWindowPerFile)
{
    const std::string path = m_tree.path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(path, {"vex575,usb,1"}));
    SetTemplateFileChooser([&](QWidget *, TemplateDialog kind, const std::string &) {
        EXPECT_EQ(kind, TemplateDialog::Open);
        return path;
    });
    action(ID_FILE_OPEN)->trigger();
    settle();
    ASSERT_EQ(m_frame->Documents().size(), 1u);
    CVexRoamDoc *document = m_frame->Documents()[0];
    EXPECT_EQ(document->GetTitle(), "site.vxr");
    // The new window's tree has taken the stored connections to connect them.
    EXPECT_TRUE(document->m_StoredConnections.empty());
    EXPECT_TRUE(frameOf(document)->isMaximized());

    // The same file again activates its window; an unreadable one opens none.
    EXPECT_EQ(m_frame->OpenDocumentFile(path), document);
    EXPECT_EQ(m_frame->OpenDocumentFile(m_tree.write("bad.vxr", "plain text")), nullptr);
    EXPECT_EQ(m_frame->Documents().size(), 1u);
    EXPECT_EQ(m_prompter->texts().size(), 1u);
}

TEST_F(MainFrameGui, CommandStatesFollowEachSelectionWithoutAMenu)
{
    struct HomeApp : AppServices {
        std::string home;
        std::string GetHomeFolder() override { return home; }
    } app;
    app.UseSettingsFile(m_tree.path("home.ini"));
    app.home = m_tree.mkdir("Meas");
    m_tree.write("Meas/a.txt", "a");
    m_tree.mkdir("Meas/Sub");
    SetApp(&app);
    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    CVexRTreeView *tree = document->GetTreeView();
    CVexRListView *list = document->GetListView();
    const auto clickItem = [tree](TreeItem *item) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    };
    const auto clickRow = [list](const char *name) {
        QTreeView *view = list->DetailsView();
        const int row = browserRow(*list, name);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->Model().index(row, 0)).center());
    };
    const int ids[] = {ID_CONNECT, ID_DELETE, ID_RENAME, ID_NEW_FOLDER, ID_EDIT_COPY};
    const struct {
        const char *what;
        std::function<void()> act;
        // Connect, Delete, Rename, New folder, Copy
        std::array<bool, 5> enabled;
    } cases[] = {
        {"click My Instruments",
         [&] { clickItem(tree->Model().RootItem(CVexRTreeView::MyInstruments)); },
         {true, true, false, false, false}},
        {"click My Measurements",
         [&] { clickItem(tree->Model().RootItem(CVexRTreeView::MyMeasurements)); },
         {false, false, false, false, true}},
        {"click a file row", [&] { clickRow("a.txt"); }, {false, true, true, false, true}},
        {"ctrl-click it off",
         [&] {
             QTreeView *view = list->DetailsView();
             const int row = browserRow(*list, "a.txt");
             QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                               view->visualRect(list->Model().index(row, 0)).center());
         },
         {false, false, false, true, false}},
        {"click My Computer",
         [&] { clickItem(tree->Model().RootItem(CVexRTreeView::MyComputer)); },
         {false, false, false, false, false}},
        {"click My Instruments again",
         [&] { clickItem(tree->Model().RootItem(CVexRTreeView::MyInstruments)); },
         {true, true, false, false, false}},
        {"then into the empty list",
         [&] { list->DetailsView()->setFocus(); },
         {true, false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        settle(); // no menu opens, nothing asks for an update
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(action(ids[i])->isEnabled(), c.enabled[i]) << "command " << ids[i];
    }
    m_frame.reset();
    SetApp(nullptr);
}

TEST_F(MainFrameGui, WindowTitleFollowsTheSelectedItemOfItsOwnWindow)
{
    CVexRoamDoc *first = m_frame->OnFileNew();
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    CChildFrame *firstFrame = frameOf(first);
    CChildFrame *secondFrame = frameOf(second);
    CVexRTreeView *tree = second->GetTreeView();
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    EXPECT_EQ(secondFrame->windowTitle(), "[My Computer]");
    // "My Instruments" and no item show the document's name, never the previous item's path.
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyInstruments));
    EXPECT_EQ(secondFrame->windowTitle(), "VexHaul #2");
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    tree->setCurrentItem(nullptr);
    EXPECT_EQ(secondFrame->windowTitle(), "VexHaul #2");

    // The main window names the maximised window's item; another window's tree changes nothing.
    CVexRTreeView *firstTree = first->GetTreeView();
    firstTree->setCurrentItem(firstTree->Model().RootItem(CVexRTreeView::MyComputer));
    m_frame->MdiArea()->setActiveSubWindow(firstFrame);
    settle();
    ASSERT_TRUE(firstFrame->isMaximized());
    EXPECT_EQ(m_frame->windowTitle().toStdString(), VexRoamTitle() + " - [[My Computer]]");
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    settle();
    EXPECT_EQ(m_frame->windowTitle().toStdString(), VexRoamTitle() + " - [[My Computer]]");
    firstTree->setCurrentItem(firstTree->Model().RootItem(CVexRTreeView::MyInstruments));
    settle();
    EXPECT_EQ(m_frame->windowTitle().toStdString(), VexRoamTitle() + " - [VexHaul #1]");
}

TEST_F(MainFrameGui, TheCaptionNamesAFolderBeforeItsListingRuns)
{
    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    CChildFrame *frame = frameOf(document);
    CVexRTreeView *tree = document->GetTreeView();
    // A long listing runs while the window repaints: the caption already names what is listed.
    std::vector<QString> captions;
    QObject::connect(&document->GetListView()->Model(), &QAbstractItemModel::modelReset, frame,
                     [&] { captions.push_back(frame->windowTitle()); });
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    ASSERT_FALSE(captions.empty());
    for (const QString &caption : captions)
        EXPECT_EQ(caption.toStdString(), "[My Computer]");
}

TEST_F(MainFrameGui, CaptionNamesTheActiveWindowWhileAnotherIsMaximised)
{
    CVexRoamDoc *first = m_frame->OnFileNew();
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    CChildFrame *firstFrame = frameOf(first);
    CChildFrame *secondFrame = frameOf(second);
    const std::string plain = VexRoamTitle();
    const struct {
        const char *what;
        std::function<void()> step;
        std::string caption;
    } steps[] = {
        {"second opened over the maximised first", [] {}, plain},
        {"first active again", [&] { m_frame->MdiArea()->setActiveSubWindow(firstFrame); },
         plain + " - [VexHaul #1]"},
        {"second active", [&] { m_frame->MdiArea()->setActiveSubWindow(secondFrame); }, plain},
        {"second's item changes",
         [&] {
             second->GetTreeView()->setCurrentItem(
                 second->GetTreeView()->Model().RootItem(CVexRTreeView::MyComputer));
         },
         plain},
        {"second maximised", [&] { secondFrame->showMaximized(); }, plain + " - [[My Computer]]"},
        {"second restored", [&] { secondFrame->showNormal(); }, plain},
        {"second closed", [&] { secondFrame->close(); }, plain + " - [VexHaul #1]"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        settle();
        EXPECT_EQ(m_frame->windowTitle().toStdString(), s.caption);
        // The menu bar's restore and close buttons are there only for an active maximised window.
        const QMdiSubWindow *active = m_frame->MdiArea()->activeSubWindow();
        const QWidget *controls = m_frame->menuBar()->cornerWidget(Qt::TopRightCorner);
        EXPECT_EQ(controls != nullptr && controls->isVisible(), active != nullptr && active->isMaximized());
    }
}

TEST_F(MainFrameGui, ClosedWindowsGoWhileTheMainWindowIsStillWhole)
{
    // A closed window is deleted later; if the main window goes first, that window's document
    // still serves events while it stops its poller, and those events reach the main window's
    // timers. Each window must therefore go while the main window is still a whole CMainFrame.
    CVexRoamDoc *first = m_frame->OnFileNew();
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    QWidget *mainWindow = m_frame.get();
    std::vector<bool> wholeWhenGone;
    for (CVexRoamDoc *document : {first, second}) {
        QObject::connect(frameOf(document), &QObject::destroyed, [&wholeWhenGone, mainWindow] {
            wholeWhenGone.push_back(dynamic_cast<CMainFrame *>(mainWindow) != nullptr);
        });
    }
    frameOf(second)->close();
    settle();
    m_frame.reset();
    EXPECT_EQ(wholeWhenGone, (std::vector<bool>{true, true}));
}

TEST_F(MainFrameGui, PrintWritesThePreviewTextAndIsGreyWithNothingToPrint)
{
    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    EXPECT_FALSE(action(ID_FILE_PRINT)->isEnabled());
    const std::string pdf = m_tree.path("printed.pdf");
    int dialogs = 0;
    SetPrintDialogRunner([&](QWidget *, QPrinter &printer) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return dialogs > 1; // the first print is cancelled
    });
    document->GetPreview()->SetText("Harbour North gate\r\nL(AF)Spl = 61.2 dB\r\n");
    settle();
    EXPECT_TRUE(action(ID_FILE_PRINT)->isEnabled());
    action(ID_FILE_PRINT)->trigger();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    QTest::keyClick(m_frame.get(), Qt::Key_P, Qt::ControlModifier);
    SetPrintDialogRunner({});
    EXPECT_EQ(dialogs, 2);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(10000)) << "pdftotext (poppler-utils) is needed";
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Harbour North gate"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("L(AF)Spl = 61.2 dB"))) << text.toStdString();

    // Print setup runs the page setup of the same printer.
    bool setUp = false;
    SetPageSetupRunner([&](QWidget *, QPrinter &printer) {
        setUp = &printer == &PreviewPrinter();
        return true;
    });
    action(ID_FILE_PRINT_SETUP)->trigger();
    SetPageSetupRunner({});
    EXPECT_TRUE(setUp);
}

TEST_F(MainFrameGui, FontCommandsSetTheWindowsFontsAndLaterWindowsStartFromThem)
{
    ResetSharedPreviewFonts();
    CVexRoamDoc *first = m_frame->OnFileNew();
    settle();
    CVexRPreview *preview = first->GetPreview();
    EXPECT_EQ(preview->font().family(), "Courier");
    EXPECT_EQ(preview->font().pixelSize(), 13);
    std::vector<std::pair<std::string, bool>> asked;
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(15);
    chosen.setBold(true);
    SetFontChooser([&](QWidget *, const QFont &initial, bool forPrinter) -> std::optional<QFont> {
        asked.push_back({initial.family().toStdString(), forPrinter});
        return chosen;
    });

    action(ID_SELECT_DISPLAY_FONT)->trigger();
    EXPECT_EQ(preview->font().family(), "DejaVu Sans");
    EXPECT_TRUE(preview->font().bold());

    // No printer: the printer font is refused, nothing changes.
    SetDefaultPrinterQuery([] { return false; });
    action(ID_SELECT_PRINTER_FONT)->trigger();
    EXPECT_EQ(m_prompter->texts(), std::vector<std::string>{"Cannot get printer device defaults."});
    EXPECT_FALSE(preview->PrinterFont().has_value());
    EXPECT_FALSE(state(ID_SELECT_PRINTER_FONT).checked);

    SetDefaultPrinterQuery([] { return true; });
    chosen.setBold(false);
    action(ID_SELECT_PRINTER_FONT)->trigger();
    ASSERT_TRUE(preview->PrinterFont().has_value());
    EXPECT_EQ(preview->PrintFont().pointSize(), 15);
    EXPECT_TRUE(state(ID_SELECT_PRINTER_FONT).checked);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"Courier", false}, {"DejaVu Sans", true}}));
    SetFontChooser({});
    SetDefaultPrinterQuery({});

    // A later window starts with Courier 13 px in the other attributes of the chosen display
    // font, and with the chosen printer font.
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    const QFont later = second->GetPreview()->font();
    EXPECT_EQ(later.family(), "Courier");
    EXPECT_EQ(later.pixelSize(), 13);
    EXPECT_TRUE(later.bold());
    ASSERT_TRUE(second->GetPreview()->PrinterFont().has_value());
    EXPECT_EQ(second->GetPreview()->PrinterFont()->family(), "DejaVu Sans");
    ResetSharedPreviewFonts();
}

TEST_F(MainFrameGui, Screenshot)
{
    // For looking at the window: VEXHAUL_SCREENSHOTS=<folder> writes what a user sees.
    const char *folder = std::getenv("VEXHAUL_SCREENSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "set VEXHAUL_SCREENSHOTS to a folder to write screenshots";
    CVexRoamDoc *document = m_frame->OnFileNew();
    CVexRTreeView *tree = document->GetTreeView();
    // Connected instruments of each model family, some with a running status.
    const struct {
        const char *label;
        int image;
    } instruments[] = {{"vex407 (serial)", 16}, {"vex412 (usb)", 60}, {"vex415 (usb)", 19}, {"vex423 (lan)", 44},
                       {"vex952 (usb)", 21},    {"vex562 (lan)", 75}, {"vex575 (usb)", 83}};
    TreeItem *instrumentRoot = tree->Model().RootItem(CVexRTreeView::MyInstruments);
    for (const auto &instrument : instruments) {
        document->Hub().InsertInstrumentItem(instrument.label, "");
        document->Hub().SetInstrumentImage(
            TreeModel::ItemId(instrumentRoot->child(instrumentRoot->childCount() - 1)), instrument.image);
    }
    // One level of each root, as a user opens them: expanding everything would walk the whole
    // file system under "My Computer", endlessly where a link points back up.
    for (CVexRTreeView::Root root : {CVexRTreeView::MyInstruments, CVexRTreeView::MyMeasurements,
                                     CVexRTreeView::MyComputer})
        tree->SetExpanded(tree->Model().RootItem(root), true);
    document->DumpState();
    m_frame->OnFileNew();
    m_frame->MdiArea()->setActiveSubWindow(frameOf(document));
    settle();
    EXPECT_TRUE(m_frame->grab().save(QString::fromUtf8(folder) + "/mainframe.png"));
    m_frame->menuBar()->actions()[2]->menu()->popup(m_frame->mapToGlobal(QPoint(60, 20)));
    settle();
    EXPECT_TRUE(m_frame->menuBar()->actions()[2]->menu()->grab().save(QString::fromUtf8(folder) + "/viewmenu.png"));
    EXPECT_TRUE(m_frame->ToolBar()->grab().save(QString::fromUtf8(folder) + "/toolbar.png"));
    // The preview's own menu and the dialogs its commands open.
    std::unique_ptr<QMenu> previewMenu(BuildCommandMenu(
        document->GetPreview(),
        {{ID_FILE_PRINT, ID_FILE_PRINT_SETUP, ID_SEPARATOR, ID_SELECT_DISPLAY_FONT, ID_SELECT_PRINTER_FONT}, {}}));
    ASSERT_NE(previewMenu, nullptr);
    previewMenu->popup(m_frame->mapToGlobal(QPoint(400, 600)));
    settle();
    EXPECT_TRUE(previewMenu->grab().save(QString::fromUtf8(folder) + "/previewmenu.png"));
    previewMenu->close();
    QPrintDialog print(&PreviewPrinter(), m_frame.get());
    print.show();
    settle();
    EXPECT_TRUE(print.grab().save(QString::fromUtf8(folder) + "/printdialog.png"));
    print.close();
    QPageSetupDialog setup(&PreviewPrinter(), m_frame.get());
    setup.show();
    settle();
    EXPECT_TRUE(setup.grab().save(QString::fromUtf8(folder) + "/pagesetup.png"));
    setup.close();
    QFontDialog fonts(document->GetPreview()->font(), m_frame.get());
    fonts.show();
    settle();
    EXPECT_TRUE(fonts.grab().save(QString::fromUtf8(folder) + "/fontdialog.png"));
    fonts.close();
}
