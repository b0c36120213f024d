// Browsing the PC with the real views: tree expansion and selection, the list's rows, sorting by
// header clicks, view styles, the preview of each row kind, bad input and the context menus.
#include "browser/actions/commandmenu.h"
#include "browser/actions/commandtable.h"
#include "browser/browserhub.h"
#include "browser/commands/measurementcommands.h"
#include "browser/models/pclisting.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "browserfixture_helper.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "support/temptree.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using common::AppServices;
using common::SetApp;
using namespace browser;
using vexhaul::test::TempTree;

namespace {

// Answers the home folder question with whatever path a test puts in home, so "My Measurements"
// points into the temporary tree instead of the user's own folder.
class BrowserTestApp : public AppServices {
public:
    std::string home;
    std::string GetHomeFolder() override { return home; }
};

// Builds the tree, list and preview around one document in a real window, over a temporary folder.
// Tests drive them through selections and mouse or key events, then read the results from the
// models. The views are constructed with the fixture, before SetUp installs the application
// services; listing starts only when a test selects or expands something.
class PcBrowserGui : public testing::Test {
protected:
    void SetUp() override
    {
        // Settings go to a file inside the temporary tree, so a run neither reads nor changes the
        // user's settings. Both the settings file and home are set before SetApp makes the object
        // visible to the program.
        m_app.UseSettingsFile(m_tree.path("VexHaul.ini"));
        m_app.home = m_tree.path("Meas");
        SetApp(&m_app);
        browsertest::WriteMixedFolder(m_tree, "Meas");
        // This is the one entry of Sub; later tests rely on Sub listing exactly one row and having
        // no subfolders.
        m_tree.write("Meas/Sub/inner.txt", "inner");
        m_document.SetViews(m_treeView, m_list, m_preview);
        browsertest::ShowViews(m_window, m_treeView, m_list, m_preview);
    }
    // Runs before the members are destroyed, so the global pointer is cleared while m_app still
    // exists.
    void TearDown() override { SetApp(nullptr); }

