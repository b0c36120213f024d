// The main frame and its browser windows, driven as a user would: the pane layout, every
// toolbar button, menu item and key against its command id, the first window maximised, the
// view-style, pane and help commands, and opening templates.
#include "mainframe_helper.h"

// Opens browser windows on a real main frame and checks what the user would find there: sizes,
// captions, focus, command states and opened files. The fixture gives each test a new frame
// without documents; a test adds windows by command, key or OnFileNew and calls settle before
// reading anything that depends on layout, focus or posted events. Dialogs and the manual viewer
// are replaced by functions that record the call or answer at once. Command states come either
// from state(), which updates all commands first, or straight from the QAction when the update
// itself is under test.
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

    // Both sizes are read at the fixture's 1400 x 1000 window, which is high enough for a 600
    // pixel list with a preview below it.
    EXPECT_EQ(outer->sizes()[0], 150);
    EXPECT_EQ(inner->sizes()[0], 600);
    EXPECT_GT(inner->sizes()[1], 0); // the preview takes what remains

    // Like a static splitter: the list keeps its height while it fits and gets it back.
    m_frame->resize(1000, 600);
    settle();
    // A main window 600 high also holds the menu bar, toolbar, status bar and preview, so a list
    // of 600 cannot fit and has to give way.
    EXPECT_LT(inner->sizes()[0], 600);
    // Higher than the 1000 the test began with, so there is surely room for the full list again.
    m_frame->resize(1400, 1100);
    settle();
    EXPECT_EQ(inner->sizes()[0], 600);
    // The tree's width comes through the change from 1400 to 1000 and back unchanged.
    EXPECT_EQ(outer->sizes()[0], 150);
}

// Three windows are opened before events are served, so only the order of opening can decide which
// one is maximised. The ids come from the fixture's counter, which starts at 0 and is raised
// before use: the windows get 1, 2 and 3, and the same numbers appear in their titles.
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
    // The main caption takes in a window's title only while that window is active and maximised,
    // so the first one has to be activated before the caption is read.
    m_frame->MdiArea()->setActiveSubWindow(frameOf(first));
    EXPECT_EQ(m_frame->windowTitle(), "VexHaul " + QString(version::kShortText) + " - [VexHaul #1]");
    // The list keeps the order of opening, although the first window was activated last.
    EXPECT_EQ(m_frame->Documents(), (std::vector<CVexRoamDoc *>{first, second, third}));
}

// Compares the toolbar, menus and keys with literal tables, position by position. The ids are
// written as numbers and not as the named constants, so a changed constant shows up here as well.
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
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(toolbar.size()));
    for (size_t i = 0; i < toolbar.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "button " << i);
        // A separator is an action of its own in Qt's list, so the 0 entries keep the two lists in
        // step. It has no command to compare, hence the skip that follows.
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
    // The part of an item's text after the tab is the key shown at the right of the menu. It is
    // only text; whether the key works is checked further down against the actions' shortcuts.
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
        // As with the toolbar, equal lengths are required first, because the loop indexes the
        // table by the menu's positions.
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
        // Gathers the id of every action that has the key. Comparing the whole vector with a
        // single id fails for a key that is missing (empty) and for one held by two actions (two
        // entries), which Qt would treat as ambiguous and run neither.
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
        // insert() answers false in its second member for a value already present, so a repeated
        // id fails at the action that repeats it.
        EXPECT_TRUE(ids.insert(commandIdOf(a)).second);
        EXPECT_TRUE(names.insert(a->objectName()).second);
    }
    // The set holds one id for each distinct action, so equal sizes mean that no row of the table
    // went without an action.
    EXPECT_EQ(ids.size(), CommandTable().size());
}

// Sends real key presses, so the route from shortcut to active window is tested and not just the
// command. F6 goes from tree to list to preview and round to the tree again; Shift+F6 goes the
// other way, which from the tree means straight to the preview.
TEST_F(MainFrameGui, KeysRunTheirCommandsThroughTheActiveWindow)
{
    QTest::keyClick(m_frame.get(), Qt::Key_N, Qt::ControlModifier);
    settle();
    ASSERT_EQ(m_frame->Documents().size(), 1u);
    CVexRoamDoc *document = m_frame->Documents()[0];
    // The round of F6 depends on where the focus is, so it is put on the tree for a known start.
    document->GetTreeView()->setFocus();
    settle();

    // Each press goes to the widget that has the focus at that moment, as a keyboard's would, so
    // every step starts from the result of the one before.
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
    // rfind with position 0 can match only at the very start, so the result 0 means "begins with".
    // The rest of the dump is left open.
    EXPECT_EQ(document->GetPreview()->GetText().rfind("m_pConnection= 0x0 \r\n", 0), 0u);
}

