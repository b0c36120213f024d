/*
 * Builds copies of a system program that carry a version block in an extra section and checks what
 * the version readers make of it, also for files with no usable block. The block's text form is
 * checked by itself, by parsing what was formatted. The last test starts the real program without
 * a display and compares the version it prints with the project's constants. Tests that build a
 * program need objcopy and work in a temporary tree.
 */
#include "app/doctemplate.h"
#include "app/versioninfo.h"
#include "app/versionreader.h"
#include "platform/automation/automation.h"
#include "platform/version/version.h"
#include "platform/version/versionblock.h"
#include "support/temptree.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

using namespace app;

using vexhaul::test::TempTree;

namespace {

// A copy of a system program with @p block in its "vexhaul_version" section.
std::string programWithBlock(const TempTree &tree, const std::string &block)
{
    // objcopy takes a section's contents from a file, so the block is written out first. Both file
    // names are fixed: a second call with the same tree writes to the same program path, so the
    // checks of the first program must be done by then.
    const std::string text = tree.write("block.txt", block);
    const std::string program = tree.path("program");
    const std::string command = "objcopy --add-section vexhaul_version='" + text +
                                "' --set-section-flags vexhaul_version=alloc,readonly /bin/true '" + program + "'";
    // An empty path stands for failure. Callers assert on it, because the readers accept an empty
    // path too and would just report no version.
    if (std::system(command.c_str()) != 0)
        return std::string();
    return program;
}

std::string blockText(const std::string &fileVersion, const std::string &fixed)
{
    // The fixed lines go in as they are and must end with a newline. Both version keys get the
    // same text, so one expected value serves for both.
    return std::string(version::kMagicLine) + "\n" + fixed + "@Translation=0409 04b0\nFileVersion=" + fileVersion +
           "\nProductVersion=" + fileVersion + "\nLegalCopyright=(c) Us\nPrivateBuild=by me\n";
}

} // namespace

TEST(AppVersionInfo, ReadsTheBlockOfTheRunningProgram)
{
    CVersionInfo info(automation::programPath());
    EXPECT_EQ(info.GetVersionString(), version::kText);
    EXPECT_EQ(info.m_strProductName, "VexHaul");
    EXPECT_EQ(info.m_strCompanyName, "Vexmoor");
    EXPECT_EQ(info.m_strLegalCopyright, version::kLegalCopyright);
}

TEST(AppVersionInfo, FilesWithoutABlockGiveZerosAndEmptyStrings)
{
    TempTree tree;
    // An ELF start followed by 0xff bytes: 47 bytes in all, less than the 64 of a 64-bit ELF
    // header. The literal is split because the E would otherwise be read as a further digit of the
    // hex escape.
    const std::string truncated = tree.write("truncated", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(40, '\xff'));
    const std::string wrongMagic = programWithBlock(tree, "NotAVersionBlock\nFileVersion=9.9.9.9\n");
    ASSERT_FALSE(wrongMagic.empty()) << "objcopy failed";
    for (const std::string &path : {std::string("/bin/true"), tree.write("text.txt", "hello"), truncated,
                                    tree.path("missing"), wrongMagic, std::string()}) {
        SCOPED_TRACE(path);
        CVersionInfo info(path);
        EXPECT_EQ(info.GetVersionString(), "0.0.0.0");
        EXPECT_EQ(info.m_strProductName, "");
        EXPECT_EQ(info.m_strLegalCopyright, "");
        CVersionReader reader(path);
        // Shortening puts a blank after the version even when there is no version.
        EXPECT_EQ(reader.GetText(CVersionReader::kFileVersion, CVersionReader::kShortenVersion), " ");
    }
}

TEST(AppVersionReader, ShortensVersionsAndLeavesOtherKeysAlone)
{
    TempTree tree;
    struct Case {
        const char *fileVersion;
        const char *shortened;
    } cases[] = {{"5.0.0.12", "5.0.0 "}, {"5.0.0.12 (beta)", "5.0.0 (beta)"}, {"5", "5 "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileVersion);
        const std::string program = programWithBlock(tree, blockText(c.fileVersion, ""));
        ASSERT_FALSE(program.empty()) << "objcopy failed";
        CVersionReader reader(program);
        EXPECT_EQ(reader.GetText(CVersionReader::kFileVersion, CVersionReader::kShortenVersion), c.shortened);
        EXPECT_EQ(reader.GetText(CVersionReader::kProductVersion, CVersionReader::kShortenVersion), c.shortened);
        EXPECT_EQ(reader.GetText(CVersionReader::kFileVersion, 0), c.fileVersion);
        // The value 3 asks for shortening and build marks together; neither touches a key that is
        // not a version.
        EXPECT_EQ(reader.GetText(CVersionReader::kLegalCopyright, 3), "(c) Us");
        EXPECT_EQ(reader.GetText(CVersionReader::kComments, 3), "");
    }
}

