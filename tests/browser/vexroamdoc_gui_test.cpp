// The browser document with its three views: new-document initialisation, templates loaded
// and saved through the views, the state dump and the Connect rule.
#include "browser/actions/commandtable.h"
#include "browser/browserhub.h"
#include "browser/templates/compoundfile.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/templates/templatefilechooser.h"
#include "browser/templates/vxrarchive.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/recentfilelist.h"
#include "platform/profile/profile.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <memory>

using common::App;
using namespace browser;

namespace {

using vexhaul::test::TempTree;

// Fixture that gives a test a document wired to its three views, a scripted prompter in place of
// the real one and a temporary folder for files. The views are built with the document's address,
// and SetUp then hands their addresses back to the document, so both directions are linked before
// a test body runs.
class DocumentGui : public testing::Test {
protected:
    void SetUp() override
    {
        // Settings go to a file in the test's own folder, so the recent file list one test writes
        // is not there for the next.
        App().UseSettingsFile(m_tree.path("VexHaul.ini"));
        auto prompter = std::make_unique<ui::ScriptedPrompter>();
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr
        // empty. The tests read the shown messages through it until TearDown puts the previous
        // prompter back.
        m_prompter = prompter.get();
        m_previous = ui::setPrompter(std::move(prompter));
        m_document.SetViews(&m_treeView, &m_list, &m_preview);
    }
    void TearDown() override
    {
        ui::setPrompter(std::move(m_previous));
        // Test choosers capture locals of the test body by reference, so none may stay installed
        // once the body has returned.
        SetTemplateFileChooser({});
    }

    // Writes a template file made of the given texts in order, the header being the first, and
    // returns its path. A failed write is reported but does not stop the test here.
    std::string writeTemplate(const std::string &name, const std::vector<std::string> &texts)
    {
        std::string stream;
        for (const std::string &text : texts)
            WriteArchiveText(stream, text);
        std::string path = m_tree.path(name);
        EXPECT_EQ(WriteContentsStream(path, stream), CompoundResult::Ok);
        return path;
    }

    TempTree m_tree;
    // Must stay declared before the views: they take its address on construction and, as members
    // are destroyed in reverse order, are gone before it.
    CVexRoamDoc m_document{1};
    CVexRTreeView m_treeView{&m_document};
    CVexRListView m_list{&m_document};
    CVexRPreview m_preview{&m_document};
    ui::ScriptedPrompter *m_prompter = nullptr;
    std::unique_ptr<ui::Prompter> m_previous;
};

} // namespace

TEST_F(DocumentGui, FreshStateDumpHasNineLines)
{
    m_document.DumpState();
    // The whole text is compared, which pins order, padding and line ends. Empty strings leave a
    // blank after the equals sign, empty lists do not, and the last line has no line break.
    EXPECT_EQ(m_preview.GetText(), "m_pConnection= 0x0 \r\n"
                                   "m_bRendering = false\r\n"
                                   "m_Connecting = false\r\n"
                                   "m_sDestFolder= \r\n"
                                   "m_sVexPath   = \r\n"
                                   "m_CopyList   =\r\n"
                                   "m_ContextList =\r\n"
                                   "m_DeleteList =\r\n"
                                   "m_ReportList =");
}

TEST_F(DocumentGui, StateDumpListsTheSelections)
{
    // The second argument is the list of names that the dump shows as m_ReportList. In the C++
    // literal the double backslash is a single one, escaping the comma that belongs to the file
    // name.
    m_document.SetCopyList({{0, 0x21, "/data/a\\,b.vbf", "", ""}, {0, 0x21, "/data/c.vbf  ", "", ""}},
                           {"a\\,b.vbf", "c.vbf"});
    // The same path as in the copy list, so the dump shows the two treatments side by side:
    // /data/a,b.vbf there, with the backslash kept here.
    m_document.SetContextList({{0, 0x21, "/data/a\\,b.vbf", "", ""}});
    m_document.m_bRendering = true;
    m_document.m_sDestFolder = "/tmp/VEXdest";
    m_document.DumpState();
    const std::string text = m_preview.GetText();
    EXPECT_NE(text.find("m_bRendering = true\r\n"), std::string::npos);
    EXPECT_NE(text.find("m_sDestFolder= /tmp/VEXdest\r\n"), std::string::npos);
    // Copy list paths unescaped, the others as stored; a trailing blank of the last path goes.
    EXPECT_NE(text.find("m_CopyList   = /data/a,b.vbf | /data/c.vbf\r\n"), std::string::npos);
    EXPECT_NE(text.find("m_ContextList = /data/a\\,b.vbf\r\n"), std::string::npos);
    EXPECT_NE(text.find("m_ReportList = a\\,b.vbf | c.vbf"), std::string::npos);
}