// Switches the list through its four styles and checks after each switch that the commands follow.
// Line up is enabled in the two icon styles, small and large, and disabled in List and Details.
// state() updates the commands before each reading, so no menu has to be opened.
TEST_F(MainFrameGui, ViewStyleCommandsFollowTheList)
{
    // Without a browser window there is no list pane: every style command is disabled.
    for (int id : {ID_VIEW_SMALLICON, ID_VIEW_LARGEICON, ID_VIEW_LIST, ID_VIEW_DETAILS, ID_VIEW_LINEUP,
                   ID_VIEW_BYNAME})
        EXPECT_FALSE(state(id).enabled) << id;

    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    CVexRListView *list = document->GetListView();
    // A new window starts in Report style, which is the one the Details command marks.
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
    // Run through the command set and not by triggering the QAction, so that the checks after it
    // see only what the command itself does to the mark and the style.
    m_frame->Actions().Execute(ID_VIEW_BYNAME);
    EXPECT_FALSE(state(ID_VIEW_BYNAME).checked);
    EXPECT_EQ(list->GetStyle(), CVexRListView::List);

    // Commands nobody handles yet are disabled; Connect belongs to the document.
    EXPECT_FALSE(state(ID_EDIT_CUT).enabled);
    EXPECT_TRUE(state(ID_CONNECT).enabled);
    // Sets the flag by hand in place of a running connection attempt; the next state() call asks
    // the document again and finds Connect disabled.
    document->m_Connecting = true;
    EXPECT_FALSE(state(ID_CONNECT).enabled);
}

// The toolbar is only hidden, while the status bar is hidden and shown again, so both directions
// are covered. isHidden() is asked because it tells whether the bar itself was hidden, whatever
// the state of the windows around it.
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
    // The panes are found by object name, so these four names have to stay as they are in the
    // status bar.
    for (const char *name : {"messagePane", "CAP", "NUM", "SCRL"})
        EXPECT_NE(m_frame->statusBar()->findChild<QLabel *>(name), nullptr) << name;
}

TEST_F(MainFrameGui, HelpOpensTheManualInTheProgramsFolder)
{
    std::vector<std::string> opened;
    // Records the path instead of starting a viewer. The function refers to a local of this test;
    // TearDown takes it out again.
    SetManualOpener([&](const std::string &path) { opened.push_back(path); });
    const std::string manual = QCoreApplication::applicationDirPath().toStdString() + "/manual.pdf";
    EXPECT_EQ(ManualPath(), manual);
    ManualFileLock lock;
    // Taken before the first change to the manual and held to the end of the test, since other
    // test processes use the same path.
    ASSERT_TRUE(lock.Acquire());
    m_frame->OnFileNew();
    settle();

    // Makes sure that the manual is missing, even if an earlier run left one behind.
    QFile::remove(QString::fromStdString(manual));
    action(ID_HELP)->trigger(); // a missing manual: nothing opens, nothing is said
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(m_prompter->shown().empty());

    QFile file(QString::fromStdString(manual));
    // Opening for writing creates the file, and it stays empty: Help is expected to hand over the
    // path, not to read the contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    action(ID_HELP)->trigger();
    action(ID_HELP_FINDER)->trigger();
    QFile::remove(QString::fromStdString(manual));
    // One entry for each of the two commands; the attempt with the missing file added none.
    EXPECT_EQ(opened, (std::vector<std::string>{manual, manual}));
}

TEST_F(MainFrameGui, TheBuiltManualIsTheOneHelpOpens)
{
    // The build wrote the manual from its Markdown text; it reads as the user manual.
    const std::string built = VEXHAUL_BUILT_MANUAL;
    ASSERT_TRUE(std::filesystem::is_regular_file(built)) << built;
    QProcess reader;
    // The "-" makes pdftotext write to standard output, where the test can read it without a
    // further file.
    reader.start(QStringLiteral("/usr/bin/pdftotext"), {QString::fromStdString(built), QStringLiteral("-")});
    // False after 10 s, and also when the program could not be started, hence the hint about the
    // package.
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
    // Without overwrite_existing, copy_file throws when a manual is already there.
    std::filesystem::copy_file(built, manual, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> opened;
    SetManualOpener([&](const std::string &path) { opened.push_back(path); });
    m_frame->OnFileNew();
    settle();
    // F1 and the Help Topics item are two commands with different ids, so both are tried; each
    // must open the same path.
    QTest::keyClick(m_frame.get(), Qt::Key_F1);
    action(ID_HELP_FINDER)->trigger();
    std::filesystem::remove(manual);
    EXPECT_EQ(opened, (std::vector<std::string>{manual, manual}));
}

TEST_F(MainFrameGui, LockKeyPanesShowTheKeysOrGoWhereNoStateIsKnown)
{
    const auto pane = [this](const char *name) { return m_frame->statusBar()->findChild<QLabel *>(name); };
    // A null text stands for a hidden pane and an empty one for a pane that is shown with its key
    // off. For caps and scroll on, the three panes read "CAP", "" and "SCRL"; with no state at
    // all, all three are hidden.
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
        // The reader refers to the current case, so it is valid only within this pass of the loop.
        SetLockKeyReader([&c] { return c.keys; });
        // Called directly, so the test need not wait for the frame to read the keys by itself.
        m_frame->UpdateLockIndicators();
        int i = 0;
        // The names stand in the order of the texts in the table, which i follows.
        for (const char *name : {"CAP", "NUM", "SCRL"}) {
            ASSERT_NE(pane(name), nullptr);
            EXPECT_EQ(pane(name)->isHidden(), c.texts[i] == nullptr) << name;
            if (c.texts[i] != nullptr) {
                EXPECT_EQ(pane(name)->text().toStdString(), c.texts[i]) << name;
            }
            ++i;
        }
    }
    // An empty function ends the scripted reading, so the next update asks the platform itself.
    SetLockKeyReader({});
    // Offscreen the platform tells no state: the panes are hidden.
    m_frame->UpdateLockIndicators();
    EXPECT_TRUE(pane("CAP")->isHidden());
}

