// The application comes up through InitInstance in a private world (see apptest_helper.h) on
// the private session bus of the test run.
#include "apptest_helper.h"

#include "app/appregistration.h"
#include "app/appserver.h"
#include "app/commandline.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/vexroamdoc.h"
#include "common/messages.h"
#include "convert/exceldouble.h"
#include "instrument/transfercache.h"
#include "platform/automation/automation.h"
#include "platform/log/log.h"
#include "platform/vexsrv/vexsrv.h"
#include "platform/version/version.h"
#include "support/scopedprocesslog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QMdiSubWindow>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

using browser::CVexRoamDoc;
using browser::ConnectionTemplate;
using browser::ReadConnectionTemplate;
using browser::TemplateStatus;
using browser::WriteConnectionTemplate;
using instrument::ForgetRememberedDownloads;
using instrument::RememberDownload;
using namespace app;
using vexhaul::test::AppTestEnvironment;
using vexhaul::test::TempTree;

namespace {

std::vector<std::string> messageTexts(const ui::ScriptedPrompter &p)
{
    return p.texts();
}

int childWindows(CVexRoamApp &app)
{
    // Counts the document windows inside the main window. Without a main window the answer is 0,
    // so a test need not check for one first.
    return app.GetMainWnd() ? static_cast<int>(app.GetMainWnd()->findChildren<QMdiSubWindow *>().size()) : 0;
}

std::string folderMessage(const std::string &path)
{
    // Must match the program's text to the letter, since the tests compare whole messages. An
    // empty path leaves two blanks in a row, which the row with stored empty texts relies on.
    return "The folder " + path + " does not exist.\nChoose an existing folder.";
}

} // namespace

TEST(AppStartup, NormalStartShowsTheWindowWithOneDocumentAndSavesTheSettings)
{
    AppTestEnvironment env;
    env.installGui();
    auto app = env.makeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->m_strVersion, version::kText);
    EXPECT_EQ(app->m_strClientName, "vexhaul");
    ASSERT_NE(app->GetMainWnd(), nullptr);
    EXPECT_TRUE(app->GetMainWnd()->isVisible());
    // Maximised from its first showing, so a window manager puts its frame on the screen.
    EXPECT_TRUE(app->GetMainWnd()->isMaximized());
    EXPECT_EQ(childWindows(*app), 1);
    // Each call uses up a number. The document made at start-up took 1, so the first call here
    // gives 2 and the next one 3.
    EXPECT_EQ(app->NextDocumentId(), "2");
    EXPECT_EQ(app->NextDocumentId(), "3");
    EXPECT_NE(app->m_pProgressHandler, nullptr);
    EXPECT_NE(app->m_pGuiComponent, nullptr);
    ASSERT_NE(app->m_pDocTemplate, nullptr);
    EXPECT_EQ(app->m_pDocTemplate->regFileTypeId, "VexRoam.Document");
    EXPECT_TRUE(messageTexts(*env.prompter).empty());
    // Written right after the folder checks.
    EXPECT_EQ(env.stored("Drivemap"), "0111111111111111111111111110");
    app->ExitInstance();
}

TEST(AppStartup, BusStartsMakeNoWindowAndOnlyAutomationMakesADocument)
{
    for (const char *flag : {"-Embedding", "/Automation"}) {
        SCOPED_TRACE(flag);
        AppTestEnvironment env;
        env.installGui();
        auto app = env.makeApp({flag});
        ASSERT_TRUE(app->InitInstance());
        EXPECT_TRUE(app->IsStartedByBus());
        // The main window object exists after a bus start as well; it is just not shown.
        EXPECT_FALSE(app->GetMainWnd()->isVisible());
        const bool automation = std::string(flag) == "/Automation";
        EXPECT_EQ(childWindows(*app), automation ? 1 : 0);
        // Shows whether start-up took a number for a document: after /Automation number 1 is gone,
        // after -Embedding it is still free.
        EXPECT_EQ(app->NextDocumentId(), automation ? "2" : "1");
        EXPECT_TRUE(app->m_strClientName.empty());
        app->ExitInstance();
    }
}

