// Messages that name what failed and where: each names the file, folder, template or workbook
// it is about and says why, in words a user can act on; no message names a private temporary
// file, and text from outside never reverses the words around it. One row per message: what
// the user or the client reads after doing what the row says.
#include "apptest_helper.h"

#include "app/mainframe.h"
#include "browser/browserhub.h"
#include "browser/commands/measurementcommands.h"
#include "browser/models/treemodel.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/fileid.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "convert/fileconverter.h"
#include "instrument/instrumenthost.h"
#include "overview/overviewdialogdoor.h"
#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measjson.h"
#include "support/filesizelimit.h"
#include "support/programrun.h"
#include "support/scopedenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace app;

using browser::CVexRoamDoc;
using browser::TreeModel;
using common::App;
using vexhaul::test::AppTestEnvironment;
using vexhaul::test::ProgramRun;
using vexhaul::test::RunProgram;
using vexhaul::test::ScopedEnv;
using vexhaul::test::ScopedFileSizeLimit;
using vexhaul::test::TempTree;

namespace {

/// TyrServer as this build tree makes it (the test program depends on it).
constexpr const char *kTyrServerExe = VEXHAUL_BINARY_DIR "/src/tyrserver/TyrServer";

/// Takes from this thread, while it lives, the rights by which the super-user enters and reads
/// what a folder's mode forbids, so that modes count as for any user; they come back with it.
class ScopedNoFileOverrides {
public:
    ScopedNoFileOverrides()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        m_isDropped = syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~ScopedNoFileOverrides()
    {
        if (m_isDropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    ScopedNoFileOverrides(const ScopedNoFileOverrides &) = delete;
    ScopedNoFileOverrides &operator=(const ScopedNoFileOverrides &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_isDropped = false;
};

/// Connects stored connections as they stand, as a copy that nobody watches does.
class UnattendedHost : public instrument::InstrumentHost {
public:
    UnattendedHost() { instrument::SetInstrumentHost(this); }
    ~UnattendedHost() override { instrument::SetInstrumentHost(nullptr); }
    bool CanAskUser() override { return false; }
};

/// One row's world: a private HOME, XDG folders and instrument world, the program's services
/// and a scripted prompter, and a main frame for the rows that open templates.
struct MessageWorld {
    MessageWorld() : app(env.makeApp({"-Embedding"})) {}

    std::string path(const std::string &name) const { return env.tree.path(name); }
    /// A level measurement of a report instrument at @p name, written whole.
    std::string writeLevel(const std::string &name) const
    {
        const std::string file = env.tree.path(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        measreader::fromJson(TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json"))
            .write(file);
        return file;
    }
    /// The level measurement at @p name with its last @p bytes cut off, as a stopped copy leaves it.
    std::string writeCut(const std::string &name, std::size_t bytes = 9) const
    {
        const std::string whole = TempTree::read(writeLevel(name));
        env.tree.write(name, whole.substr(0, whole.size() - bytes));
        return env.tree.path(name);
    }
    CMainFrame &frame()
    {
        if (!m_frame)
            m_frame = std::make_unique<CMainFrame>([this] { return ++m_lastId; });
        return *m_frame;
    }
    /// Serves events until @p done holds, for at most @p limitMs.
    static bool waitFor(const std::function<bool()> &done, int limitMs = 30000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    std::string lastBox() const
    {
        const std::vector<std::string> texts = env.prompter->texts();
        return texts.empty() ? std::string("<no box>") : texts.back();
    }

    AppTestEnvironment env;
    std::unique_ptr<CVexRoamApp> app;

private:
    std::unique_ptr<CMainFrame> m_frame;
    int m_lastId = 0;
};

/// The template at @p path opened as a second start or OpenDocument opens it; what it said.
std::string openTemplate(MessageWorld &world, const std::string &path)
{
    App().m_LastResult = "OK";
    EXPECT_EQ(world.frame().OpenDocumentFile(path), nullptr);
    return App().m_LastResult;
}

/// -RegServer of @p program from a folder whose name is Latin-1, not UTF-8 (started through a
/// link with a plain name: the program finds its own path as the folder names it); the exit
/// code, what it printed and the registration files it left.
std::string registerFromLatin1Folder(MessageWorld &world, const char *program, const char *name)
{
    const std::string folder = world.env.tree.mkdir("caf\xe9");
    const std::string copy = folder + "/" + name;
    std::error_code ec;
    std::filesystem::create_hard_link(program, copy, ec);
    if (ec)
        std::filesystem::copy_file(program, copy, ec);
    std::filesystem::create_directory_symlink(folder, world.path("plain"), ec);
    // The row's world (HOME and the XDG folders) is the process's environment.
    const ProgramRun run =
        RunProgram(QString::fromStdString(world.path("plain") + "/" + name), {"-RegServer"}, {});
    std::string left;
    for (const std::string &file : TempTree::files(std::getenv("XDG_DATA_HOME")))
        left += " " + file;
    return "exit " + std::to_string(run.code) + ": " + run.out + " [left:" + left + "]";
}

/// What the "Size" cell of the one memory of a connected instrument shows in the browser's list
/// (286,720,000,000 bytes: "273437 MB"): its whole text when the column is wide enough for it,
/// else the text marked as cut.
std::string shownMemorySize(MessageWorld &world)
{
    ScopedEnv instruments("VEXHAUL_INSTRUMENTS", world.env.tree.mkdir("instruments"));
    world.env.tree.mkdir("instruments/big/sd_card");
    world.env.tree.write("instruments/big/instrument.ini",
                         "[Instrument]\nModel=vex575\nPort=usb\nSerial=3009999\nIdentity=VEX575_BIG\n"
                         "Version=2.31\nStatus=Idle\nVoltage=12.4 V\nLevel=58.6\nMemories=sd_card\n\n"
                         "[Memory sd_card]\nType=SD card\nFree=3221225472\nSize=286720000000\n");
    UnattendedHost host;
    const std::string site = world.path("big.vxr");
    EXPECT_TRUE(browser::WriteConnectionTemplate(site, {"vex575.usb,{instrument=big}"}));
    CVexRoamDoc *document = world.frame().OpenDocumentFile(site);
    if (document == nullptr)
        return "<template not opened: " + world.lastBox() + ">";
    TreeModel &tree = document->GetTreeView()->Model();
    browser::TreeItem *root = tree.RootItem(TreeModel::MyInstruments);
    if (!MessageWorld::waitFor([&] { return root->childCount() == 1 && !document->m_Connecting; }))
        return "<not connected: " + world.lastBox() + ">";
    document->GetTreeView()->setCurrentItem(root->child(0));
    QCoreApplication::processEvents();
    browser::CVexRListView *list = document->GetListView();
    if (list->Model().GetCount() != 1)
        return "<no memory listed>";
    constexpr int kSizeColumn = 2;
    QTreeView *view = list->DetailsView();
    const QAbstractItemView *rows = view;
    const std::string text = list->Model().Text(0, kSizeColumn);
    const bool whole = view->header()->sectionSize(kSizeColumn) >= rows->sizeHintForColumn(kSizeColumn);
    return whole ? text : "cut: " + text;
}

/// The status line after the overview dialog over two level files was cancelled.
std::string statusAfterCancelledOverview(MessageWorld &world)
{
    CVexRoamDoc *document = world.frame().OnFileNew();
    if (document == nullptr)
        return "<no document>";
    FileIdList selection;
    for (const char *name : {"meas/a.vbf", "meas/b.vbf"})
        selection.push_back({0,
                             common::fileflags::PcItem | common::fileflags::File,
                             EscapeListText(world.writeLevel(name)),
                             {},
                             {}});
    document->SetContextList(selection);
    int asked = 0;
    overview::SetOverviewDialogRunner([&asked](overview::OverviewDialogKind, std::vector<CFunction> &, int) {
        ++asked;
        return IDCANCEL;
    });
    App().SetStatusText("Ready");
    document->Measurement().OnOverview(false);
    overview::SetOverviewDialogRunner(nullptr);
    return asked == 1 ? App().StatusText() : "<the dialog was not asked>";
}

/// The README's section "What VexHaul does not do".
std::string readmeLimits()
{
    const std::string readme = TempTree::read(VEXHAUL_SOURCE_DIR "/README.md");
    const std::size_t start = readme.find("## What VexHaul does not do");
    if (start == std::string::npos)
        return "<no such section>";
    return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

/// A file-size limit under which a level measurement's sheet files are written and its workbook's
/// zip is not.
constexpr rlim_t kZipRoom = 4096;

struct MessageCase {
    const char *label;
    /// Does what the row says and gives what the user or the client reads.
    std::function<std::string(MessageWorld &)> produce;
    /// Texts the message holds; "{tree}" stands for the row's private folder.
    std::vector<std::string> holds;
    /// Texts it never holds.
    std::vector<std::string> lacks;
};

const MessageCase kCases[] = {
    {"CutFileIsNamedAndSaidToBeCut",
     [](MessageWorld &w) {
         convert::FileConverter().ConvertFile(w.writeCut("meas/cut.vbf"), false);
         return App().m_LastResult;
     },
     {"Error 104 connecting file interface", "{tree}/meas/cut.vbf", "truncated"},
     {}},
    {"EveryFailureOfOneCallIsInTheLastResult",
     [](MessageWorld &w) {
         w.app->m_vxrApplication.Convert(
             {"{" + w.path("meas/gone1.vbf") + "},{" + w.path("meas/gone2.vbf") + "}", "report,text", {}, false});
         return w.app->m_vxrApplication.LastResult();
     },
     {"{tree}/meas/gone1.vbf", "{tree}/meas/gone2.vbf"},
     {}},
    {"OverviewOfAFolderThatMayNotBeEnteredSaysWhy",
     [](MessageWorld &w) {
         w.writeLevel("shut/a.vbf");
         ::chmod(w.path("shut").c_str(), 0);
         {
             ScopedNoFileOverrides asUser;
             w.app->m_vxrApplication.Convert(
                 {"{" + w.path("out") + "},{" + w.path("shut") + "}", "overview,text", {}, false});
         }
         ::chmod(w.path("shut").c_str(), 0755);
         return w.app->m_vxrApplication.LastResult();
     },
     {"{tree}/shut", "Permission denied"},
     {"holds no measurement files"}},
    {"NotConnectedReportNamesTheTemplateAndEscapesADirectionMark",
     [](MessageWorld &w) {
         UnattendedHost host;
         const std::string site = w.path("site.vxr");
         EXPECT_TRUE(browser::WriteConnectionTemplate(site, {"meter\u202E1"}));
         EXPECT_NE(w.frame().OpenDocumentFile(site), nullptr);
         MessageWorld::waitFor([&] { return w.lastBox().rfind("Connection not established", 0) == 0; });
         return w.lastBox();
     },
     {"Connection not established for this stored connection of the template {tree}/site.vxr",
      "meter\\u202E1"},
     {"\xE2\x80\xAE"}},
    {"OpenDocumentOfAFolderSaysItIsAFolder",
     [](MessageWorld &w) { return openTemplate(w, w.env.tree.mkdir("folder.vxr")); },
     {"{tree}/folder.vxr", "it is a folder, not a file"},
     {}},
    {"OpenDocumentOfAFifoSaysItIsANamedPipe",
     [](MessageWorld &w) {
         ::mkfifo(w.path("pipe.vxr").c_str(), 0644);
         return openTemplate(w, w.path("pipe.vxr"));
     },
     {"{tree}/pipe.vxr", "it is a named pipe (FIFO), not a file"},
     {}},
    {"OpenDocumentOfADeviceSaysItIsADevice",
     [](MessageWorld &w) { return openTemplate(w, "/dev/null"); },
     {"/dev/null", "it is a device, not a file"},
     {}},
    {"SheetThatCannotBeWrittenIsNamedByItsWorkbookAndName",
     [](MessageWorld &w) {
         const std::string level = w.writeLevel("meas/level.vbf");
         ScopedEnv tmpdir("TMPDIR", w.env.tree.mkdir("tmp"));
         // Every sheet's text file is larger than this.
         ScopedFileSizeLimit limit(64);
         convert::FileConverter().ConvertFile(level, true);
         return App().m_LastResult;
     },
     {"File save error: {tree}/meas/", ".xlsx: Sheet \"", "File too large"},
     {"vexhaul-sheets", "{tree}/tmp"}},
    {"WorkbookThatCannotBeWrittenSaysTheSystemsReason",
     [](MessageWorld &w) {
         const std::string level = w.writeLevel("meas/level.vbf");
         ScopedEnv tmpdir("TMPDIR", w.env.tree.mkdir("tmp"));
         // Room for the sheets' text files, not for the workbook's zip.
         ScopedFileSizeLimit limit(kZipRoom);
         convert::FileConverter().ConvertFile(level, true);
         return App().m_LastResult;
     },
     {"File save error: {tree}/meas/", ".xlsx: File too large"},
     {"ZIP_ERRNO", "Zip"}},
    {"VexRoamRegServerFromAFolderThatIsNoUtf8Fails",
     [](MessageWorld &w) { return registerFromLatin1Folder(w, VEXROAM_EXE, "VexRoam"); },
     {"exit 1: ", "VexRoam: registration failed: ", "caf\\xE9/VexRoam is not UTF-8 text"},
     {"registered the bus service", ".service", ".desktop"}},
    {"TyrServerRegServerFromAFolderThatIsNoUtf8Fails",
     [](MessageWorld &w) { return registerFromLatin1Folder(w, kTyrServerExe, "TyrServer"); },
     {"exit 1: ", "TyrServer: ", "caf\\xE9/TyrServer is not UTF-8 text"},
     {"registered the bus service", ".service"}},
    {"CancelledOverviewDialogSaysNothingOfFilesWritten",
     statusAfterCancelledOverview,
     {"Ready"},
     {"written"}},
    {"MemorySizeIsShownWhole", shownMemorySize, {"273437 MB"}, {"cut:"}},
    {"ReadmeSaysTyrServerHasNoParallelPortLink",
     [](MessageWorld &) { return readmeLimits(); },
     {"TyrServer has no parallel-port link"},
     {}},
};

void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.label;
}

std::string withTree(std::string text, const std::string &tree)
{
    for (std::size_t at = text.find("{tree}"); at != std::string::npos;
         at = text.find("{tree}", at + tree.size()))
        text.replace(at, 6, tree);
    return text;
}

class FailureMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessages, NameWhatFailedAndWhere)
{
    MessageWorld world;
    const std::string message = GetParam().produce(world);
    for (const std::string &text : GetParam().holds)
        EXPECT_NE(message.find(withTree(text, world.env.tree.root())), std::string::npos)
            << "lacks \"" << text << "\":\n"
            << message;
    for (const std::string &text : GetParam().lacks)
        EXPECT_EQ(message.find(withTree(text, world.env.tree.root())), std::string::npos)
            << "holds \"" << text << "\":\n"
            << message;
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureMessages, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MessageCase> &info) {
                             return std::string(info.param.label);
                         });

} // namespace