TEST(AppVersionReader, BuildMarksAndSystemLine)
{
    TempTree tree;
    // Debug pre-release build of a 32-bit Windows file, with a private build text.
    const std::string program = programWithBlock(
        tree, blockText("5.0.0.12", "@FileVersion=5.0.0.12\n@FileFlagsMask=0x3f\n@FileFlags=0xb\n@FileOS=0x4\n"));
    ASSERT_FALSE(program.empty()) << "objcopy failed";
    CVersionReader reader(program);
    // 0xb masked with 0x3f stays 0xb: 0x1 gives the debug mark, 0x2 the pre-release mark and 0x8
    // the line with the PrivateBuild text.
    EXPECT_EQ(reader.GetText(CVersionReader::kFileVersion, CVersionReader::kBuildMarks),
              "5.0.0.12 - Pre-release - Debug build\r\n   Designed for the Win32 API\r\n   by me");
    EXPECT_EQ(reader.GetText(CVersionReader::kFileVersion, 3),
              "5.0.0  - Pre-release - Debug build\r\n   Designed for the Win32 API\r\n   by me");
    CVersionInfo info(program);
    EXPECT_EQ(info.GetVersionString(), "5.0.0.12");

    // Flags outside the mask do not count; the NT line wins over the 32-bit one.
    const std::string masked = programWithBlock(
        tree, blockText("1.2.3.4", "@FileVersion=1.2.3.4\n@FileFlagsMask=0x1\n@FileFlags=0x3\n@FileOS=0x40004\n"));
    // 0x3 masked with 0x1 leaves only the debug bit. 0x40004 holds both the NT bit 0x40000 and the
    // 32-bit one 0x4. Without 0x8 the PrivateBuild text stays out, though the block has it.
    EXPECT_EQ(CVersionReader(masked).GetText(CVersionReader::kFileVersion, CVersionReader::kBuildMarks),
              "1.2.3.4 - Debug build\r\n   Designed for Windows NT/Windows 2000\r\n");
}

TEST(AppVersionBlock, FormatAndParseRoundTrip)
{
    version::VersionBlock block;
    // Versions are packed with 16 bits for each number, so 0x00050000 and 0x0000000c together are
    // 5.0.0.12.
    block.SetFixed({0x00050000, 0x0000000c, 0x00050000, 0x0000000c, 0x3f, 0x2, 0x4});
    block.AddTranslation({0x0409, 0x04b0});
    block.SetString("CompanyName", "Vexmoor");
    std::optional<version::VersionBlock> back = version::VersionBlock::Parse(block.Format());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Format(), block.Format());
    ASSERT_NE(back->QueryRoot(), nullptr);
    EXPECT_EQ(back->QueryRoot()->fileVersionLS, 12u);
    std::string value;
    // The path names the translation as eight hex digits, 0409 and 04b0 joined.
    EXPECT_TRUE(back->QueryString("\\StringFileInfo\\040904b0\\CompanyName", value));
    EXPECT_EQ(value, "Vexmoor");
    EXPECT_FALSE(back->QueryString("\\StringFileInfo\\04070000\\CompanyName", value));
    // Bad lines are skipped, never fatal.
    EXPECT_TRUE(version::VersionBlock::Parse(std::string(version::kMagicLine) +
                                                  "\n@FileVersion=1.x\n@Translation=zz\n=\nnoequals\n"));
}

TEST(AppVersionShown, TitleAboutBoxAndHeadlessRunShowTheProjectVersion)
{
    // The shown version is the project version without its build number, as the About box
    // shortens the program file's version.
    const std::string full = version::kText;
    ASSERT_EQ(std::string(version::kShortText), full.substr(0, full.rfind('.')));
    EXPECT_EQ(VexRoamTitle(), std::string("VexHaul ") + version::kShortText);
    EXPECT_EQ(CDocTemplate::FromResource(VexRoamDocTemplate()).windowTitle, VexRoamTitle());

    CVersionReader reader(VEXROAM_EXE);
    EXPECT_EQ(reader.GetText(CVersionReader::kFileVersion, CVersionReader::kShortenVersion),
              std::string(version::kShortText) + " ");

    // Without a display the program runs its headless demo, which names itself first.
    TempTree tree;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    // Folders in the temporary tree stand in for the user's own, so the run does not depend on
    // settings stored there.
    for (const auto &[name, folder] : {std::pair<const char *, const char *>{"HOME", "home"},
                                       {"XDG_CONFIG_HOME", "config"},
                                       {"XDG_DATA_HOME", "data"},
                                       {"XDG_STATE_HOME", "state"},
                                       {"TMP", "tmp"}})
        env.insert(name, QString::fromStdString(tree.mkdir(folder)));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    p.setProcessEnvironment(env);
    p.start(VEXROAM_EXE, {});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(out.substr(0, out.find('\n')), std::string("VexRoam ") + version::kShortText);
}