TEST(AppStartup, FolderMessagesInTheOrderHomeTemplateTransferAndStartUpGoesOn)
{
    AppTestEnvironment env;
    env.installGui();
    // A regular file where a parent folder should be: no folder can be made below it, whatever
    // rights the test runs with, so all three settings are unusable.
    const std::string blocker = env.tree.write("blocker", "a file, not a folder");
    env.storeSettings({{"HomeFolder", blocker + "/home"},
                       {"TemplateFolder", blocker + "/templates"},
                       {"TransferFolder", blocker + "/transfer"}});
    auto app = env.makeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(messageTexts(*env.prompter),
              (std::vector<std::string>{folderMessage(blocker + "/home"), folderMessage(blocker + "/templates"),
                                        folderMessage(blocker + "/transfer")}));
    // The last result holds one message, so of the three only the transfer folder's is left.
    EXPECT_EQ(app->m_strLastResult, folderMessage(blocker + "/transfer"));
    // The settings are kept as they were.
    EXPECT_EQ(env.stored("HomeFolder"), blocker + "/home");
    // Folder users fall back to the temporary folder without changing the setting.
    EXPECT_EQ(app->GetHomeFolder(), env.tree.path("tmp"));
    EXPECT_EQ(app->GetTransferTempPath(), env.tree.path("tmp"));
    // The member keeps the unusable path and only the getters answer with the fallback. If the
    // fallback were put into the member, the save at exit would overwrite the user's setting with
    // the temporary folder.
    EXPECT_EQ(app->m_strHomeFolder, blocker + "/home");
    app->ExitInstance();
    EXPECT_EQ(env.stored("HomeFolder"), blocker + "/home");
}

TEST(AppStartup, WithoutTheUserInterfaceComponentStartUpEndsAfterTheWindowAndSettingsAreSaved)
{
    for (bool byBus : {false, true}) {
        SCOPED_TRACE(byBus ? "bus start" : "normal start");
        AppTestEnvironment env;
        env.removeGui();
        // Too short to be valid, so the default found in the file at the end shows that the
        // settings were normalised although start-up failed.
        env.storeSettings({{"Drivemap", "short"}});
        auto app = env.makeApp(byBus ? std::vector<std::string>{"-Embedding"} : std::vector<std::string>{});
        EXPECT_FALSE(app->InitInstance());
        // back() on an empty list is undefined, so the test has to stop here if no box was shown.
        ASSERT_FALSE(env.prompter->shown().empty());
        const ui::Message &last = env.prompter->shown().back();
        EXPECT_EQ(last.text, "User interface component not available");
        EXPECT_EQ(last.icon, ui::Icon::Warning);
        EXPECT_EQ(last.buttons, ui::Buttons::Ok);
        // The failure comes after the window has been dealt with: a normal start already shows it,
        // a bus start keeps it hidden.
        EXPECT_EQ(app->GetMainWnd()->isVisible(), !byBus);
        // Overwrites what start-up may have saved. The default can then be back in the file only
        // if ExitInstance wrote it; without this line the check below could pass on the earlier
        // save.
        env.storeSettings({{"Drivemap", "changed meanwhile"}});
        app->ExitInstance();
        EXPECT_EQ(env.stored("Drivemap"), "0111111111111111111111111110");
    }
}

TEST(AppStartup, ExitRemovesOnlyThisProgramsDownloadsAndIgnoresAFailingSpreadsheetQuit)
{
    AppTestEnvironment env;
    env.installGui();
    env.storeFoldersOutsideData();
    auto app = env.makeApp();
    ASSERT_TRUE(app->InitInstance());
    const std::string cache = app->GetTransferTempPath();
    EXPECT_EQ(cache, env.tree.path("user/transfer/vxr.tmp"));
    // The list of remembered downloads does not belong to the application object, so entries of an
    // earlier test in this process could still be in it. It is emptied before this test adds its
    // own two.
    ForgetRememberedDownloads();
    // This program's download, another running program's download in the same cache, and a link
    // in the cache to a folder of the user's.
    env.tree.write("user/transfer/vxr.tmp/VEX412/Internal/MEAS/Level_0001.vbf", "data");
    RememberDownload(env.tree.path("user/transfer/vxr.tmp/VEX412/Internal/MEAS/Level_0001.vbf"));
    env.tree.write("user/transfer/vxr.tmp/VEX575_XFILE/Internal/P1/M001/a.vbf", "another program's");
    env.tree.write("user/documents/keep.vbf", "mine");
    ::symlink(env.tree.path("user/documents").c_str(), env.tree.path("user/transfer/vxr.tmp/link").c_str());
    // By its text this path lies in the cache, but it leads through the link into the user's
    // documents. Exit must not delete it, even though it was remembered like a download.
    RememberDownload(env.tree.path("user/transfer/vxr.tmp/link/keep.vbf"));
    auto excel = std::make_shared<vexhaul::test::RecordingApplication>("16.0");
    // Makes the spreadsheet's Quit fail. The call is still recorded, so the test can tell a
    // failure that was ignored from a Quit that was not tried.
    excel->record->failing.insert("Quit");
    app->m_pExcel = excel;
    EXPECT_NO_THROW(app->ExitInstance());
    EXPECT_EQ(excel->record->calls, std::vector<std::string>{"Quit"});
    EXPECT_EQ(TempTree::files(cache), (std::vector<std::string>{"VEX575_XFILE/Internal/P1/M001/a.vbf"}));
    // The VEX412 folders go once their only file is gone. The other program's folder and the link
    // itself stay.
    EXPECT_EQ(env.tree.list("user/transfer/vxr.tmp"), (std::vector<std::string>{"VEX575_XFILE", "link"}));
    // The remembered file behind the link is still there with its contents.
    EXPECT_EQ(TempTree::read(env.tree.path("user/documents/keep.vbf")), "mine");
    // Files go to the trash, where the user can still take them back.
    EXPECT_EQ(env.tree.list("data/Trash/files"), std::vector<std::string>{"Level_0001.vbf"});
}

