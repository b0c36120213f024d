// Copy, Cut, Paste, drag and drop with the real views: between PC folders (files and folders,
// an existing target answered both ways), a file list another program put on the clipboard,
// drops that must be refused, and instrument items downloaded when a paste or drop asks.

#include "browser/actions/commandtable.h"
#include "browser/clipboard/clipboardformats.h"
#include "browser/clipboard/mydroptarget.h"
#include "browser/clipboard/myoledatasource.h"
#include "fileopsbrowser_helper.h"
#include "platform/shell/shell.h"
#include "platform/vexsrv/vexsrv.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedenv.h"
#include "support/temptree.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

using namespace browser;

namespace fs = std::filesystem;
using browsertest::FileOpsBrowser;
using vexhaul::test::TempTree;

namespace {

const char *const kFileInstrument = "vex575.usb,{instrument=vex575-file}";
const char *const kMeterInstrument = "vex412.com1,{instrument=vex412-meter}";

/// Drags @p data over @p viewport and drops it at @p at, as a drag and drop does; the answer to
/// the drag's entry and whether the drop was taken.
std::pair<bool, bool> dragAndDrop(QWidget *viewport, const QMimeData *data, QPoint at)
{
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return {false, false};
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), actions, data, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &drop);
    return {true, drop.isAccepted()};
}

/// Drags @p data at a hand's pace: it enters @p viewport at @p from, moves in @p steps steps to
/// @p to and is dropped there if the last move was answered; whether the drop was taken. Each
/// event goes through the application, which hands moves and the drop only to a widget that
/// took the entry.
bool steppedDragAndDrop(QWidget *viewport, const QMimeData *data, QPoint from, QPoint to, int steps)
{
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(from, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    bool answered = false;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        answered = move.isAccepted();
    }
    if (!answered) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return false;
    }
    QDropEvent drop(QPointF(to), actions, data, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

std::vector<std::string> urlsOf(const QMimeData *data)
{
    return FilesOfUriList(data->data(kUriListMime));
}

int getfileRequests(const std::string &instrument)
{
    return static_cast<int>(vexsrvtest::SentLines(instrument, "getfile ").size());
}

class ClipboardGui : public testing::Test {
protected:
    void SetUp() override
    {
        m_tree.write("Meas/a.vbf", "a");
        m_tree.write("Meas/c,d.txt", "comma");
        m_tree.write("Meas/F/inner.txt", "inner");
        m_tree.write("Meas/F/deep/more.txt", "more");
        m_tree.mkdir("Meas/Target");
    }
    std::string meas(const std::string &relative) const { return m_tree.path("Meas/" + relative); }
    QWidget *treeViewport() { return b.tree->viewport(); }
    QPoint itemCentre(TreeItem *item) { return b.tree->visualItemRect(item).center(); }
    void screenshot(const char *name)
    {
        if (const char *folder = std::getenv("VEXHAUL_SCREENSHOTS")) {
            QApplication::processEvents();
            EXPECT_TRUE(b.window.grab().save(QString::fromUtf8(folder) + "/" + name));
        }
    }

    TempTree m_tree;
    FileOpsBrowser b{m_tree};
};

} // namespace

