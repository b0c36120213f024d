/*
 * Checks that registering a document type produces a desktop entry and a MIME package that real
 * desktop tools accept, and that unregistering removes them without touching those of others. Each
 * test sets up a DocTypeDataHome first, so that registration writes below a temp folder, and then
 * reads the files back. The first test goes further: it runs desktop-file-validate and gio on the
 * entry and waits for a small script to record how it was started. It therefore depends on both
 * tools being installed.
 */
#include "platform/automation/automation.h"
#include "support/temptree.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using vexhaul::test::TempTree;

namespace {

// The angle brackets and the ampersand in the description are deliberate: written unescaped, they
// would break the XML of the MIME package.
const automation::DocumentType kType{"Test.Document", "Test <Document> & Co", "application/x-test-document",
                                     "tdoc", "com.example.Test", "Test"};

// XDG_DATA_HOME inside a temp tree for one test.
class DocTypeDataHome {
public:
    DocTypeDataHome()
    {
        if (const char *old = std::getenv("XDG_DATA_HOME"))
            m_old = old, m_hadOld = true;
        // The data home is a subfolder, so programs and documents can lie beside it in the same
        // tree and listing "data" shows only what belongs to the data home.
        setenv("XDG_DATA_HOME", tree.mkdir("data").c_str(), 1);
    }
    ~DocTypeDataHome()
    {
        if (m_hadOld)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempTree tree;

private:
    std::string m_old;
    bool m_hadOld = false;
};

/// Runs @p command (through the shell); its exit status and what it printed.
std::pair<int, std::string> runCommand(const std::string &command)
{
    std::string out;
    // Standard error is merged into the pipe so that a tool's complaints end up in the failure
    // message.
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return {-1, "cannot run " + command};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit status and is reported as -1, the same value as a
    // pipe that could not be opened.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace

// The entry is read the way the desktop reads it: desktop-file-validate finds nothing wrong,
// and GIO loads it and starts the very program with the file, for program folders whose names
// hold '%', quotes, '$', a backslash or blanks.
TEST(DocumentType, TheDesktopLoadsTheEntryAndStartsTheProgramFromAnyFolder)
{
    ASSERT_EQ(runCommand("command -v desktop-file-validate").first, 0)
        << "desktop-file-validate is missing (desktop-file-utils; scripts/deps installs it)";
    ASSERT_EQ(runCommand("command -v gio").first, 0)
        << "gio is missing (libglib2.0-bin; scripts/deps installs it)";
    // The last name consists of text that looks like desktop entry field codes; unescaped, %f and
    // %u would be replaced by file names and %% would shrink to one percent sign.
    const char *folders[] = {"plain", "my apps", "50%off", "100% \"sure\" $x", "o'brien\\50%", "%f %u %%"};
    for (const char *folder : folders) {
        SCOPED_TRACE(folder);
        DocTypeDataHome home;
        const std::string record = home.tree.path("started.txt");
        const std::string program = home.tree.mkdir(folder) + "/prog";
        // The script records its own path and its arguments, one per line. It writes to a .part
        // file and renames it, so the record appears only when complete and the waiting loop below
        // cannot read half of it.
        home.tree.write(std::string(folder) + "/prog", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + record +
                                                           ".part && mv " + record + ".part " + record +
                                                           "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const std::string document = home.tree.write("doc.tdoc", "x");
        std::string error;
        ASSERT_TRUE(automation::RegisterDocumentType(kType, program, &error)) << error;
        const std::string entry = home.tree.path("data/applications/com.example.Test.desktop");

        const auto [valid, complaints] = runCommand("desktop-file-validate " + entry);
        EXPECT_EQ(valid, 0) << complaints << TempTree::read(entry);
        EXPECT_EQ(complaints, "") << TempTree::read(entry);

        const auto [launched, said] = runCommand("gio launch " + entry + " " + document);
        ASSERT_EQ(launched, 0) << said << TempTree::read(entry);
        // The program runs on its own after gio returns, so its record is awaited: 300 rounds of
        // 100 ms, about 30 seconds at most.
        for (int waited = 0; waited < 300 && !std::filesystem::exists(record); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Exactly two lines are expected: the unaltered program path, then the document as a
        // single argument.
        EXPECT_EQ(TempTree::read(record), program + "\n" + document + "\n") << TempTree::read(entry);
    }
}

TEST(DocumentType, RegisterWritesPackageAndEntryAndUnregisterLeavesNothing)
{
    DocTypeDataHome home;
    std::string error;
    ASSERT_TRUE(automation::RegisterDocumentType(kType, "/opt/my apps/\"$x\"/prog", &error)) << error;
    const std::string entry = TempTree::read(home.tree.path("data/applications/com.example.Test.desktop"));
    // Two layers of escaping meet here. Quoting the Exec argument puts a backslash before each
    // double quote and dollar sign; the rules for string values then double that backslash. So
    // "$x" in the path appears as \\"\\$x\\" in the file.
    EXPECT_NE(entry.find("Exec=\"/opt/my apps/\\\\\"\\\\$x\\\\\"/prog\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-test-document;\n"), std::string::npos);
    const std::string package = TempTree::read(home.tree.path("data/mime/packages/Test.Document.xml"));
    EXPECT_NE(package.find("<comment>Test &lt;Document&gt; &amp; Co</comment>"), std::string::npos) << package;
    EXPECT_NE(package.find("<glob pattern=\"*.tdoc\"/>"), std::string::npos);

    ASSERT_TRUE(automation::UnregisterDocumentType(kType, &error)) << error;
    // The whole data home is listed, not just the two files, so anything else left by the
    // registration would show up here.
    EXPECT_EQ(home.tree.list("data"), std::vector<std::string>{});
    EXPECT_TRUE(automation::UnregisterDocumentType(kType, &error)) << "nothing to remove is no failure";
}

TEST(DocumentType, UnregisterKeepsOtherPackagesAndTheirDatabase)
{
    DocTypeDataHome home;
    // This foreign package and the desktop file below share the folders with the registered type,
    // so removal must pick its own files and keep folders that are still in use.
    home.tree.write("data/mime/packages/other.xml",
                    "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
                    "<mime-type type=\"application/x-other\"><glob pattern=\"*.oth\"/></mime-type></mime-info>\n");
    home.tree.write("data/applications/keep.desktop", "[Desktop Entry]\n");
    ASSERT_TRUE(automation::RegisterDocumentType(kType, "/usr/bin/prog"));
    ASSERT_TRUE(automation::UnregisterDocumentType(kType));
    EXPECT_EQ(home.tree.list("data/applications"), std::vector<std::string>{"keep.desktop"});
    EXPECT_EQ(home.tree.list("data/mime/packages"), std::vector<std::string>{"other.xml"});
}

TEST(DocumentType, RefusesRelativeAndControlCharacterPaths)
{
    DocTypeDataHome home;
    EXPECT_FALSE(automation::RegisterDocumentType(kType, "bin/prog"));
    // The line break would smuggle a second Exec line into the desktop entry.
    EXPECT_FALSE(automation::RegisterDocumentType(kType, "/usr/bin/prog\nExec=/bin/sh"));
    EXPECT_EQ(home.tree.list("data"), std::vector<std::string>{});
}