TEST(AppStartup, ATransferFolderOthersCanChangeIsReportedByName)
{
    struct Case {
        const char *label;
        mode_t mode;
        uid_t owner; ///< 0: this user
    } cases[] = {{"writable by all", 0777, 0}, {"another user's", 0755, 65534}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        AppTestEnvironment env;
        env.installGui();
        const std::string folder = env.tree.mkdir("shared/transfer");
        // chmod sets the exact mode; a mode given when making a folder would be cut down by the
        // umask.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        // Only root can give a folder away. In an ordinary run the first case is checked in full,
        // and then the skip leaves the whole test, not just this round of the loop.
        if (c.owner != 0 && (::geteuid() != 0 || ::chown(folder.c_str(), c.owner, c.owner) != 0))
            GTEST_SKIP() << "needs to give a folder to another user";
        env.storeSettings({{"TransferFolder", folder}});
        auto app = env.makeApp();
        ASSERT_TRUE(app->InitInstance());
        const std::vector<std::string> texts = messageTexts(*env.prompter);
        ASSERT_EQ(texts.size(), 1u);
        // Only the folder's name is looked for, so the wording may differ between the two cases.
        EXPECT_NE(texts[0].find(folder), std::string::npos) << texts[0];
        // The stored setting is kept.
        EXPECT_EQ(env.stored("TransferFolder"), folder);
        app->ExitInstance();
    }
}