TEST_F(ClipboardGui, CopyAndPasteBetweenFolders)
{
    b.showFolder("");
    b.selectNames({"a.vbf", "c,d.txt", "F"});
    b.listClipboard->CopySelection(true);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // In list order: folders first.
    EXPECT_EQ(urlsOf(data), (std::vector<std::string>{meas("F"), meas("a.vbf"), meas("c,d.txt")}));
    EXPECT_EQ(DropEffectOf(data), kDropEffectCopy);
    EXPECT_EQ(data->data(kTextMime).toStdString(), "{F,a.vbf,c,d.txt}");
    EXPECT_EQ(data->data(kGnomeCopiedFilesMime).left(5), "copy\n");
    EXPECT_FALSE(data->hasFormat(kKdeCutSelectionMime));
    EXPECT_EQ(b.document->CopyList().back().m_Path, meas("c\\,d.txt"));

    TreeItem *target = b.showFolder("Target");
    EXPECT_EQ(b.list->GetSelectedRows().size(), 0u);
    b.listClipboard->OnEditPaste();
    EXPECT_EQ(b.rowNames(), (std::vector<std::string>{"F", "a.vbf", "c,d.txt"}));
    EXPECT_EQ(TempTree::read(meas("Target/F/deep/more.txt")), "more");
    EXPECT_EQ(TempTree::read(meas("a.vbf")), "a"); // the sources stay
    EXPECT_TRUE(b.prompter->shown().empty());

    // Paste again through the tree: every existing file is asked about; No keeps, Yes replaces.
    m_tree.write("Meas/a.vbf", "a, newer");
    m_tree.write("Meas/F/inner.txt", "inner, newer");
    b.showFolder("");
    b.selectNames({"a.vbf", "F"});
    b.listClipboard->CopySelection(true);
    b.tree->setCurrentItem(target);
    b.prompter->push(ui::Answer::Yes); // F/deep/more.txt
    b.prompter->push(ui::Answer::Yes); // F/inner.txt
    b.prompter->push(ui::Answer::No);  // a.vbf
    b.treeClipboard->OnEditPaste();
    EXPECT_EQ(b.prompter->shown().size(), 3u);
    EXPECT_EQ(b.prompter->shown()[0].title, "Copying files");
    EXPECT_EQ(TempTree::read(meas("Target/a.vbf")), "a");
    EXPECT_EQ(TempTree::read(meas("Target/F/inner.txt")), "inner, newer");
    EXPECT_EQ(b.document->m_sDestFolder, meas("Target"));
    screenshot("paste.png");
}

TEST_F(ClipboardGui, CutAndPasteMovesOnlyWhatArrived)
{
    m_tree.write("Meas/Target/a.vbf", "older a");
    b.showFolder("");
    b.selectNames({"a.vbf", "F"});
    EXPECT_FALSE(b.list->Commands().Find(ID_EDIT_CUT)->update == nullptr);
    b.listClipboard->CopySelection(false);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    EXPECT_EQ(DropEffectOf(data), kDropEffectMove);
    EXPECT_EQ(data->data(kKdeCutSelectionMime), "1");
    EXPECT_EQ(data->data(kGnomeCopiedFilesMime).left(4), "cut\n");

    b.showFolder("Target");
    b.prompter->push(ui::Answer::No); // keep the older a.vbf in the target
    b.listClipboard->OnEditPaste();
    // F moved (its source in the trash); a.vbf was not copied, so its source stays.
    EXPECT_EQ(TempTree::read(meas("Target/F/deep/more.txt")), "more");
    EXPECT_FALSE(fs::exists(meas("F")));
    EXPECT_TRUE(fs::exists(m_tree.path("xdg/Trash/files/F/inner.txt")));
    EXPECT_EQ(TempTree::read(meas("a.vbf")), "a");
    EXPECT_EQ(TempTree::read(meas("Target/a.vbf")), "older a");

    // Cut and pasted into the folder it is in: nothing is lost.
    b.showFolder("");
    b.selectNames({"a.vbf"});
    b.listClipboard->CopySelection(false);
    b.listClipboard->OnEditPaste();
    EXPECT_EQ(TempTree::read(meas("a.vbf")), "a");
}

