// `cmake --install` of this build tree into a temporary prefix gives the tree a Debian system
// expects: the programs, their bus activation and interface files, the desktop entry and the
// MIME package of .vxr templates, each naming the installed program, the program icons, and the
// manual, the demo measurements and the printing module where the installed program looks for
// them.
#include "app/demo.h"
#include "browser/commands/manual.h"
#include "platform/printer/printer.h"
#include "support/temptree.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

using browser::ManualPathIn;
using vexhaul::test::TempTree;

namespace fs = std::filesystem;

namespace {

/// Runs `cmake --install` of this build tree into @p prefix.
void InstallInto(const std::string &prefix)
{
    QProcess install;
    install.start(CMAKE_EXE, {"--install", VEXHAUL_BINARY_DIR, "--prefix", QString::fromStdString(prefix)});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
}

} // namespace

TEST(InstallTree, HoldsTheProgramsAndTheFilesThatNameThem)
{
    TempTree tree;
    const std::string prefix = tree.mkdir("usr");
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));

    for (const char *program : {"bin/VexRoam", "bin/TyrServer"}) {
        SCOPED_TRACE(program);
        const fs::path path = prefix + "/" + program;
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
    const struct {
        const char *file;
        std::string text;
    } files[] = {
        {"share/dbus-1/services/com.vexmoor.VexRoam.service",
         "[D-BUS Service]\nName=com.vexmoor.VexRoam\nExec=" + prefix + "/bin/VexRoam -Embedding\n"},
        {"share/dbus-1/services/com.vexmoor.TyrServer.service",
         "[D-BUS Service]\nName=com.vexmoor.TyrServer\nExec=" + prefix + "/bin/TyrServer -Embedding\n"},
        {"share/mime/packages/VexRoam.Document.xml",
         TempTree::read(VEXHAUL_SOURCE_DIR "/data/install/VexRoam.Document.xml")},
        {"share/icons/hicolor/scalable/apps/com.vexmoor.VexRoam.svg",
         TempTree::read(VEXHAUL_SOURCE_DIR "/data/icons/hicolor/scalable/apps/com.vexmoor.VexRoam.svg")},
        {"share/icons/hicolor/scalable/apps/com.vexmoor.TyrServer.svg",
         TempTree::read(VEXHAUL_SOURCE_DIR "/data/icons/hicolor/scalable/apps/com.vexmoor.TyrServer.svg")},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(TempTree::read(prefix + "/" + f.file), f.text);
    }
    for (const char *name :
         {"com.vexmoor.VexRoam.Application", "com.vexmoor.VexRoam.Document", "com.vexmoor.TyrServer.Tyr"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string("/dbus-1/interfaces/") + name + ".xml";
        EXPECT_EQ(TempTree::read(prefix + "/share" + file),
                  TempTree::read(VEXHAUL_SOURCE_DIR "/data" + file));
    }
    const std::string entry = TempTree::read(prefix + "/share/applications/com.vexmoor.VexRoam.desktop");
    EXPECT_NE(entry.find("\nExec=" + prefix + "/bin/VexRoam %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-vexroam-document;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=com.vexmoor.VexRoam\n"), std::string::npos) << entry;
}

TEST(InstallTree, PutsTheManualWhereTheInstalledProgramFindsIt)
{
    TempTree tree;
    const std::string prefix = tree.mkdir("usr");
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));
    const std::string installed = prefix + "/share/doc/VexHaul/manual.pdf";
    ASSERT_TRUE(fs::is_regular_file(installed));
    EXPECT_EQ(TempTree::read(installed), TempTree::read(VEXHAUL_BUILT_MANUAL));

    // Help opens the one beside the program when there is one (a build tree), else the
    // installed one; with neither it names the one beside the program (and opens nothing).
    const std::string bin = prefix + "/bin";
    const std::string beside = bin + "/manual.pdf";
    const struct {
        const char *what;
        bool besideExists;
        bool installedExists;
        std::string expected;
    } cases[] = {
        {"installed only", false, true, fs::path(bin + "/../share/doc/VexHaul/manual.pdf").string()},
        {"beside and installed", true, true, beside},
        {"beside only", true, false, beside},
        {"neither", false, false, beside},
    };
    const std::string kept = tree.path("kept.pdf");
    fs::rename(installed, kept);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(beside);
        fs::remove(installed);
        if (c.besideExists)
            fs::copy_file(kept, beside);
        if (c.installedExists)
            fs::copy_file(kept, installed);
        EXPECT_EQ(fs::weakly_canonical(ManualPathIn(bin)), fs::weakly_canonical(c.expected));
    }
}

TEST(InstallTree, PutsTheDemoMeasurementsWhereTheInstalledProgramFindsThem)
{
    TempTree tree;
    const std::string prefix = tree.mkdir("usr");
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));
    const std::string installed = prefix + "/share/VexHaul/demo";
    for (const char *file : {"Level_0001.vbf", "FFT_0007.vbf", "Project_0005/VEX-423.VPF"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(installed + "/" + file));
        EXPECT_EQ(TempTree::read(installed + "/" + file), TempTree::read(VEXHAUL_BUILT_DEMO "/" + std::string(file)));
    }
    // A user without a demo folder of their own gets the installed one.
    EXPECT_EQ(fs::weakly_canonical(app::DemoFolderIn(tree.path("data"), prefix + "/bin")),
              fs::weakly_canonical(installed));
}

TEST(InstallTree, PutsThePrintingModuleWhereTheInstalledProgramFindsIt)
{
    TempTree tree;
    const std::string prefix = tree.mkdir("usr");
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));
    const std::string found = printer::ModuleIn(prefix + "/bin");
    EXPECT_EQ(found.rfind(prefix + "/lib", 0), 0u) << found;
    EXPECT_EQ(fs::path(found).filename(), printer::kModuleName);
    EXPECT_TRUE(fs::is_regular_file(found));
}

// A copy of the program in a folder of its own looks for the module beside itself and in its own
// library folder only: never in the build tree it was made in.
TEST(InstallTree, AProgramCopiedElsewhereLooksForTheModuleOnlyBesideItself)
{
    TempTree tree;
    const std::string bin = tree.mkdir("copy/bin");
    const std::string looked = printer::ModuleIn(bin);
    EXPECT_EQ(looked.rfind(tree.path("copy/lib/"), 0), 0u) << looked;
    EXPECT_EQ(fs::path(looked).parent_path().filename(), "VexHaul") << looked;
    EXPECT_EQ(fs::path(looked).filename(), printer::kModuleName);
    tree.write("copy/bin/" + std::string(printer::kModuleName), "");
    EXPECT_EQ(printer::ModuleIn(bin), tree.path("copy/bin/") + printer::kModuleName);
}