    TreeItem *home() { return m_treeView->Model().RootItem(CVexRTreeView::MyMeasurements); }
    /// Expands and selects "My Measurements", which lists the fixture folder.
    void listHome()
    {
        // Expanding first creates the child items, so tests can take home()->child(...) right
        // after this call. Selecting then fills the list with the folder's rows.
        m_treeView->SetExpanded(home(), true);
        m_treeView->setCurrentItem(home());
    }
    // Looks the row up by name on each call, because sorting or another listing moves rows. It
    // needs m_list, so it cannot be used once a test has deleted the list.
    int rowOf(const std::string &name) { return browsertest::RowOf(m_list->Model(), name); }
    // Sends a real click to the middle of the row's first cell. visualRect is in viewport
    // coordinates, so the event goes to the viewport and not to the view. The row must exist and
    // the details view must be the one showing, otherwise the rectangle is of no use.
    void clickRow(int row)
    {
        QTreeView *view = m_list->DetailsView();
        const QRect rect = view->visualRect(m_list->Model().index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Declaration order matters: the temporary tree comes first and is therefore destroyed last,
    // and m_document precedes the views because their initializers take its address.
    TempTree m_tree;
    BrowserTestApp m_app;
    QWidget m_window;
    CVexRoamDoc m_document{1};
    CVexRTreeView *m_treeView = new CVexRTreeView(&m_document);
    CVexRListView *m_list = new CVexRListView(&m_document);
    CVexRPreview *m_preview = new CVexRPreview(&m_document);
};

} // namespace

TEST_F(PcBrowserGui, ExpandAndSelectListsFolders)
{
    TreeItem *computer = m_treeView->Model().RootItem(CVexRTreeView::MyComputer);
    m_treeView->SetExpanded(computer, true);
    // The number of drives depends on the machine, so only the first one, the root folder, is
    // checked by value.
    ASSERT_GE(computer->childCount(), 1);
    EXPECT_EQ(m_treeView->Model().GetPcPath(computer->child(0), false), "/");
    // With true the path is the one meant for display: a drive gets the "[My Computer] " prefix,
    // while "My Measurements" below gives its plain path.
    EXPECT_EQ(m_treeView->Model().GetPcPath(computer->child(0), true), "[My Computer] /");
    m_treeView->setCurrentItem(computer);
    EXPECT_EQ(m_list->Model().GetCount(), computer->childCount());
    // A drive row carries exactly the 0x8 flag; folder rows are recognised by 0x10 in the sorting
    // test.
    EXPECT_EQ(m_list->Model().Record(0).m_Flags, 0x8u);

    listHome();
    // Only folders become tree items: of the ten entries listed below, just Project and Sub appear
    // here.
    ASSERT_EQ(home()->childCount(), 2);
    EXPECT_EQ(home()->child(0)->text(), "Project");
    EXPECT_EQ(TreeModel::Kind(home()->child(0)), TreeModel::ProjectFolderNode);
    EXPECT_EQ(home()->child(1)->text(), "Sub");
    EXPECT_EQ(m_treeView->Model().GetPcPath(home(), true), m_tree.path("Meas"));
    EXPECT_EQ(m_list->GetCurrentFolder(), m_tree.path("Meas"));
    // The order before any header click: folders first, then files, each group ascending by name.
    const std::vector<std::string> names = {"Project", "Sub", "garbage.vbf", "level.vbf", "notes.txt", "raw407.vbf",
                                            "raw412.vbf", "setup.par", "sheet.xlsx", "sound.wav"};
    // Asserted rather than expected, since the loop below reads one row for each name.
    ASSERT_EQ(m_list->Model().GetCount(), static_cast<int>(names.size()));
    for (size_t row = 0; row < names.size(); ++row)
        EXPECT_EQ(m_list->Model().Text(static_cast<int>(row), 0), names[row]);
    // What the details view shows, by column.
    const QAbstractItemModel *shown = m_list->DetailsView()->model();
    // Read through the model attached to the view and Qt's roles, so this covers what the user
    // sees and not only the records behind it.
    EXPECT_EQ(shown->headerData(2, Qt::Horizontal).toString(), "Type");
    EXPECT_EQ(shown->index(rowOf("raw407.vbf"), 2).data().toString(), "Level data");
    EXPECT_EQ(shown->index(rowOf("raw407.vbf"), 5).data().toString(), "151 ver. 2.60");

    TreeItem *sub = home()->child(1);
    // The id is taken before expanding and selecting, so the lookup at the end shows that neither
    // step replaced the item or changed its id.
    const int64_t subId = TreeModel::ItemId(sub);
    m_treeView->SetExpanded(sub, true);
    m_treeView->setCurrentItem(sub);
    EXPECT_EQ(m_list->Model().GetCount(), 1);
    // Sub holds a file but no folder, so once it has been expanded the tree stops offering an
    // expander for it.
    EXPECT_EQ(sub->childIndicatorPolicy(), TreeItem::DontShowIndicator);
    EXPECT_EQ(m_treeView->Model().FindItem(subId), sub);
}

TEST_F(PcBrowserGui, HeaderClicksSortEachColumnBothWays)
{
    listHome();
    QHeaderView *header = m_list->DetailsView()->header();
    const CListModel &model = m_list->Model();
    for (int column = 0; column < CListModel::kColumnCount; ++column) {
        // The order true, false follows the clicks: the first click on a column sorts ascending,
        // the second descending.
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (ascending ? " ascending" : " descending"));
            // Read before the click, this is the direction the coming click will use, not the one
            // now shown. It is therefore true for a column not yet clicked, even for names that
            // already stand in ascending order.
            EXPECT_EQ(m_list->IsSortAscending(column), ascending);
            // The middle of the section keeps clear of its edges, where a drag would resize the
            // column. The viewport position already allows for sideways scrolling.
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            // CompareItems is given the direction, so neighbours must compare as at most 0 both
            // ways; 0 admits equal values. Ten rows give nine pairs.
            for (int row = 1; row < model.GetCount(); ++row)
                EXPECT_LE(CListModel::CompareItems(model.Record(row - 1), model.Record(row), column, ascending), 0)
                    << model.Text(row - 1, 0) << " / " << model.Text(row, 0);
            // Direction moves folders as well as values: whatever the column, ascending puts a
            // folder on top and descending puts a file there.
            const bool folderFirst = (model.Record(0).m_Flags & 0x10) != 0;
            EXPECT_EQ(folderFirst, ascending);
        }
    }
}