/// Every entry that can be pasted is; one message names the others with their reasons.
TEST_F(ClipboardGui, APasteGoesOnPastItsBadEntriesAndNamesThem)
{
    struct Case {
        const char *label;
        std::vector<std::string> uris; ///< file paths, or other URIs as they are
        const char *folder;            ///< pasted into, below Meas
        std::vector<std::string> arrived;
        std::vector<std::string> told; ///< each in the one message
    } cases[] = {
        {"a vanished first entry",
         {meas("vanished.txt"), meas("a.vbf"), meas("c,d.txt")},
         "Target",
         {"a.vbf", "c,d.txt", "own.txt"},
         {"Not everything could be pasted into " + meas("Target"), meas("vanished.txt") + ": No such file"}},
        {"no local files",
         {"http://example.com/x.vbf", "smb://host/share/y.vbf", "relative/z.vbf"},
         "Target",
         {"own.txt"},
         {"Nothing could be pasted into " + meas("Target"), "http://example.com/x.vbf: not a file on this computer",
          "smb://host/share/y.vbf: not a file", "relative/z.vbf: not a file"}},
        {"a file into its own folder",
         {meas("Target/own.txt")},
         "Target",
         {"own.txt"},
         {"Nothing could be pasted", meas("Target/own.txt") + ": it is already in this folder"}},
        {"a folder into itself", {meas("F")}, "F", {"deep", "inner.txt"}, {meas("F") + ": a folder cannot be pasted into itself"}},
        // A name is shown escaped as everywhere else: a line break in it starts no new entry.
        {"a name with a line break",
         {meas("gone\nnext.txt"), meas("a.vbf")},
         "Target",
         {"a.vbf", "own.txt"},
         {meas("gone\\nnext.txt") + ": No such file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(meas("Target"));
        m_tree.write("Meas/Target/own.txt", "own");
        QByteArray list;
        for (const std::string &uri : c.uris)
            list += (uri[0] == '/' ? QUrl::fromLocalFile(QString::fromStdString(uri)).toEncoded()
                                   : QByteArray::fromStdString(uri)) +
                    "\r\n";
        auto *data = new QMimeData;
        data->setData(kUriListMime, list);
        QApplication::clipboard()->setMimeData(data);
        b.showFolder(c.folder);
        const size_t before = b.prompter->shown().size();
        b.listClipboard->OnEditPaste();
        EXPECT_EQ(m_tree.list(std::string("Meas/") + c.folder), c.arrived);
        const std::vector<std::string> texts = b.prompter->texts();
        ASSERT_EQ(texts.size(), before + 1);
        for (const std::string &part : c.told)
            EXPECT_NE(texts.back().find(part), std::string::npos) << part << " in " << texts.back();
    }
}

/// A cut whose source cannot be removed (here: a folder that holds the trash itself) says that
/// the copy was made and the original stayed; the other entry moves.
TEST_F(ClipboardGui, ACutWhoseSourceStaysSaysSo)
{
    vexhaul::test::ScopedEnv trashInside("XDG_DATA_HOME", m_tree.mkdir("Meas/F/xdg"));
    b.showFolder("");
    b.selectNames({"F", "a.vbf"});
    b.listClipboard->CopySelection(false);
    b.showFolder("Target");
    b.listClipboard->OnEditPaste();
    EXPECT_EQ(TempTree::read(meas("Target/F/inner.txt")), "inner");
    EXPECT_EQ(TempTree::read(meas("F/inner.txt")), "inner");
    EXPECT_EQ(TempTree::read(meas("Target/a.vbf")), "a");
    EXPECT_FALSE(fs::exists(meas("a.vbf")));
    const std::vector<std::string> texts = b.prompter->texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(meas("F") + ": copied, but the original stayed where it was"), std::string::npos)
        << texts[0];
}

TEST_F(ClipboardGui, FilesAnotherProgramPutOnTheClipboardPaste)
{
    const std::string outside = m_tree.write("elsewhere/report 1.txt", "from elsewhere");
    m_tree.write("elsewhere/moved.txt", "moved");
    auto *copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(QString::fromStdString(outside))});
    QApplication::clipboard()->setMimeData(copied);
    b.showFolder("Target");
    EXPECT_TRUE(b.listClipboard->PasteFiles(nullptr, nullptr));
    EXPECT_EQ(TempTree::read(meas("Target/report 1.txt")), "from elsewhere");
    EXPECT_TRUE(fs::exists(outside));

    // A file manager's cut: only the GNOME list, verb "cut".
    auto *cut = new QMimeData;
    cut->setData(kGnomeCopiedFilesMime, "cut\n" + QUrl::fromLocalFile(QString::fromStdString(m_tree.path("elsewhere/moved.txt"))).toEncoded());
    QApplication::clipboard()->setMimeData(cut);
    b.listClipboard->OnEditPaste();
    EXPECT_EQ(TempTree::read(meas("Target/moved.txt")), "moved");
    EXPECT_FALSE(fs::exists(m_tree.path("elsewhere/moved.txt")));
    EXPECT_NE(b.rowOf("moved.txt"), -1);

    // Entries that are no plain names are left out: nothing lands beside or above the folder.
    m_tree.write("elsewhere/sub/x.txt", "x");
    auto *dots = new QMimeData;
    dots->setData(kUriListMime, UriListBlock({m_tree.path("elsewhere/sub/.."), m_tree.path("elsewhere/sub/."), "/"}));
    QApplication::clipboard()->setMimeData(dots);
    EXPECT_TRUE(b.listClipboard->PasteFiles(nullptr, nullptr));
    EXPECT_FALSE(fs::exists(meas("sub")));
    EXPECT_FALSE(fs::exists(meas("report 1.txt")));
    EXPECT_TRUE(b.prompter->shown().empty());

    // Text only: the list says so; the tree's paste brings nothing.
    auto *text = new QMimeData;
    text->setText(QStringLiteral("just text"));
    QApplication::clipboard()->setMimeData(text);
    EXPECT_FALSE(b.listClipboard->PasteFiles(nullptr, nullptr));
    EXPECT_EQ(b.prompter->texts(), std::vector<std::string>{"Could not get clipboard data."});
    CommandUI ui;
    b.tree->Commands().Find(ID_EDIT_PASTE)->update(ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_FALSE(b.treeClipboard->PasteFiles(nullptr, nullptr));
}