TEST_F(DocumentGui, NewDocumentEmptiesTheRootsAndTheList)
{
    // An instrument, a drive and a list row give the reset something to remove.
    m_document.Hub().InsertInstrumentItem("vex575", "vex575,usb,1");
    m_treeView.Model().NewItem(m_treeView.Model().RootItem(CVexRTreeView::MyComputer), "/",
                               TreeModel::DriveNode, 1);
    m_list.Model().AddRow(ListObjectInfo(ListObjectInfo::kPcKind, 0x21), 30, {"row", "", "", "", "", ""});
    m_document.SetCopyList({{0, 0x21, "/data/a.vbf", "", ""}});
    // The second call shows that a reset of already empty views succeeds as well.
    EXPECT_TRUE(m_document.OnNewDocument());
    EXPECT_TRUE(m_document.OnNewDocument());
    for (auto root : {CVexRTreeView::MyInstruments, CVexRTreeView::MyMeasurements, CVexRTreeView::MyComputer})
        EXPECT_EQ(m_treeView.Model().RootItem(root)->childCount(), 0);
    EXPECT_EQ(m_list.Model().GetCount(), 0);
    EXPECT_EQ(m_document.CopyList().size(), 1u); // selection lists stay
}

TEST_F(DocumentGui, SavedTemplateHoldsTheTreesConnectionsAndReopens)
{
    // With no instrument the stream holds only the header.
    const std::string empty = m_tree.path("empty.vxr");
    ASSERT_TRUE(m_document.OnSaveDocument(empty));
    std::string stream;
    ASSERT_EQ(ReadContentsStream(empty, stream), CompoundResult::Ok);
    // A text is stored as a length byte followed by its characters: 0x0B is 11, the length of
    // "VexHaul 5.0".
    EXPECT_EQ(stream, std::string("\x0BVexHaul 5.0"));

    m_document.Hub().InsertInstrumentItem("vex575", "vex575,usb,1");
    // The second argument is the connection text. It is what the template stores and what
    // m_StoredConnections holds after opening, in the order of insertion.
    m_document.Hub().InsertInstrumentItem("vex952", "vex952,tcp,{host}");
    const std::string path = m_tree.path("site.vxr");
    ASSERT_TRUE(m_document.OnSaveDocument(path));
    EXPECT_EQ(m_document.GetPathName(), path);
    EXPECT_EQ(m_document.GetTitle(), "site.vxr");

    // Opening removes the instruments of the tree first and keeps the texts for reconnecting.
    ASSERT_TRUE(m_document.OnOpenDocument(path));
    EXPECT_EQ(m_treeView.Model().RootItem(CVexRTreeView::MyInstruments)->childCount(), 0);
    EXPECT_EQ(m_document.m_StoredConnections, (std::vector<std::string>{"vex575,usb,1", "vex952,tcp,{host}"}));
    EXPECT_TRUE(m_prompter->shown().empty());

    // The list is read back from the settings to show that saving records a file too, as the empty
    // template was never opened. The newest comes first, and site.vxr, saved and then opened,
    // appears once.
    CRecentPopupFileList recent(0, "Recent File List", "File%d", 4, 30);
    recent.ReadList(App().Settings());
    EXPECT_EQ(recent.Entries(), (std::vector<std::string>{path, empty}));
}

TEST_F(DocumentGui, LoadingTwiceDoesNotPileUpConnections)
{
    // An older header is accepted like the current one, and neither header ends up among the
    // connections.
    const std::string first = writeTemplate("a.vxr", {"VexHaul 3.1", "one", "two"});
    const std::string second = writeTemplate("b.vxr", {"VexHaul 5.0", "three"});
    ASSERT_TRUE(m_document.OnOpenDocument(first));
    ASSERT_TRUE(m_document.OnOpenDocument(second));
    EXPECT_EQ(m_document.m_StoredConnections, std::vector<std::string>{"three"});
}