TEST_F(PcBrowserGui, ViewStylesShowTheSameRows)
{
    listHome();
    // Selected once, before the first change of style; the loop then checks that the selection
    // survives every switch between the two views.
    m_list->SelectRows({rowOf("notes.txt")});
    // The mode and icon size are compared only for styles shown in the icon view, so the values in
    // the Report entry are placeholders.
    const struct {
        CVexRListView::Style style;
        bool details;
        QListView::ViewMode mode;
        int iconSize;
    } styles[] = {{CVexRListView::Icon, false, QListView::IconMode, 32},
                  {CVexRListView::SmallIcon, false, QListView::IconMode, 16},
                  {CVexRListView::List, false, QListView::ListMode, 16},
                  {CVexRListView::Report, true, QListView::ListMode, 0}};
    for (const auto &s : styles) {
        SCOPED_TRACE(s.style);
        m_list->SetStyle(s.style);
        // Lets pending show and layout events run before the state of the views is examined.
        QApplication::processEvents();
        EXPECT_EQ(m_list->DetailsView()->isVisible(), s.details);
        EXPECT_EQ(m_list->IconView()->isVisible(), !s.details);
        if (!s.details) {
            EXPECT_EQ(m_list->IconView()->viewMode(), s.mode);
            EXPECT_EQ(m_list->IconView()->iconSize().width(), s.iconSize);
        }
        EXPECT_EQ(m_list->CurrentView()->model()->rowCount(), 10);
        EXPECT_EQ(m_list->GetSelectedRows(), std::vector<int>{rowOf("notes.txt")});
    }
}

TEST_F(PcBrowserGui, PreviewDescribesEachRowKind)
{
    listHome();
    const std::string block = "\r\n";
    // Builds the expected description from the model's own first five columns, each preceded by a
    // line break. The cases thus check the heading and layout of the preview, not the column
    // texts. The sixth column, index 5, is not part of the description.
    auto columns = [this](const std::string &name) {
        std::string text;
        for (int column = 0; column < 5; ++column)
            text += "\r\n" + m_list->Model().Text(rowOf(name), column);
        return text;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"level.vbf", "Instrument file" + columns("level.vbf")},
        {"raw412.vbf", "Instrument file" + columns("raw412.vbf")},
        {"Project", "Instrument folder" + columns("Project")},
        {"Sub", "PC folder" + columns("Sub")},
        {"sheet.xlsx", "File" + columns("sheet.xlsx")},
        {"setup.par", "range=1\r\n"},
        {"notes.txt", std::string(8000, 'n') + "\r\n...(preview ends here, please double-click on the file to see more.)"},
        {"sound.wav", ""},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        // A marker text makes an empty result meaningful: for sound.wav the click must clear the
        // preview, not merely leave it untouched.
        m_preview->SetText("before");
        clickRow(rowOf(name));
        EXPECT_EQ(m_preview->GetText(), text);
    }
    // Below the last row: nothing changes.
    m_preview->SetText("before");
    // Five pixels above the bottom edge is empty space only while the window is tall enough for
    // the ten rows to end higher up.
    QTest::mouseClick(m_list->DetailsView()->viewport(), Qt::LeftButton, {},
                      QPoint(20, m_list->DetailsView()->viewport()->height() - 5));
    EXPECT_EQ(m_preview->GetText(), "before");

    // A report row of the project, a 7999-byte text with a zero byte, a file that cannot be read.
    m_tree.write("Meas/Project/short.txt", std::string(10, 'a') + std::string(1, '\0') + std::string(7988, 'b'));
    // Selected after short.txt has been written, because the folder is read on selection and the
    // new file needs a row.
    m_treeView->setCurrentItem(home()->child(0));
    clickRow(rowOf("GLOBAL"));
    EXPECT_EQ(m_preview->GetText().rfind("Instrument project\r\nGLOBAL\r\n", 0), 0u) << m_preview->GetText();
    clickRow(rowOf("short.txt"));
    // The preview stops at the zero byte: ten letters remain and the 7988 after it are dropped. 10
    // + 1 + 7988 is 7999 bytes, and no "preview ends here" notice follows.
    EXPECT_EQ(m_preview->GetText(), std::string(10, 'a') + "\r\n");
    std::filesystem::remove(m_tree.path("Meas/Project/short.txt"));
    // The list is not refreshed after the removal, so the row is still there to click. The file is
    // opened at the click, which is when the failure shows. Only the start of the message is
    // compared.
    clickRow(rowOf("short.txt"));
    EXPECT_EQ(m_preview->GetText().rfind("Cannot open " + m_tree.path("Meas/Project/short.txt"), 0), 0u);

    // A drive row.
    m_treeView->setCurrentItem(m_treeView->Model().RootItem(CVexRTreeView::MyComputer));
    clickRow(0);
    // The four line breaks after the name introduce columns 1 to 4, which are empty for a drive.
    EXPECT_EQ(m_preview->GetText(), "PC Drive: \r\n" + m_list->Model().Text(0, 0) + "\r\n\r\n\r\n\r\n");
}

