// The list's file operations with the real views: Delete to the trash with companion files,
// New folder, Rename by label editing (good and bad names), opening rows, the keys, and the
// commands' enable rules.

#include "browser/actions/commandtable.h"
#include "fileopsbrowser_helper.h"
#include "platform/excel/excel.h"
#include "platform/vexsrv/vexsrv.h"
#include "support/temptree.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace browser;

namespace fs = std::filesystem;
using browsertest::FileOpsBrowser;
using vexhaul::test::TempTree;

namespace {

class ListFileOpsGui : public testing::Test {
protected:
    bool trashed(const std::string &name) const { return fs::exists(m_tree.path("xdg/Trash/files/" + name)); }
    bool present(const std::string &relative) const { return fs::exists(m_tree.path("Meas/" + relative)); }
    bool enabled(int id)
    {
        CommandUI ui;
        b.list->Commands().Find(id)->update(ui);
        return ui.enabled;
    }

    // A dot in a folder above the files (as in a home such as /home/jane.doe): files and
    // folders are judged by their own names, never by a dot further up.
    TempTree m_tree{"vexhaul.test"};
    FileOpsBrowser b{m_tree};
};

} // namespace

TEST_F(ListFileOpsGui, DeleteSendsFilesAndTheirCompanionsToTheTrash)
{
    for (const char *name :
         {"M1.vbf", "M1.xlsx", "M1_Data.csv", "M10.vbf", "M1_2.vbf", "M1_2.wav", "M1_2.xlsx", "Other.txt"})
        m_tree.write(std::string("Meas/") + name, name);
    m_tree.write("Meas/Recordings_M1/r1.wav", "wav");
    m_tree.write("Meas/Dir.v2/inside.txt", "in");
    m_tree.write("Meas/Dir.v2_notes.txt", "beside a folder");
    b.app.deleteWav = true;
    b.showFolder("");
    b.selectNames({"M1.vbf", "Dir.v2"});
    EXPECT_TRUE(enabled(ID_DELETE));

    // No: nothing goes, the list stays as it was.
    b.prompter->push(ui::Answer::No);
    b.list->OnDelete();
    EXPECT_TRUE(present("M1.vbf"));
    EXPECT_EQ(b.list->GetSelectedRows().size(), 2u);

    b.prompter->push(ui::Answer::Yes);
    b.list->OnDelete();
    // Both times the question named what goes.
    ASSERT_EQ(b.prompter->texts().size(), 2u);
    EXPECT_EQ(b.prompter->texts()[0], b.prompter->texts()[1]);
    for (const char *named : {"M1.vbf", "Dir.v2/", "M1.xlsx", "M1_Data.csv", "Recordings_M1/"})
        EXPECT_NE(b.prompter->texts()[1].find(named), std::string::npos) << named;
    for (const char *gone : {"M1.vbf", "M1.xlsx", "M1_Data.csv", "Recordings_M1", "Dir.v2"}) {
        EXPECT_FALSE(present(gone)) << gone;
        EXPECT_TRUE(trashed(gone)) << gone;
    }
    // Another measurement whose name merely begins alike, the companions of a measurement that
    // stands beside it, and what stands beside a folder.
    for (const char *kept : {"M10.vbf", "M1_2.vbf", "M1_2.wav", "M1_2.xlsx", "Other.txt", "Dir.v2_notes.txt"})
        EXPECT_TRUE(present(kept)) << kept;
    EXPECT_EQ(b.rowNames(), (std::vector<std::string>{"Dir.v2_notes.txt", "M10.vbf", "M1_2.vbf", "M1_2.wav",
                                                      "M1_2.xlsx", "Other.txt"}));
    EXPECT_TRUE(b.document->DeleteList().empty());

    // The Delete key, with OptionDeleteWav off: the recordings folder of M10 stays.
    b.app.deleteWav = false;
    m_tree.write("Meas/Recordings_M10/r.wav", "wav");
    b.showFolder("");
    b.selectNames({"M10.vbf"});
    b.list->CurrentView()->setFocus();
    b.prompter->push(ui::Answer::Yes);
    QTest::keyClick(b.list->CurrentView(), Qt::Key_Delete);
    EXPECT_FALSE(present("M10.vbf"));
    EXPECT_TRUE(present("Recordings_M10/r.wav"));
}