TEST_F(DocumentGui, DamagedAndUnsupportedTemplatesOpenWithTheirMessage)
{
    // One template stream with the texts that must still be stored after opening it and a part of
    // the message that must be shown.
    struct Case {
        const char *name;
        std::string stream;
        std::vector<std::string> stored;
        std::string message;
    };
    std::string good;
    for (const char *text : {"VexHaul 4.6", "one", "two"})
        WriteArchiveText(good, text);
    // Texts read before the damage are kept. Without its last byte the stream announces three
    // characters for "two" but holds "tw", so "one" remains. In the next case 0x40 announces 64
    // characters where three follow, so both earlier texts remain. The unsupported header stores
    // nothing, although a readable "one" follows it; its 16 bytes are 1 + 11 for the header and 1
    // + 3 for the text.
    const std::vector<Case> cases = {
        {"cut inside the last text", good.substr(0, good.size() - 1), {"one"}, "is damaged"},
        {"length past the end", good + "\x40xyz", {"one", "two"}, "is damaged"},
        {"unsupported header",
         std::string("\x0BVexHaul 6.0\x03one", 16),
         {},
         "The format of this file is not supported.\r\nThis file was generated with: VexHaul 6.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Inserted anew in each round, so the check below shows that the tree is emptied even when
        // the template turns out damaged or unsupported.
        m_document.Hub().InsertInstrumentItem("vex575", "vex575,usb,1");
        std::string path = m_tree.path("t.vxr");
        ASSERT_EQ(WriteContentsStream(path, c.stream), CompoundResult::Ok);
        // Opening still counts as successful: the message informs and does not make the call fail.
        EXPECT_TRUE(m_document.OnOpenDocument(path));
        EXPECT_EQ(m_document.m_StoredConnections, c.stored);
        EXPECT_EQ(m_treeView.Model().RootItem(CVexRTreeView::MyInstruments)->childCount(), 0);
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(m_prompter->texts().empty());
        EXPECT_NE(m_prompter->texts().back().find(c.message), std::string::npos);
        EXPECT_EQ(App().m_LastResult, m_prompter->texts().back());
    }
    // Exactly one message per case, three in all.
    EXPECT_EQ(m_prompter->texts().size(), cases.size());
}

// Nothing of a template of an unsupported format was read: Save asks for a name (the file's
// own suggested) and never replaces the file with an empty template.
TEST_F(DocumentGui, SaveAfterAnUnsupportedTemplateAsksAndKeepsTheFile)
{
    const std::string stream("\x0BVexHaul 6.0\x03one", 16);
    const std::string path = m_tree.path("newer.vxr");
    ASSERT_EQ(WriteContentsStream(path, stream), CompoundResult::Ok);
    // The raw bytes of the file, not the stream inside it, so that a rewrite with the same
    // contents could show as well.
    const std::string before = TempTree::read(path);
    ASSERT_TRUE(m_document.OnOpenDocument(path));
    // The path stays empty while the title takes the file name. The empty path makes Save ask, and
    // the title supplies the suggestion.
    EXPECT_EQ(m_document.GetPathName(), "");
    EXPECT_EQ(m_document.GetTitle(), "newer.vxr");

    std::vector<std::string> suggested;
    SetTemplateFileChooser([&](QWidget *, TemplateDialog kind, const std::string &name) {
        EXPECT_EQ(kind, TemplateDialog::Save);
        suggested.push_back(name);
        // An empty name stands for a cancelled dialog, after which nothing may be written and the
        // document stays without a path.
        return std::string();
    });
    m_document.Commands().Find(ID_FILE_SAVE)->handler();
    EXPECT_EQ(suggested, std::vector<std::string>{"newer.vxr"});
    EXPECT_EQ(TempTree::read(path), before);
    EXPECT_EQ(m_document.GetPathName(), "");
}

TEST_F(DocumentGui, UnreadableTemplateIsNotOpened)
{
    // Unlike a damaged or unsupported template, a file that is no compound file makes the open
    // itself fail, and the document takes no path from it.
    const std::string path = m_tree.write("notes.vxr", "not a compound file");
    EXPECT_FALSE(m_document.OnOpenDocument(path));
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_NE(m_prompter->texts()[0].find("is not a connection template"), std::string::npos);
    EXPECT_EQ(m_document.GetPathName(), "");
}

TEST_F(DocumentGui, SaveAsksForANameOnlyWhileTheDocumentHasNone)
{
    int asked = 0;
    const std::string chosen = m_tree.path("chosen.vxr");
    SetTemplateFileChooser([&](QWidget *, TemplateDialog kind, const std::string &suggested) {
        ++asked;
        EXPECT_EQ(kind, TemplateDialog::Save);
        // The suggestion is the title with the extension added: "VexHaul #1" becomes "VexHaul
        // #1.vxr".
        EXPECT_EQ(suggested, "VexHaul #1.vxr");
        return chosen;
    });
    m_document.SetTitle("VexHaul #1");
    // The first run asks and gives the document its path; the second saves to that path without
    // asking.
    m_document.Commands().Find(ID_FILE_SAVE)->handler();
    m_document.Commands().Find(ID_FILE_SAVE)->handler();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_document.GetPathName(), chosen);
    // Read back to show that the chosen file holds a valid template.
    ConnectionTemplate read;
    EXPECT_EQ(ReadConnectionTemplate(chosen, read), TemplateStatus::Ok);
}

TEST_F(DocumentGui, ConnectIsDisabledWhileAConnectionIsPending)
{
    const CommandMap::Entry *connect = m_document.Commands().Find(ID_CONNECT);
    ASSERT_NE(connect, nullptr);
    CommandUI ui;
    connect->update(ui);
    EXPECT_TRUE(ui.enabled);
    m_document.m_Connecting = true;
    // The same CommandUI is passed again with enabled still true, so the update has to clear the
    // flag itself.
    connect->update(ui);
    EXPECT_FALSE(ui.enabled);
}