TEST_F(MainFrameGui, OpeningTemplatesMakesOneWindowPerFile)
{
    const std::string path = m_tree.path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(path, {"vex575,usb,1"}));
    // Answers in place of the file dialog with the template written above, and checks that the
    // command asks for a file to open, not to save.
    SetTemplateFileChooser([&](QWidget *, TemplateDialog kind, const std::string &) {
        EXPECT_EQ(kind, TemplateDialog::Open);
        return path;
    });
    action(ID_FILE_OPEN)->trigger();
    settle();
    ASSERT_EQ(m_frame->Documents().size(), 1u);
    CVexRoamDoc *document = m_frame->Documents()[0];
    // The title is the file's name without its folder.
    EXPECT_EQ(document->GetTitle(), "site.vxr");
    // The new window's tree has taken the stored connections to connect them.
    EXPECT_TRUE(document->m_StoredConnections.empty());
    EXPECT_TRUE(frameOf(document)->isMaximized());

    // The same file again activates its window; an unreadable one opens none.
    EXPECT_EQ(m_frame->OpenDocumentFile(path), document);
    EXPECT_EQ(m_frame->OpenDocumentFile(m_tree.write("bad.vxr", "plain text")), nullptr);
    EXPECT_EQ(m_frame->Documents().size(), 1u);
    // The single message is the one for bad.vxr; opening the good file twice said nothing.
    EXPECT_EQ(m_prompter->texts().size(), 1u);
}

// Clicks through the tree and the list and compares five commands after each step. The steps build
// on one another: each starts from the selection and focus the one before has left, so their order
// is part of the test.
TEST_F(MainFrameGui, CommandStatesFollowEachSelectionWithoutAMenu)
{
    // Puts the home folder inside the temporary tree, so that My Measurements lists a.txt and Sub
    // and not the files of whoever runs the test.
    struct HomeApp : AppServices {
        std::string home;
        std::string GetHomeFolder() override { return home; }
    } app;
    app.UseSettingsFile(m_tree.path("home.ini"));
    app.home = m_tree.mkdir("Meas");
    m_tree.write("Meas/a.txt", "a");
    m_tree.mkdir("Meas/Sub");
    // Set before the window is opened, so the window works with this home folder from its start.
    SetApp(&app);
    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    CVexRTreeView *tree = document->GetTreeView();
    CVexRListView *list = document->GetListView();
    // An item view takes its mouse events in the viewport, and visualItemRect gives viewport
    // coordinates, so the click is sent there.
    const auto clickItem = [tree](TreeItem *item) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    };
    const auto clickRow = [list](const char *name) {
        QTreeView *view = list->DetailsView();
        // Looked up at each click, because the rows change with the folder that is listed.
        const int row = browserRow(*list, name);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->Model().index(row, 0)).center());
    };
    // Same order as the flags in each case: enabled[i] belongs to ids[i].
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
             // Ctrl+click on the selected row takes it out of the selection. The list still shows
             // the folder but has nothing selected, so Delete, Rename and Copy go off and New
             // folder comes on.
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
    // The last step shows that focus counts as well as selection: My Instruments stays selected in
    // the tree, but moving into the empty list turns Delete off while Connect stays on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        settle(); // no menu opens, nothing asks for an update
        // Reads the actions directly. state() would update them all first and so hide a missing
        // update after a selection change.
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(action(ids[i])->isEnabled(), c.enabled[i]) << "command " << ids[i];
    }
    // The frame goes while app is still installed, since its windows were working with it; then
    // app, a local of this test, is taken out before it ends. The reset in TearDown finds nothing
    // left to do.
    m_frame.reset();
    SetApp(nullptr);
}