TEST_F(ClipboardGui, DragAndDropBetweenFolders)
{
    TreeItem *home = b.showFolder("");
    TreeItem *target = FileOpsBrowser::child(home, "Target");
    ASSERT_NE(target, nullptr);
    b.selectNames({"a.vbf", "F"});
    std::unique_ptr<QMimeData> data(b.listClipboard->CreateDragData());
    EXPECT_EQ(DropEffectOf(data.get()), kDropEffectCopy);
    EXPECT_EQ(data->data(kTextMime), "{F,a.vbf}");

    // Onto the tree's Target folder.
    EXPECT_EQ(dragAndDrop(treeViewport(), data.get(), itemCentre(target)), std::make_pair(true, true));
    EXPECT_EQ(TempTree::read(meas("Target/F/deep/more.txt")), "more");
    EXPECT_EQ(TempTree::read(meas("Target/a.vbf")), "a");
    EXPECT_EQ(b.tree->currentItem(), home);

    // Again, onto the list's folder row: the existing files are asked about, both ways.
    m_tree.write("Meas/a.vbf", "a2");
    m_tree.write("Meas/F/inner.txt", "inner2");
    b.showFolder("");
    b.selectNames({"a.vbf", "F"});
    data.reset(b.listClipboard->CreateDragData());
    b.prompter->push(ui::Answer::No);  // F/deep/more.txt
    b.prompter->push(ui::Answer::No);  // F/inner.txt
    b.prompter->push(ui::Answer::Yes); // a.vbf
    QWidget *listViewport = b.list->CurrentView()->viewport();
    EXPECT_EQ(dragAndDrop(listViewport, data.get(), b.rowCentre(b.rowOf("Target"))), std::make_pair(true, true));
    EXPECT_EQ(TempTree::read(meas("Target/a.vbf")), "a2");
    EXPECT_EQ(TempTree::read(meas("Target/F/inner.txt")), "inner");
    // Onto a file row: into the listed folder, a copy beside the source is refused.
    b.selectNames({"a.vbf", "F"});
    data.reset(b.listClipboard->CreateDragData());
    EXPECT_EQ(dragAndDrop(listViewport, data.get(), b.rowCentre(b.rowOf("c,d.txt"))).first, true);
    EXPECT_EQ(TempTree::read(meas("a.vbf")), "a2");

    // Refused: a file list without a text (another program, or a folder dragged from the tree)
    // and a drop on "My Instruments".
    target = FileOpsBrowser::child(b.home(), "Target");
    QMimeData plain;
    plain.setUrls({QUrl::fromLocalFile(QString::fromStdString(meas("a.vbf")))});
    EXPECT_EQ(dragAndDrop(treeViewport(), &plain, itemCentre(target)).first, false);
    EXPECT_EQ(dragAndDrop(listViewport, &plain, b.rowCentre(0)).first, false);
    std::unique_ptr<QMimeData> folder(b.treeClipboard->CreateDragData(target));
    EXPECT_FALSE(folder->hasFormat(kTextMime));
    EXPECT_EQ(dragAndDrop(listViewport, folder.get(), b.rowCentre(0)).first, false);
    TreeItem *instruments = b.tree->Model().RootItem(CVexRTreeView::MyInstruments);
    b.selectNames({"a.vbf"});
    data.reset(b.listClipboard->CreateDragData());
    // (Low in its row: the top 10 pixels of the tree scroll instead.)
    const QRect row = b.tree->visualItemRect(instruments);
    EXPECT_EQ(dragAndDrop(treeViewport(), data.get(), QPoint(row.center().x(), row.bottom())),
              std::make_pair(true, false));
    EXPECT_TRUE(b.document->CopyList().empty());
}