// The companion rule takes files the user did not select; the question names every entry that
// goes, and where, before anything goes.
TEST_F(ListFileOpsGui, TheDeleteQuestionNamesEveryEntryThatGoes)
{
    for (const char *name : {"M1.vbf", "M1_notes.txt", "M1.xlsx", "Other.txt"})
        m_tree.write(std::string("Meas/") + name, name);
    m_tree.write("Meas/Recordings_M1/r1.wav", "wav");
    m_tree.write("Meas/Sub/inside.txt", "in");
    b.app.deleteWav = true;
    const std::string head = "\nFolder: " + m_tree.path("Meas") + "\n";
    const struct {
        const char *name;
        std::vector<std::string> selection;
        std::string question;
    } cases[] = {
        {"FileWithCompanions", {"M1.vbf"},
         "Move these 4 items to the trash?" + head +
             "\nM1.vbf\nM1.xlsx   (with M1.vbf)\nM1_notes.txt   (with M1.vbf)\nRecordings_M1/   (with M1.vbf)"},
        {"CompanionSelectedToo", {"M1.vbf", "M1_notes.txt"},
         "Move these 4 items to the trash?" + head +
             "\nM1.vbf\nM1_notes.txt\nM1.xlsx   (with M1.vbf)\nRecordings_M1/   (with M1.vbf)"},
        {"PlainFile", {"Other.txt"}, "Move this item to the trash?" + head + "\nOther.txt"},
        {"Folder", {"Sub"}, "Move this item to the trash?" + head + "\nSub/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        b.showFolder("");
        b.selectNames(c.selection);
        const std::size_t shown = b.prompter->texts().size();
        b.prompter->push(ui::Answer::No);
        b.list->OnDelete();
        ASSERT_EQ(b.prompter->texts().size(), shown + 1);
        EXPECT_EQ(b.prompter->texts().back(), c.question);
        EXPECT_EQ(b.prompter->shown().back().buttons, ui::Buttons::YesNo);
        // No: everything stays.
        for (const char *kept : {"M1.vbf", "M1_notes.txt", "M1.xlsx", "Other.txt", "Recordings_M1/r1.wav", "Sub/inside.txt"})
            EXPECT_TRUE(present(kept)) << kept;
    }
}

// A folder deleted from the tree is asked about as the list asks: what goes, from where, and
// that it goes to the trash.
TEST_F(ListFileOpsGui, DeletingAFolderFromTheTreeAsksTheListsQuestion)
{
    m_tree.write("Meas/Old.v1/inside.txt", "in");
    m_tree.write("Meas/Old.v1_notes.txt", "beside the folder, stays");
    TreeItem *home = b.showFolder("");
    b.showFolder("Old.v1");
    const std::string question = "Move this item to the trash?\nFolder: " + m_tree.path("Meas") + "\n\nOld.v1/";
    b.prompter->push(ui::Answer::No);
    b.tree->OnDelete();
    ASSERT_EQ(b.prompter->texts(), std::vector<std::string>{question});
    EXPECT_EQ(b.prompter->shown().back().buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(present("Old.v1/inside.txt"));

    b.prompter->push(ui::Answer::Yes);
    b.tree->OnDelete();
    EXPECT_EQ(b.prompter->texts().back(), question);
    EXPECT_FALSE(present("Old.v1"));
    EXPECT_TRUE(trashed("Old.v1"));
    EXPECT_TRUE(present("Old.v1_notes.txt"));
    EXPECT_EQ(b.tree->currentItem(), home);
    EXPECT_EQ(FileOpsBrowser::child(home, "Old.v1"), nullptr);
}

// The preview of a renamed row names it anew; a preview of another row stays as it is.
TEST_F(ListFileOpsGui, ThePreviewFollowsARenameOfItsRow)
{
    m_tree.mkdir("Meas/Survey");
    m_tree.write("Meas/notes.txt", "Harbour North gate");
    b.showFolder("");
    const struct {
        const char *from, *to;
        const char *before, *after;
    } cases[] = {
        {"Survey", "Survey 2", "PC folder\r\nSurvey\r\n", "PC folder\r\nSurvey 2\r\n"},
        {"notes.txt", "gate.txt", "Harbour North gate\r\n", "Harbour North gate\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        b.list->ShowPreview(b.rowOf(c.from));
        EXPECT_EQ(b.preview->GetText().rfind(c.before, 0), 0u) << b.preview->GetText();
        b.list->OnEndLabelEdit(b.rowOf(c.from), c.to);
        ASSERT_GE(b.rowOf(c.to), 0);
        EXPECT_EQ(b.preview->GetText().rfind(c.after, 0), 0u) << b.preview->GetText();
    }
    b.list->ShowPreview(b.rowOf("gate.txt"));
    const std::string shown = b.preview->GetText();
    b.list->OnEndLabelEdit(b.rowOf("Survey 2"), "Survey 3");
    EXPECT_EQ(b.preview->GetText(), shown);
}

TEST_F(ListFileOpsGui, NewFolderTakesTheNextFreeNameAndEditsIt)
{
    m_tree.mkdir("Meas/New Folder");
    m_tree.mkdir("Meas/New Folder2");
    m_tree.write("Meas/a.txt", "a");
    b.showFolder("");
    b.selectNames({"a.txt"});
    EXPECT_FALSE(enabled(ID_NEW_FOLDER));
    b.list->OnNewFolder(); // a row is selected: nothing
    EXPECT_FALSE(present("New Folder3"));
    b.list->SelectRows({});
    EXPECT_TRUE(enabled(ID_NEW_FOLDER));
    b.list->OnNewFolder();
    EXPECT_TRUE(fs::is_directory(m_tree.path("Meas/New Folder3")));
    ASSERT_GE(b.rowOf("New Folder3"), 0);
    EXPECT_NE(FileOpsBrowser::child(b.home(), "New Folder3"), nullptr);
    // Its label is being edited: typing names it.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Results");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor's commit is queued
    EXPECT_TRUE(fs::is_directory(m_tree.path("Meas/Results")));
    EXPECT_FALSE(present("New Folder3"));
    EXPECT_GE(b.rowOf("Results"), 0);

    // All nine names taken.
    for (int n = 3; n <= 9; ++n)
        m_tree.mkdir("Meas/New Folder" + std::to_string(n));
    b.showFolder("");
    b.list->SelectRows({});
    b.list->OnNewFolder();
    EXPECT_EQ(b.prompter->texts(), std::vector<std::string>{"Could not create new directory"});
    EXPECT_FALSE(present("New Folder10"));
}

TEST_F(ListFileOpsGui, RenameAcceptsPlainNamesOnly)
{
    m_tree.write("Meas/a.txt", "a");
    m_tree.write("Meas/taken.txt", "taken");
    m_tree.mkdir("Meas/Sub");
    b.showFolder("");
    const struct {
        const char *from, *to;
        std::vector<ui::Answer> answers;
        bool renamed;
    } cases[] = {
        {"a.txt", "b.txt", {}, true},
        {"b.txt", "b.csv", {ui::Answer::No}, false},          // extension question declined
        {"b.txt", "b.csv", {ui::Answer::Yes}, true},
        {"b.csv", "Sub/escape.csv", {}, false},
        {"b.csv", ".", {}, false},
        {"b.csv", "..", {}, false},
        {"b.csv", "", {}, false},                             // cancelled
        {"b.csv", "taken.txt", {ui::Answer::Yes, ui::Answer::No}, false},
        {"b.csv", "taken.txt", {ui::Answer::Yes, ui::Answer::Yes}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        for (ui::Answer answer : c.answers)
            b.prompter->push(answer);
        const int row = b.rowOf(c.from);
        ASSERT_GE(row, 0);
        b.list->OnEndLabelEdit(row, c.to);
        const std::string shown = b.list->Model().Text(row, 0);
        EXPECT_EQ(shown, c.renamed ? c.to : c.from);
        if (c.renamed) {
            EXPECT_TRUE(present(c.to));
        }
        EXPECT_EQ(present(c.from), !c.renamed);
    }
    EXPECT_EQ(TempTree::read(m_tree.path("Meas/taken.txt")), "a");
    EXPECT_FALSE(present("Sub/escape.csv"));
    EXPECT_TRUE(fs::is_directory(m_tree.path("Meas/Sub")));

    // Through the editor; rows of other kinds cannot be edited.
    b.showFolder("");
    b.selectNames({"taken.txt"});
    EXPECT_TRUE(enabled(ID_RENAME));
    b.list->OnRename();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("final.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(present("final.txt"));
    b.tree->setCurrentItem(b.tree->Model().RootItem(CVexRTreeView::MyComputer));
    EXPECT_FALSE(enabled(ID_RENAME));
    EXPECT_FALSE(b.list->Model().flags(b.list->Model().index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ListFileOpsGui, RenameEditorStartsWithTheNameAndItsBaseNameSelected)
{
    m_tree.write("Meas/report.final.txt", "r");
    m_tree.write("Meas/setup.par", "n");
    m_tree.mkdir("Meas/Folder.v2");
    const struct {
        const char *name;
        const char *selected;
        const char *typed;
        const char *renamed;
    } cases[] = {
        {"report.final.txt", "report.final", "summary", "summary.txt"},
        {"setup.par", "setup", "other", "other.par"},
        {"Folder.v2", "Folder.v2", "Results.v2", "Results.v2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        b.showFolder("");
        b.selectNames({c.name});
        // The command comes while the tree has the focus: the editor takes the keys all the same.
        b.tree->setFocus();
        b.list->OnRename();
        QApplication::processEvents(); // the base name is selected once the editor is open
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text().toStdString(), c.name);
        EXPECT_EQ(editor->selectedText().toStdString(), c.selected);
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the editor's commit is queued
        EXPECT_TRUE(present(c.renamed));
        EXPECT_FALSE(present(c.name));
        EXPECT_GE(b.rowOf(c.renamed), 0);
    }
    EXPECT_TRUE(b.prompter->texts().empty());

    // Enter on the name as it stands renames nothing and asks nothing.
    b.showFolder("");
    b.selectNames({"other.par"});
    b.list->OnRename();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(present("other.par"));
    EXPECT_TRUE(b.prompter->texts().empty());
}

TEST_F(ListFileOpsGui, TreeFollowsRenameNewFolderAndANewMeasurementFolder)
{
    m_tree.mkdir("Meas/Alpha/Inner");
    m_tree.mkdir("Meas/Beta");
    TreeItem *beta = b.showFolder("Beta");
    ASSERT_NE(beta, nullptr);
    b.showFolder("Alpha"); // expanded, with its own child
    b.showFolder("");
    const auto childNames = [this] {
        std::vector<std::string> names;
        for (int i = 0; i < b.home()->childCount(); ++i)
            names.push_back(b.home()->child(i)->text().toStdString());
        return names;
    };

    // Rename in the list: the tree item takes the new name; the others stay as they were.
    b.list->OnEndLabelEdit(b.rowOf("Alpha"), "Gamma");
    EXPECT_EQ(childNames(), (std::vector<std::string>{"Beta", "Gamma"}));
    EXPECT_EQ(FileOpsBrowser::child(b.home(), "Beta"), beta);
    TreeItem *gamma = FileOpsBrowser::child(b.home(), "Gamma");
    ASSERT_NE(gamma, nullptr);
    b.tree->setCurrentItem(gamma);
    EXPECT_EQ(b.rowNames(), std::vector<std::string>{"Inner"});
    EXPECT_TRUE(b.list->GetEmptyText().isEmpty());

    // New folder: in the tree at once, in name order.
    b.showFolder("");
    b.list->SelectRows({});
    b.list->OnNewFolder();
    QApplication::processEvents();
    EXPECT_EQ(childNames(), (std::vector<std::string>{"Beta", "Gamma", "New Folder"}));

    // A folder renamed behind the browser's back: the list says why it cannot be listed.
    std::filesystem::rename(m_tree.path("Meas/Beta"), m_tree.path("Meas/Delta"));
    b.tree->setCurrentItem(FileOpsBrowser::child(b.home(), "Beta"));
    EXPECT_TRUE(b.list->GetEmptyText().contains("no longer exists")) << b.list->GetEmptyText().toStdString();

    // Another measurement folder from the options: the root shows it at once and lists it.
    m_tree.mkdir("Other/Fresh");
    b.app.home = m_tree.path("Other");
    b.tree->OnHomeFolderChanged();
    EXPECT_EQ(b.tree->currentItem(), b.home());
    EXPECT_EQ(childNames(), std::vector<std::string>{"Fresh"});
    EXPECT_EQ(b.rowNames(), std::vector<std::string>{"Fresh"});
    EXPECT_EQ(b.list->GetCurrentFolder(), m_tree.path("Other"));
}

TEST_F(ListFileOpsGui, OpeningRowsAndKeys)
{
    m_tree.write("Meas/notes.txt", "n");
    m_tree.write("Meas/m.vbf", "m");
    m_tree.write("Meas/Sub/inner.txt", "i");
    TreeItem *home = b.showFolder("");
    QTreeView *view = b.list->DetailsView();
    auto doubleClick = [&](const std::string &name) { emit view->doubleClicked(b.list->Model().index(b.rowOf(name), 0)); };
    // The program's own spreadsheet object lets go before a document is opened.
    b.app.m_Excel = excel::CreateApplication();
    doubleClick("notes.txt");
    EXPECT_EQ(b.opened, std::vector<std::string>{m_tree.path("Meas/notes.txt")});
    EXPECT_EQ(b.app.m_Excel, nullptr);
    doubleClick("m.vbf");
    EXPECT_EQ(b.opened.size(), 1u); // measurement files are not handed to the desktop
    // A folder made after the tree was filled still opens.
    m_tree.mkdir("Meas/Later");
    b.list->OnRefresh();
    ASSERT_GE(b.rowOf("Later"), 0);
    doubleClick("Later");
    ASSERT_NE(b.tree->currentItem(), nullptr);
    EXPECT_EQ(b.tree->currentItem()->text(), "Later");

    // Enter opens a folder row, Tab goes to the tree.
    b.tree->setCurrentItem(home);
    b.selectNames({"Sub"});
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(b.tree->currentItem()->text(), "Sub");
    EXPECT_EQ(b.rowNames(), std::vector<std::string>{"inner.txt"});
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(b.tree->hasFocus());
    // And Tab in the tree comes back to the list.
    QTest::keyClick(b.tree, Qt::Key_Tab);
    const QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus != nullptr && (focus == b.list || b.list->isAncestorOf(focus)));
}

TEST_F(ListFileOpsGui, InstrumentRowsAreDeletedOnTheirOwnInstrument)
{
    b.connect("vex575.usb,{instrument=vex575-file}");
    b.connect("vex412.com1,{instrument=vex412-meter}");
    TreeItem *node = b.tree->Model().RootItem(CVexRTreeView::MyInstruments)->child(0);
    b.tree->SetExpanded(node, true);
    TreeItem *flash = FileOpsBrowser::child(node, "flash_volume");
    b.tree->SetExpanded(flash, true);
    b.tree->setCurrentItem(FileOpsBrowser::child(flash, "Project 001"));
    // The meter is the document's current instrument now; the rows are still the file's.
    b.document->m_pConnection =
        b.document->Instruments()
            .Find(TreeModel::ItemId(b.tree->Model().RootItem(CVexRTreeView::MyInstruments)->child(1)))
            .get();
    b.selectNames({"VEX575_FILE_0002.vbf"});
    b.prompter->push(ui::Answer::Yes);
    b.list->OnDelete();
    const std::vector<std::string> log = vexsrv::CommandLog("vex575-file");
    EXPECT_NE(std::find(log.begin(), log.end(), "deletefile {flash_volume,Project 001,VEX575_FILE_0002.vbf}"), log.end());
    for (const std::string &line : vexsrv::CommandLog("vex412-meter"))
        EXPECT_NE(line.rfind("deletefile", 0), 0u) << line;
    EXPECT_EQ(b.rowOf("VEX575_FILE_0002.vbf"), -1);
    EXPECT_NE(b.rowOf("VEX575_FILE_0001.vbf"), -1);
}