TEST_F(PcBrowserGui, PasteAndDropDescribeTheData)
{
    // The clipboard takes ownership of this object in setMimeData, so the test must not delete it.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile("/data/a.vbf"), QUrl::fromLocalFile("/data/b c.txt")});
    data->setText(QStringLiteral("hello"));
    QApplication::clipboard()->setMimeData(data);
    // A null pointer means the clipboard's content. Files are described first, one path to a line,
    // then the text.
    EXPECT_TRUE(m_preview->ShowDataObject(nullptr));
    EXPECT_EQ(m_preview->GetText(), "CF_HDROP,\r\n/data/a.vbf\r\n/data/b c.txt\r\nCF_TEXT,\r\nhello\r\n");
    // Passed directly, as a drop would be, and owned by the test. The clipboard still holds the
    // files and "hello", so the result shows that the argument was read instead.
    QMimeData text;
    text.setText(QStringLiteral("only text"));
    m_preview->ShowDataObject(&text);
    EXPECT_EQ(m_preview->GetText(), "CF_TEXT,\r\nonly text\r\n");
    // Keys never edit the preview.
    m_preview->setFocus();
    QTest::keyClicks(m_preview, "xyz");
    // The widget's own text uses single line feeds where GetText returns carriage return and line
    // feed.
    EXPECT_EQ(m_preview->toPlainText(), "CF_TEXT,\nonly text\n");
}

TEST_F(PcBrowserGui, VanishedAndUnreadableFoldersAreRefusedInTheList)
{
    listHome();
    TreeItem *sub = home()->child(1);
    // Removed behind the tree's back: the item stays, and the loss is noticed only when selecting
    // it tries to list the folder.
    std::filesystem::remove_all(m_tree.path("Meas/Sub"));
    TreeItem *selectedBefore = m_treeView->currentItem();
    m_treeView->setCurrentItem(sub);
    EXPECT_EQ(m_list->Model().GetCount(), 0);
    EXPECT_TRUE(m_list->GetEmptyText().contains("cannot be listed")) << m_list->GetEmptyText().toStdString();
    EXPECT_TRUE(m_list->GetEmptyText().contains("no longer exists")) << m_list->GetEmptyText().toStdString();
    // Nothing was deleted from the tree; the item of the folder is still there.
    EXPECT_EQ(home()->child(1), sub);
    EXPECT_NE(selectedBefore, nullptr);
    // Expanding a vanished folder must yield no children and leave the item in place.
    m_treeView->SetExpanded(sub, true);
    EXPECT_EQ(sub->childCount(), 0);
    // Refresh on "My Measurements" drops it.
    m_treeView->setCurrentItem(home());
    // Refresh works on the current item, so home is selected first. Sub leaves the tree here, and
    // the pointer to it must not be used afterwards.
    m_treeView->OnRefresh();
    EXPECT_EQ(home()->childCount(), 1);
    EXPECT_TRUE(m_list->GetEmptyText().isEmpty());
}