// A drag from the list comes into the tree over its edge, where the tree scrolls instead of
// answering; the drag is still the tree's, and the folder it is moved onto takes the drop.
TEST_F(ClipboardGui, ADragThatEntersOverTheTreesEdgeDropsOnAFolder)
{
    TreeItem *home = b.showFolder("");
    TreeItem *target = FileOpsBrowser::child(home, "Target");
    ASSERT_NE(target, nullptr);
    const QPoint to = itemCentre(target);
    const QSize size = treeViewport()->size();
    const struct {
        const char *edge;
        QPoint from;
    } cases[] = {
        {"right", {size.width() - 2, to.y()}},
        {"bottom", {to.x(), size.height() - 2}},
        {"left", {1, to.y()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edge);
        fs::remove(meas("Target/a.vbf"));
        b.tree->setCurrentItem(home);
        b.selectNames({"a.vbf"});
        std::unique_ptr<QMimeData> data(b.listClipboard->CreateDragData());
        EXPECT_TRUE(steppedDragAndDrop(treeViewport(), data.get(), c.from, to, 12));
        EXPECT_EQ(TempTree::read(meas("Target/a.vbf")), "a");
    }
    // A drag the views do not take is still refused at the edge and at the folder.
    QMimeData plain;
    plain.setUrls({QUrl::fromLocalFile(QString::fromStdString(meas("c,d.txt")))});
    EXPECT_FALSE(steppedDragAndDrop(treeViewport(), &plain, cases[0].from, to, 12));
    EXPECT_FALSE(fs::exists(meas("Target/c,d.txt")));
}

TEST_F(ClipboardGui, InstrumentItemsAreDownloadedWhenPasted)
{
    b.connect(kFileInstrument);
    b.connect(kMeterInstrument);
    TreeItem *instruments = b.tree->Model().RootItem(CVexRTreeView::MyInstruments);
    ASSERT_EQ(instruments->childCount(), 2);
    TreeItem *file = instruments->child(0);
    b.tree->SetExpanded(file, true);
    TreeItem *flash = FileOpsBrowser::child(file, "flash_volume");
    ASSERT_NE(flash, nullptr);
    b.tree->SetExpanded(flash, true);
    TreeItem *project = FileOpsBrowser::child(flash, "Project 001");
    ASSERT_NE(project, nullptr);
    b.tree->setCurrentItem(project);
    const std::vector<std::string> names = b.rowNames();
    ASSERT_EQ(names.size(), 3u);
    b.selectNames(names);
    b.listClipboard->CopySelection(true);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->hasFormat(kUriListMime));
    EXPECT_EQ(data->data(kTextMime).toStdString(), "{" + names[0] + "," + names[1] + "," + names[2] + "}");
    EXPECT_EQ(getfileRequests("vex575-file"), 0); // nothing fetched until a paste asks

    // Another instrument listed meanwhile: the items still come from the one they were copied from.
    TreeItem *meter = instruments->child(1);
    b.tree->SetExpanded(meter, true);
    b.tree->setCurrentItem(meter);
    b.showFolder("Target");
    b.listClipboard->OnEditPaste();
    EXPECT_GE(getfileRequests("vex575-file"), 1);
    EXPECT_EQ(getfileRequests("vex412-meter"), 0);
    for (const std::string &name : names)
        EXPECT_TRUE(fs::exists(meas("Target/" + name))) << name;
    // The downloaded copies left the transfer folder (OptionCache).
    for (const auto &entry : fs::recursive_directory_iterator(b.host.transfer))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    // A second paste fetches again what the clean-up removed.
    int requests = getfileRequests("vex575-file");
    b.showFolder("");
    b.listClipboard->OnEditPaste();
    EXPECT_GT(getfileRequests("vex575-file"), requests);
    EXPECT_TRUE(fs::exists(meas(names[0])));
    requests = getfileRequests("vex575-file");
    screenshot("paste-instrument.png");

    // A drag of instrument items: the download starts when the drop asks for the list.
    b.tree->setCurrentItem(project);
    b.selectNames({names[0]});
    std::unique_ptr<QMimeData> drag(b.listClipboard->CreateDragData());
    EXPECT_EQ(getfileRequests("vex575-file"), requests);
    TreeItem *target = FileOpsBrowser::child(b.home(), "Target");
    fs::remove(meas("Target/" + names[0]));
    EXPECT_EQ(dragAndDrop(treeViewport(), drag.get(), itemCentre(target)), std::make_pair(true, true));
    EXPECT_TRUE(fs::exists(meas("Target/" + names[0])));
    EXPECT_GT(getfileRequests("vex575-file"), requests);

    // While the program quits nothing is rendered.
    b.tree->setCurrentItem(project);
    b.selectNames({names[1]});
    b.listClipboard->CopySelection(true);
    CMyOleDataSource::SetQuitting(true);
    const int before = getfileRequests("vex575-file");
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->data(kUriListMime).isEmpty());
    CMyOleDataSource::SetQuitting(false);
    EXPECT_EQ(getfileRequests("vex575-file"), before);
}