TEST(AppStartup, TheDefaultTransferFolderIsThisUsersAlone)
{
    AppTestEnvironment env;
    env.installGui();
    auto app = env.makeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(messageTexts(*env.prompter).empty());
    const std::string cache = app->GetTransferTempPath();
    EXPECT_EQ(cache, env.tree.path("cache/VexHaul/Temporary files/vxr.tmp"));
    // Each level is checked, not just the last one: whoever may write to a parent folder can
    // rename or replace the folder below it.
    for (const char *folder : {"cache/VexHaul", "cache/VexHaul/Temporary files",
                               "cache/VexHaul/Temporary files/vxr.tmp"}) {
        struct stat st {};
        ASSERT_EQ(::stat(env.tree.path(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    app->ExitInstance();
}

// The log is open from start-up to exit: start-up settings problems, a box shown later and the
// end of the run all reach it.
TEST(AppStartup, TheLogStaysOpenForTheWholeRun)
{
    AppTestEnvironment env;
    env.installGui();
    env.storeFoldersOutsideData();
    // Both values have the wrong length, which gives two settings lines in the log before any box
    // is shown.
    env.storeSettings({{"Drivemap", "short"}, {"Overview412", "10"}});
    auto app = env.makeApp();
    ASSERT_TRUE(app->InitInstance());
    // The path is worked out while the program runs, because ProcessLogPath is empty after the
    // exit and the file is read only then.
    const std::string log = vexlog::LogFolder() + "/VexHaul.log";
    EXPECT_EQ(vexlog::ProcessLogPath(), log);
    // Shown between start-up and exit, so its two lines in the log prove that the log was still
    // open in the middle of the run.
    ShowMessage("File save error", MB_OK);
    app->ExitInstance();
    EXPECT_EQ(vexlog::ProcessLogPath(), "");

    const std::string settings = "app: settings " + env.iniPath() + ": ";
    const std::vector<std::string> expected = {
        "app: VexRoam " + std::string(version::kText) + " starts",
        settings + "Drivemap \"short\" is not 28 characters long; the default is used",
        settings + "Overview412 \"10\" is not 34 flags long; the default is used",
        "ui: message box \"File save error\"",
        "ui: answer OK",
        "app: VexRoam ends",
    };
    // The whole list is compared, so an additional line, a missing one or a changed order fails
    // the test. Reading after ExitInstance is what lets the end line be in it.
    EXPECT_EQ(vexhaul::test::ScopedProcessLog::LogLines(log), expected);
}

TEST(AppStartup, ExitWithoutStartUpWritesNoSettings)
{
    AppTestEnvironment env;
    env.storeSettings({{"HomeFolder", "/srv/measurements"}});
    auto app = env.makeApp();
    // InitInstance was not called, so the members do not hold the stored settings. Saving them now
    // would replace the user's values, which is why the file must stay as it was.
    app->ExitInstance();
    EXPECT_EQ(env.stored("HomeFolder"), "/srv/measurements");
    EXPECT_EQ(env.stored("Drivemap"), "<absent>");
}

// One stored settings file per row; the check reads the members after start-up.
struct SettingsRow {
    const char *name;
    // A value that begins with <tree>/ is moved into the temporary tree of the row's own
    // environment, whose path is not known when the table is built.
    std::map<std::string, std::string> stored;
    // Runs after InitInstance and before ExitInstance, so whatever it finds in the stored file was
    // left there or written back by start-up.
    std::function<void(const CVexRoamApp &, const AppTestEnvironment &)> check;
};

TEST(AppSettingsTable, StoredValuesBecomeNormalisedMembers)
{
    // With one flag in front this makes the 34 flags that Overview412 needs.
    const std::string zeros33(33, '0');
    const std::vector<SettingsRow> rows = {
        {"all absent",
         {},
         [&](const CVexRoamApp &a, const AppTestEnvironment &env) {
             EXPECT_EQ(a.m_strTemplateFolder, env.tree.path("data/VexHaul/Templates"));
             EXPECT_EQ(a.m_strHomeFolder, env.tree.path("home/Documents/Vexmoor/Downloaded Measurements"));
             EXPECT_EQ(a.m_strTransferFolder, env.tree.path("cache/VexHaul/Temporary files"));
             EXPECT_FALSE(a.m_bOptionKalder);
             EXPECT_TRUE(a.m_bOptionCache);
             EXPECT_EQ(a.m_strDrivemap, "0111111111111111111111111110");
             EXPECT_FALSE(a.m_bSeparate);
             EXPECT_FALSE(a.m_bOptionDeleteWav);
             EXPECT_TRUE(a.m_bTransfer575Wav);
             EXPECT_EQ(a.m_strSeparatorType, "Tab");
             EXPECT_EQ(a.m_strDecimals, "default");
             EXPECT_EQ(a.m_chDelim, ',');
             EXPECT_EQ(a.m_strOverview412, "1" + zeros33);
             EXPECT_TRUE(a.m_bOverviewFlags[0]);
             EXPECT_FALSE(a.m_bOverviewFlags[33]);
         }},
        {"stored empty texts",
         {{"TemplateFolder", ""}, {"HomeFolder", ""}, {"SeparatorType", ""}, {"Decimals", ""}, {"Drivemap", ""}},
         [&](const CVexRoamApp &a, const AppTestEnvironment &env) {
             EXPECT_EQ(a.m_strTemplateFolder, env.tree.path("data/VexHaul/Templates"));
             // An empty home folder is kept as the user's setting and reported, while the other
             // empty texts in this row are replaced by their defaults. That is why exactly one
             // message is expected below.
             EXPECT_EQ(a.m_strHomeFolder, "");
             EXPECT_EQ(a.m_strSeparatorType, "Tab");
             EXPECT_EQ(a.m_strDecimals, "default");
             EXPECT_EQ(a.m_strDrivemap, "0111111111111111111111111110");
             EXPECT_EQ(env.prompter->texts(), std::vector<std::string>{folderMessage("")});
         }},
        {"low bytes and non-zero numbers",
         {{"OptionKalder", "256"}, {"OptionCache", "512"}, {"OptionDeleteWav", "257"}, {"Separate", "256"},
          {"TRANSFER575WAV", "0"}},
         [](const CVexRoamApp &a, const AppTestEnvironment &) {
             // The option flags take the low byte of the number: 256 is 0x100 and gives 0, 512
             // gives 0 as well, and 257 is 0x101 and gives 1. Separate is tested as a whole number
             // instead, so 256 counts as true.
             EXPECT_FALSE(a.m_bOptionKalder);
             EXPECT_FALSE(a.m_bOptionCache);
             EXPECT_TRUE(a.m_bOptionDeleteWav);
             EXPECT_TRUE(a.m_bSeparate);
             EXPECT_FALSE(a.m_bTransfer575Wav);
         }},
        {"flag bytes other than 0 and 1 are kept and written back as they were",
         {{"OptionKalder", "2"}, {"OptionCache", "3"}, {"OptionDeleteWav", "255"}},
         [](const CVexRoamApp &a, const AppTestEnvironment &env) {
             // The member is compared with 2, not just with true: turning the byte into 0 or 1 on
             // reading would change what is written back.
             EXPECT_EQ(a.m_bOptionKalder, 2);
             EXPECT_TRUE(a.OptionKalder); // what the converters read
             EXPECT_EQ(a.m_bOptionCache, 3);
             EXPECT_EQ(a.m_bOptionDeleteWav, 255);
             EXPECT_EQ(env.stored("OptionKalder"), "2");
             EXPECT_EQ(env.stored("OptionCache"), "3");
             EXPECT_EQ(env.stored("OptionDeleteWav"), "255");
         }},
        {"only the low byte is written back",
         {{"OptionKalder", "258"}, {"OptionCache", "768"}, {"OptionDeleteWav", "-1"}},
         [](const CVexRoamApp &a, const AppTestEnvironment &env) {
             // 258 is 0x102 and leaves 2, 768 is 0x300 and leaves 0, and -1 has a low byte of 255.
             EXPECT_EQ(env.stored("OptionKalder"), "2");
             EXPECT_EQ(env.stored("OptionCache"), "0");
             EXPECT_EQ(env.stored("OptionDeleteWav"), "255");
         }},
        {"wrong lengths are replaced and saved back at once",
         {{"Drivemap", "011111111111111111111111111"}, {"Overview412", "1" + std::string(32, '1')}},
         [&](const CVexRoamApp &a, const AppTestEnvironment &env) {
             // The stored text is the default without its last character. It is replaced as a
             // whole, not filled up, and so is Overview412, which has 33 flags here instead of 34.
             EXPECT_EQ(a.m_strDrivemap, "0111111111111111111111111110");
             EXPECT_EQ(env.stored("Drivemap"), "0111111111111111111111111110");
             EXPECT_EQ(env.stored("Overview412"), "1" + zeros33);
         }},
        {"Overview412 flags and Delim characters",
         {{"Overview412", "01" + std::string(31, '0') + "x"}, {"Delim", "59"}, {"SeparatorType", "Comma"},
          {"Decimals", "2"}},
         [](const CVexRoamApp &a, const AppTestEnvironment &env) {
             // The text has 34 characters, so it passes the length check and its flags are read
             // one by one. The x in the last place, index 33, counts as not set.
             EXPECT_FALSE(a.m_bOverviewFlags[0]);
             EXPECT_TRUE(a.m_bOverviewFlags[1]);
             EXPECT_FALSE(a.m_bOverviewFlags[33]);
             // Written back from the flags: anything but "1" is a "0".
             EXPECT_EQ(env.stored("Overview412"), "01" + std::string(32, '0'));
             // Delim is stored as a character code in decimal, and 59 is the semicolon.
             EXPECT_EQ(a.m_chDelim, ';');
             EXPECT_EQ(a.m_strSeparatorType, "Comma");
             EXPECT_EQ(a.m_strDecimals, "2");
         }},
        {"a character above 127 is stored negative",
         {{"Delim", "-60"}},
         [](const CVexRoamApp &a, const AppTestEnvironment &env) {
             // -60 and 196 are the same byte, since 256 - 60 = 196. The cast makes the comparison
             // hold whether char is signed or not.
             EXPECT_EQ(static_cast<unsigned char>(a.m_chDelim), 196);
             EXPECT_EQ(env.stored("Delim"), "-60");
         }},
        {"garbage numbers take the defaults",
         {{"OptionCache", "yes"}, {"Delim", "semicolon"}, {"Separate", "x1"}, {"TRANSFER575WAV", ""},
          {"OptionKalder", "1e9"}},
         [](const CVexRoamApp &a, const AppTestEnvironment &env) {
             // A text that is not a plain whole number counts as a whole as not stored. 1e9 is not
             // read as 1, so OptionKalder stays off, and an empty number takes the default too.
             EXPECT_TRUE(a.m_bOptionCache);
             EXPECT_EQ(a.m_chDelim, ',');
             EXPECT_FALSE(a.m_bSeparate);
             EXPECT_TRUE(a.m_bTransfer575Wav);
             EXPECT_FALSE(a.m_bOptionKalder);
             EXPECT_EQ(env.stored("OptionCache"), "1");
             // 44 is the code of the comma, the default. Start-up has replaced the unreadable text
             // in the file as well.
             EXPECT_EQ(env.stored("Delim"), "44");
         }},
        {"recent templates whose files are gone are dropped",
         {{"Settings/Recent templates list/Template1", "<tree>/gone.xlsx"},
          {"Settings/Recent templates list/Template2", "<tree>/report.xlsx"}},
         [](const CVexRoamApp &a, const AppTestEnvironment &env) {
             // A failed ASSERT leaves only this function; the loop below goes on and still calls
             // ExitInstance.
             ASSERT_NE(a.m_pRecentTemplates, nullptr);
             EXPECT_EQ(a.m_pRecentTemplates->Entries(), std::vector<std::string>{env.tree.path("report.xlsx")});
         }},
    };
    for (const SettingsRow &row : rows) {
        SCOPED_TRACE(row.name);
        // A new environment for each row, so nothing a row stores or start-up writes reaches the
        // next one.
        AppTestEnvironment env;
        env.installGui();
        env.tree.write("report.xlsx", "x");
        std::map<std::string, std::string> stored = row.stored;
        for (auto &[key, value] : stored) {
            // rfind with position 0 tests for the prefix, which is 7 characters long. For example
            // <tree>/gone.xlsx becomes the path of gone.xlsx in the tree.
            if (value.rfind("<tree>/", 0) == 0)
                value = env.tree.path(value.substr(7));
        }
        env.storeSettings(stored);
        auto app = env.makeApp();
        ASSERT_TRUE(app->InitInstance());
        row.check(*app, env);
        app->ExitInstance();
    }
}

TEST(AppRegistration, RegServerThenUnregServerLeavesNothingBehind)
{
    AppTestEnvironment env;
    env.installGui();
    env.storeFoldersOutsideData();
    // Does both halves of a run with a switch: the registration itself, from a full command line,
    // and then a start with the same switch, which must end in InitInstance without a visible
    // window.
    auto run = [&env](const std::string &sw) {
        const std::vector<std::string> args{sw};
        app::RunModuleRegistration(ParseModuleSwitches("/opt/vexhaul/VexRoam " + sw));
        auto app = env.makeApp(args);
        EXPECT_FALSE(app->InitInstance()) << sw << " ends the program";
        // There may be no main window at all in such a run; that counts as not visible.
        EXPECT_EQ(app->GetMainWnd() ? app->GetMainWnd()->isVisible() : false, false);
        app->ExitInstance();
    };
    run("/RegServer");
    const automation::DocumentType &doc = app::DocumentClass();
    // Compared to the letter, because the bus reads this file. Its Exec line carries -Embedding,
    // so a copy started by the bus comes up hidden.
    EXPECT_EQ(TempTree::read(automation::activationFilePath("com.vexmoor.VexRoam")),
              "[D-BUS Service]\nName=com.vexmoor.VexRoam\nExec=" + automation::programPath() + " -Embedding\n");
    EXPECT_NE(TempTree::read(automation::desktopEntryPath(doc)).find("MimeType=application/x-vexroam-document;"),
              std::string::npos);
    EXPECT_NE(TempTree::read(automation::mimePackagePath(doc)).find("<glob pattern=\"*.vxr\"/>"), std::string::npos);
    EXPECT_NE(TempTree::read(vexlog::LogFolder() + "/VexHaul.log").find(" Regserver start\n"), std::string::npos);
    // The one line the program prints names what it registered.
    const app::RegistrationSummary registered = app::SummarizeRegistration(StartupSwitch::RegServer);
    EXPECT_TRUE(registered.ok);
    EXPECT_EQ(registered.line, "VexRoam: registered the bus service com.vexmoor.VexRoam (" +
                                   automation::activationFilePath("com.vexmoor.VexRoam") +
                                   ") and the .vxr document type (" + automation::desktopEntryPath(doc) + ").");
    // The summary depends on what is registered now, not on the switch alone: right after
    // registering, the report for a removal must not be ok.
    EXPECT_FALSE(app::SummarizeRegistration(StartupSwitch::UnregServer).ok);

    // The switch is given with a dash here and with a slash above; both forms have to work.
    run("-UnregServer");
    // The folders made for the files must be gone too, not just the files. This needs the
    // program's own folders to lie outside data, as arranged at the top.
    EXPECT_EQ(env.tree.list("data"), std::vector<std::string>{});
    const app::RegistrationSummary removed = app::SummarizeRegistration(StartupSwitch::UnregServer);
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.line.rfind("VexRoam: removed the bus service com.vexmoor.VexRoam and the .vxr document type (", 0),
              0u)
        << removed.line;
    EXPECT_FALSE(app::SummarizeRegistration(StartupSwitch::RegServer).ok);
}

// A start writes the activation file only once it owns the bus name: while another process
// owns it, a client's call must not make the bus start a copy of this program's.
TEST(AppRegistration, NormalStartRegistersTheServerOnlyAsOwnerAndRemovesTheDocumentClass)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const QString name = QStringLiteral("com.vexmoor.VexRoam");
    for (const bool heldElsewhere : {true, false}) {
        SCOPED_TRACE(heldElsewhere ? "name held by another process" : "name free");
        AppTestEnvironment env;
        env.installGui();
        env.storeFoldersOutsideData();
        // Registered beforehand, so that there is something for the start to remove; otherwise the
        // check of the data folder would say nothing about the removal.
        ASSERT_TRUE(app::RegisterDocumentClass());
        ASSERT_FALSE(TempTree::read(automation::desktopEntryPath(app::DocumentClass())).empty());
        // A second connection has a bus address of its own, so to the program it looks like
        // another process that owns the name.
        QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "name-holder");
        // Other test programs on this bus may hold the name for a moment.
        QElapsedTimer waited;
        waited.start();
        // Used as the condition of the wait: in the first round each call tries to take the name,
        // in the second it only asks whether the name has become free.
        const auto ready = [&] {
            return heldElsewhere ? holder.registerService(name)
                                 : !holder.interface()->isServiceRegistered(name).value();
        };
        while (!ready() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (heldElsewhere) {
            // The wait can also end because its time is up, so the ownership is checked before
            // anything is built on it.
            ASSERT_EQ(holder.interface()->serviceOwner(name).value(), holder.baseService());
        }
        auto app = env.makeApp();
        ASSERT_TRUE(app->InitInstance());
        // Start-up succeeds in both rounds. Not getting the name only means that the server is not
        // registered.
        EXPECT_EQ(app->m_server.IsRegistered(), !heldElsewhere);
        // dbus-1 holds the activation file. Nothing else may be left in data, so the document
        // class is gone whether or not the program owns the name.
        const std::vector<std::string> data =
            heldElsewhere ? std::vector<std::string>{} : std::vector<std::string>{"dbus-1"};
        EXPECT_EQ(env.tree.list("data"), data);
        EXPECT_EQ(TempTree::read(automation::activationFilePath("com.vexmoor.VexRoam")).empty(), heldElsewhere);
        app->ExitInstance();
        app.reset();
        // The second round needs the name free, so the holder gives it up and its connection is
        // closed.
        holder.unregisterService(name);
        QDBusConnection::disconnectFromBus("name-holder");
    }
}

TEST(AppSingleInstance, ASecondStartHandsItsTemplateToTheRunningProgram)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    AppTestEnvironment env;
    env.installGui();
    env.storeFoldersOutsideData();
    const std::string file = env.tree.path("site.vxr");
    // An empty template is enough: it opens a document without any connection to make.
    ASSERT_TRUE(WriteConnectionTemplate(file, {}));
    {
        auto app = env.makeApp();
        ASSERT_TRUE(app->InitInstance());
        // Other test programs on this bus may hold the name for a moment.
        QElapsedTimer waited;
        waited.start();
        // Start-up does not fail when the name is taken, so registering is tried again until it
        // works or a minute has passed.
        while (!app->m_server.RegisterAll() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(app->m_server.IsRegistered());
        EXPECT_EQ(childWindows(*app), 1);
        // The caller and the running program are the same process here. The hand-over must succeed
        // and add a second document window to the one from start-up.
        EXPECT_TRUE(HandToRunningInstance(file, 5000));
        EXPECT_EQ(childWindows(*app), 2);
        EXPECT_EQ(app->m_server.Clients().clientCount(), 1);
        // A file the program cannot open is still taken; the program says why.
        const std::size_t boxesBefore = env.prompter->texts().size();
        EXPECT_TRUE(HandToRunningInstance(env.tree.path("missing.vxr"), 5000));
        EXPECT_EQ(childWindows(*app), 2);
        // The box comes once the call has been answered.
        waited.restart();
        while (env.prompter->texts().size() == boxesBefore && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_GT(env.prompter->texts().size(), boxesBefore);
        EXPECT_EQ(env.prompter->texts().back(),
                  "The connection template " + env.tree.path("missing.vxr") + " cannot be opened.");
        app->ExitInstance();
        app.reset();
    }
    // The name is given back when the program ends.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Compared with this process's own address instead of expecting no owner, since another test
    // program may have taken the name in the meantime.
    EXPECT_NE(bus.interface()->serviceOwner(QStringLiteral("com.vexmoor.VexRoam")).value(), bus.baseService());
}

TEST(AppSingleInstance, AHandOverShowsAHiddenProgramAndANameOfOtherBytesIsOpenedHere)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    AppTestEnvironment env;
    env.installGui();
    env.storeFoldersOutsideData();
    const std::string file = env.tree.path("site.vxr");
    // The byte 0xe9 is an accented e in Latin-1, but followed by a dot it is not valid UTF-8.
    const std::string latin1 = env.tree.path("caf\xe9.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(file, {}));
    // The file really exists, so the refusal below can only be due to its name.
    ASSERT_TRUE(WriteConnectionTemplate(latin1, {}));
    auto app = env.makeApp({"-Embedding"});
    ASSERT_TRUE(app->InitInstance());
    QElapsedTimer waited;
    waited.start();
    while (!app->m_server.RegisterAll() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(app->m_server.IsRegistered());
    ASSERT_FALSE(app->GetMainWnd()->isVisible()) << "a copy the bus started is hidden";

    // The bus carries texts as UTF-8: such a name is not handed over, but opened by the caller.
    EXPECT_FALSE(HandToRunningInstance(latin1, 5000));
    // The refused hand-over must leave no trace in the running program: no document and no window
    // brought up.
    EXPECT_EQ(childWindows(*app), 0);
    EXPECT_FALSE(app->GetMainWnd()->isVisible());

    // The user double-clicked a template: the window comes up with it.
    EXPECT_TRUE(HandToRunningInstance(file, 5000));
    // This is the first document, since a start with -Embedding makes none.
    EXPECT_EQ(childWindows(*app), 1);
    EXPECT_TRUE(app->GetMainWnd()->isVisible());

    // Its caption shows a name of other bytes escaped.
    ASSERT_NE(app->GetMainWnd()->OpenDocumentFile(latin1), nullptr);
    const auto frames = app->GetMainWnd()->findChildren<QMdiSubWindow *>();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames.back()->windowTitle(), QStringLiteral("caf\\xE9.vxr"));
    app->ExitInstance();
}

TEST(AppStartup, ATemplateOnTheCommandLineReconnectsAndASaveKeepsWhatDidNotConnect)
{
    AppTestEnvironment env;
    env.storeFoldersOutsideData();
    vexsrv::ScriptedVexSrvGUI *chooser = nullptr;
    // Takes the place of installGui in this test. The factory gives the object away to its caller
    // and keeps only a plain pointer, which is good for reading the recorded calls as long as the
    // program holds the object.
    vexsrv::SetGuiFactory([&chooser] {
        auto gui = std::make_unique<vexsrv::ScriptedVexSrvGUI>();
        chooser = gui.get();
        return gui;
    });
    const std::vector<std::string> stored = {"vex412.com1,{instrument=away}", "vex575.usb,{instrument=gone}"};
    const std::string file = env.tree.path("three.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(file, stored));

    auto app = env.makeApp({file});
    ASSERT_TRUE(app->InitInstance());
    // Set only if start-up has asked the factory for the component; the loop below reads through
    // it.
    ASSERT_NE(chooser, nullptr);
    // Each stored connection is offered to the chooser (which cancels: nothing is queued), from
    // the event loop once the open has returned.
    std::vector<std::string> offered;
    QElapsedTimer waited;
    waited.start();
    while (offered.size() < 2 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The list is built anew from all recorded calls in each round, so a call is not counted
        // twice.
        offered.clear();
        for (const std::string &call : chooser->calls()) {
            // Other calls to the component are recorded as well; only the offers of a connection
            // count here.
            if (call.rfind("SelectConnection(", 0) == 0)
                offered.push_back(call);
        }
    }
    // Exactly two: the loop stops at two or more or when its time is up, so both a lost offer and
    // a doubled one show here.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_NE(offered[0].find("instrument=away"), std::string::npos);
    EXPECT_NE(offered[1].find("instrument=gone"), std::string::npos);

    // Saving the template again keeps both connections although neither came back.
    std::vector<CVexRoamDoc *> documents = app->GetMainWnd()->Documents();
    // The template's document is the only one; no empty document is made beside it.
    ASSERT_EQ(documents.size(), 1u);
    // Saves over the file it was opened from. If only live connections were written, the file
    // would now hold none, and the user would lose both entries just because the instruments were
    // away.
    ASSERT_TRUE(documents[0]->OnSaveDocument(file));
    ConnectionTemplate content;
    ASSERT_EQ(ReadConnectionTemplate(file, content), TemplateStatus::Ok);
    // Texts and order must be exactly as stored, so a saved template can be opened again with the
    // same result.
    EXPECT_EQ(content.connections, stored);
    app->ExitInstance();
}