TEST_F(PcBrowserGui, ContextMenusAndCommandRules)
{
    listHome();
    TreeItem *computer = m_treeView->Model().RootItem(CVexRTreeView::MyComputer);
    m_treeView->SetExpanded(computer, true);
    // Gives "My Instruments" a child, which the next line and the instrument case need.
    m_document.Hub().InsertInstrumentItem("vex575", "vex575,usb,1");
    TreeItem *instrument = m_treeView->Model().RootItem(CVexRTreeView::MyInstruments)->child(0);
    const std::set<int> pcDriveGray = {ID_NEW_FOLDER, ID_DELETE, ID_RENAME, ID_EDIT_CUT};
    // For each item, first is the menu's leading command, with 0 standing for an empty menu. The
    // later commands are not compared, but the set of grayed ones must match exactly.
    const struct {
        const char *what;
        TreeItem *item;
        int first;
        std::set<int> grayed;
    } cases[] = {
        {"nothing", nullptr, 0, {}},
        {"My Instruments",
         m_treeView->Model().RootItem(CVexRTreeView::MyInstruments),
         ID_MENU_CONNECT,
         {ID_RENAME}},
        {"instrument",
         instrument,
         ID_MENU_DISCONNECT,
         {ID_MENU_START_MEASUREMENT, ID_MENU_STOP_MEASUREMENT, ID_MENU_INSTRUMENT_SETUP, ID_MENU_POLL_ON_OFF,
          ID_MENU_INSTRUMENT_STATUS, ID_RENAME}},
        {"My Computer", computer, ID_EDIT_CUT, pcDriveGray},
        {"drive", computer->child(0), ID_EDIT_CUT, pcDriveGray},
        {"folder", home()->child(1), ID_EDIT_CUT, {ID_NEW_FOLDER, ID_RENAME}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandMenu menu = m_treeView->ContextMenuFor(c.item);
        EXPECT_EQ(menu.items.empty() ? 0 : menu.items.front(), c.first);
        EXPECT_EQ(menu.grayed, c.grayed);
    }
    // The command's update rule judges the tree's current item, so the item is selected before the
    // rule is asked. Each call starts from a fresh CommandUI.
    auto deleteEnabled = [this](TreeItem *item) {
        m_treeView->setCurrentItem(item);
        CommandUI ui;
        m_treeView->Commands().Find(ID_DELETE)->update(ui);
        return ui.enabled;
    };
    EXPECT_FALSE(deleteEnabled(computer));
    EXPECT_FALSE(deleteEnabled(home()));
    // The command rule and the graying of the context menu are separate: a drive's menu grays
    // ID_DELETE in the table above, while the command itself is enabled for a drive.
    EXPECT_TRUE(deleteEnabled(computer->child(0)));
    EXPECT_TRUE(deleteEnabled(home()->child(1)));
    // No actions in this window: no menu is built.
    EXPECT_EQ(BuildCommandMenu(m_treeView, m_treeView->ContextMenuFor(home())), nullptr);
}

TEST_F(PcBrowserGui, ListRightClickClassifiesTheSelectedRows)
{
    listHome();
    const std::string folder = m_tree.path("Meas");
    // With nothing selected the file menu is chosen and no paths are collected; a selection made
    // up of measurement files gets the measurement menu.
    const struct {
        const char *what;
        std::vector<std::string> rows;
        ContextPopup popup;
        std::vector<std::string> paths;
    } cases[] = {
        {"no row", {}, ContextPopup::File, {}},
        {"a text file", {"notes.txt"}, ContextPopup::File, {folder + "/notes.txt"}},
        {"measurement files", {"level.vbf", "raw412.vbf"}, ContextPopup::Measurement,
         {folder + "/level.vbf", folder + "/raw412.vbf"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> rows;
        for (const std::string &name : c.rows)
            rows.push_back(rowOf(name));
        m_list->SelectRows(rows);
        // Must come before ContextList is read, as it gathers the selected rows. Each case expects
        // only its own paths, so entries of the previous case must be gone.
        EXPECT_EQ(m_document.Measurement().PrepareContextMenu(), c.popup);
        std::vector<std::string> paths;
        // Entries hold their paths in the escaped form used for list text, so they are unescaped
        // before being compared with real paths.
        for (const FILE_ID &entry : m_document.ContextList())
            paths.push_back(UnescapeListText(entry.m_Path));
        EXPECT_EQ(paths, c.paths);
    }
}

TEST_F(PcBrowserGui, Screenshot)
{
    // Runs only on request. The folder named by the variable must already exist, since saving an
    // image does not create it and the check would fail.
    const char *folder = std::getenv("VEXHAUL_SCREENSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "set VEXHAUL_SCREENSHOTS to a folder to write screenshots";
    listHome();
    m_treeView->SetExpanded(m_treeView->Model().RootItem(CVexRTreeView::MyComputer), true);
    m_treeView->setCurrentItem(home());
    clickRow(rowOf("raw407.vbf"));
    // Pending events are handled before the window is grabbed, so the picture shows the result of
    // the click.
    QApplication::processEvents();
    EXPECT_TRUE(m_window.grab().save(QString::fromUtf8(folder) + "/pcbrowser-details.png"));
    m_list->SetStyle(CVexRListView::Icon);
    QApplication::processEvents();
    EXPECT_TRUE(m_window.grab().save(QString::fromUtf8(folder) + "/pcbrowser-icons.png"));
}

TEST_F(PcBrowserGui, DriveRowsOpenFromTheListByDoubleClickAndEnter)
{
    TreeItem *computer = m_treeView->Model().RootItem(CVexRTreeView::MyComputer);
    m_treeView->setCurrentItem(computer);
    ASSERT_GE(m_list->Model().GetCount(), 1);
    // The root folder is named as desktops name it, its path in the tooltips of row and item.
    EXPECT_EQ(m_list->Model().Text(0, 0), "File System");
    const QAbstractItemModel *shown = m_list->DetailsView()->model();
    EXPECT_EQ(shown->index(0, 0).data(Qt::ToolTipRole).toString(), "/");
    m_treeView->SetExpanded(computer, true);
    EXPECT_EQ(computer->child(0)->text(), "File System");
    EXPECT_EQ(computer->child(0)->toolTip(), "/");

    // Both ways of opening a row must lead to the same place, so they share the checks in the loop
    // below.
    const struct {
        const char *what;
        std::function<void()> open;
    } ways[] = {
        {"double-click",
         [this] {
             QTreeView *view = m_list->DetailsView();
             const QRect rect = view->visualRect(m_list->Model().index(0, 0));
             // As a user's double-click: a click, then the second press.
             QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
             QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
         }},
        {"Enter",
         [this] {
             // The key press acts on the view's current row and goes to the widget it is sent to,
             // so the row is selected and the view focused first.
             m_list->SelectRows({0});
             m_list->DetailsView()->setFocus();
             QTest::keyClick(m_list->DetailsView(), Qt::Key_Return);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        // Each way starts again from "My Computer", because the one before has left the tree and
        // list at the root folder.
        m_treeView->setCurrentItem(computer);
        way.open();
        ASSERT_NE(m_treeView->currentItem(), nullptr);
        // Opening a drive from the list selects its item under "My Computer" in the tree, and that
        // selection in turn lists the folder. What the root holds varies by machine, so only a
        // non-empty list is required.
        EXPECT_EQ(m_treeView->currentItem()->parent(), computer);
        EXPECT_EQ(m_treeView->Model().GetPcPath(m_treeView->currentItem(), false), "/");
        EXPECT_EQ(m_list->GetCurrentFolder(), "/");
        EXPECT_GT(m_list->Model().GetCount(), 0);
    }
}

TEST(PcListingDriveLabels, PlacesAreNamedAsDesktopsNameThem)
{
    // The cases fix the order of precedence. "/" is "File System" even when its volume is called
    // "rootfs", and the home folder passed as third argument is "Home". Otherwise the volume name
    // is used, and without one the last part of the path: "/mnt/data" becomes "data".
    const struct {
        const char *path;
        const char *volume;
        const char *label;
    } cases[] = {
        {"/", "", "File System"},
        {"/", "rootfs", "File System"},
        {"/home/ann", "", "Home"},
        {"/media/ann/USB STICK", "USB STICK", "USB STICK"},
        {"/mnt/data", "", "data"},
        {"/mnt/backup", "Backup 2024", "Backup 2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DriveLabel(c.path, c.volume, "/home/ann"), c.label) << c.path;
}

TEST_F(PcBrowserGui, PreviewForgetsARowWhenTheListShowsAnotherFolder)
{
    listHome();
    // A row described in the preview goes when the list shows another folder.
    clickRow(rowOf("level.vbf"));
    // Confirms that there is a description to forget; otherwise the empty text expected next would
    // prove nothing.
    EXPECT_NE(m_preview->GetText().find("Instrument file"), std::string::npos);
    m_treeView->setCurrentItem(home()->child(1));
    EXPECT_EQ(m_preview->GetText(), "");
    // A clipboard description stays through a listing.
    QApplication::clipboard()->setText(QStringLiteral("some text"));
    m_preview->ShowDataObject(nullptr);
    const std::string described = m_preview->GetText();
    // Without this check, the comparison after the new listing would also pass for an empty
    // preview.
    EXPECT_NE(described, "");
    m_treeView->setCurrentItem(home());
    EXPECT_EQ(m_preview->GetText(), described);
}

TEST_F(PcBrowserGui, TheTreeGoesOnWhenTheListAndPreviewHaveGone)
{
    listHome();
    // Deleted directly, as when the views are closed before the tree. The members are set to null
    // so that nothing in the fixture reaches a dead view; from here on rowOf and clickRow must not
    // be called.
    delete m_list;
    m_list = nullptr;
    delete m_preview;
    m_preview = nullptr;
    QString caption;
    // Connected after listHome, so the caption can only come from the selections made below.
    QObject::connect(m_treeView, &CVexRTreeView::itemActivated,
                     [&caption](TreeItem *, const QString &title) { caption = title; });
    // Selecting, refreshing and emptying the measurement folder still work on the tree; there is
    // no list to fill.
    TreeItem *sub = home()->child(1);
    m_treeView->setCurrentItem(sub);
    EXPECT_EQ(caption.toStdString(), m_tree.path("Meas/Sub"));
    m_treeView->OnRefresh();
    // Refreshing keeps the selected item itself, not just an item with the same name.
    EXPECT_EQ(m_treeView->currentItem(), sub);
    // A changed home folder moves the selection back to "My Measurements". The test does not touch
    // sub after this.
    m_treeView->OnHomeFolderChanged();
    EXPECT_EQ(m_treeView->currentItem(), home());
    EXPECT_EQ(m_document.GetListView(), nullptr);
}

TEST_F(PcBrowserGui, LongNamesCanBeReadWholeInTreeAndList)
{
    const std::string name = "Harbour_North gate_0001_Ch1-Gate level measurements of the whole night";
    // Created before listHome, because the folder is read when the item is expanded and selected.
    m_tree.mkdir("Meas/" + name);
    listHome();
    // Found by its text, since the new folder shifts the positions of Project and Sub.
    TreeItem *item = browsertest::ChildItem(home(), QString::fromStdString(name));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip().toStdString(), name);
    // The narrow tree scrolls sideways to the end of the name.
    QApplication::processEvents();
    // The range is updated during layout, hence the event processing above. A maximum over 0 means
    // the content is wider than the view and can be scrolled.
    EXPECT_GT(m_treeView->horizontalScrollBar()->maximum(), 0);
    const QAbstractItemModel *shown = m_list->DetailsView()->model();
    EXPECT_EQ(shown->index(rowOf(name), 0).data(Qt::ToolTipRole).toString().toStdString(), name);
}