TEST_F(ClipboardGui, TreeCopyAndDropsOfInstrumentTexts)
{
    // The tree copies a PC folder with its path text; drives and "My Computer" give nothing.
    TreeItem *home = b.showFolder("");
    TreeItem *target = FileOpsBrowser::child(home, "Target");
    b.tree->setCurrentItem(target);
    CommandUI ui;
    b.tree->Commands().Find(ID_EDIT_COPY)->update(ui);
    EXPECT_TRUE(ui.enabled);
    b.treeClipboard->CopyOrCut(true);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    EXPECT_EQ(urlsOf(data), std::vector<std::string>{meas("Target")});
    EXPECT_EQ(data->data(kTextMime).toStdString(), meas("Target"));
    TreeItem *computer = b.tree->Model().RootItem(CVexRTreeView::MyComputer);
    b.tree->SetExpanded(computer, true);
    for (TreeItem *item : {computer, computer->child(0)}) {
        b.tree->setCurrentItem(item);
        b.tree->Commands().Find(ID_EDIT_COPY)->update(ui);
        EXPECT_FALSE(ui.enabled);
        EXPECT_EQ(b.tree->GetSelectedFileIds(item), 0);
    }

    // Connected instruments copied in the list: their texts, no file list.
    b.connect(kFileInstrument);
    b.connect(kMeterInstrument);
    b.tree->setCurrentItem(b.tree->Model().RootItem(CVexRTreeView::MyInstruments));
    b.list->SelectRows({0, 1});
    b.listClipboard->CopySelection(true);
    data = QApplication::clipboard()->mimeData();
    EXPECT_FALSE(data->hasFormat(kUriListMime));
    EXPECT_EQ(data->data(kTextMime).toStdString(), "{vexsrv,{vex575.usb}},{vexsrv,{vex412.com1}}");

    // A file list whose text names the instrument server: over the tree "My Instruments" shows
    // the drop place; on the list it goes only into the folder row under the cursor.
    QMimeData serverDrop;
    serverDrop.setUrls({QUrl::fromLocalFile(QString::fromStdString(meas("a.vbf")))});
    serverDrop.setText(QStringLiteral("{vexsrv,{vex575.usb}}"));
    home = b.showFolder("");
    target = FileOpsBrowser::child(home, "Target");
    CMyDropTarget *treeTarget = b.tree->findChild<CMyDropTarget *>();
    ASSERT_NE(treeTarget, nullptr);
    EXPECT_EQ(treeTarget->OnDragOver(&serverDrop, itemCentre(target)), kDropEffectCopy);
    EXPECT_EQ(treeTarget->DropHighlight(), b.tree->Model().RootItem(CVexRTreeView::MyInstruments));
    serverDrop.setText(QStringLiteral("{a.vbf}"));
    EXPECT_EQ(treeTarget->OnDragOver(&serverDrop, itemCentre(target)), kDropEffectCopy);
    EXPECT_EQ(treeTarget->DropHighlight(), target);
    // Near the bottom edge the tree scrolls and answers no effect.
    EXPECT_EQ(treeTarget->OnDragOver(&serverDrop, QPoint(40, b.tree->viewport()->height() - 3)), kDropEffectNone);
    treeTarget->OnDragLeave();
    EXPECT_EQ(treeTarget->DropHighlight(), nullptr);

    serverDrop.setText(QStringLiteral("{vexsrv,{vex575.usb}}"));
    QWidget *listViewport = b.list->CurrentView()->viewport();
    EXPECT_EQ(dragAndDrop(listViewport, &serverDrop, b.rowCentre(b.rowOf("c,d.txt"))), std::make_pair(true, false));
    EXPECT_EQ(dragAndDrop(listViewport, &serverDrop, b.rowCentre(b.rowOf("Target"))), std::make_pair(true, true));
    EXPECT_EQ(TempTree::read(meas("Target/a.vbf")), "a");
}
