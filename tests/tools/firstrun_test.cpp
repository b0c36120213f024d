// The first run of VexRoam without a display: the headless demo conversion lists the files it
// wrote, and only those.

#include "support/temptree.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vexhaul::test::TempTree;

// Puts one generated measurement into the demo folder, runs the program with an environment of its
// own, and compares the paths on its "wrote" lines with the text files found below the private
// TMPDIR.
TEST(FirstRun, DemoListsTheFilesItWrote)
{
    TempTree tree;
    tree.mkdir("data/VexHaul/demo");
    tree.mkdir("tmp");
    tree.mkdir("config");
    QProcess measgen;
    measgen.start(MEASGEN_EXE, {QString(VEXHAUL_SOURCE_DIR) + "/tools/measgen/examples/level.json",
                                QString::fromStdString(tree.path("data/VexHaul/demo/Level_0001.vbf"))});
    // The demo needs this measurement, so a failed generator ends the test here.
    ASSERT_TRUE(measgen.waitForFinished(30000));
    ASSERT_EQ(measgen.exitCode(), 0) << measgen.readAllStandardError().toStdString();

    QProcess vexroam;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", QString::fromStdString(tree.path("tmp")));
    // An inherited TMP or TEMP could name a temporary folder outside the tree.
    environment.remove("TMP");
    environment.remove("TEMP");
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(tree.path("config")));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(tree.path("data")));
    environment.insert("HOME", QString::fromStdString(tree.root()));
    // A platform or display inherited from the test run would keep this from being a run without a
    // display.
    for (const char *display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(display);
    vexroam.setProcessEnvironment(environment);
    vexroam.start(VEXROAM_EXE, {});
    ASSERT_TRUE(vexroam.waitForFinished(60000));
    EXPECT_EQ(vexroam.exitCode(), 0);
    const std::string out = vexroam.readAllStandardOutput().toStdString();

    std::istringstream lines(out);
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
        const std::string mark = "  wrote ";
        // "  wrote /x/a.txt" is listed as "/x/a.txt"; lines without the mark are skipped.
        if (line.starts_with(mark))
            listed.push_back(line.substr(mark.size()));
    }
    // Two empty lists would compare equal below, so a run that lists nothing has to fail here.
    ASSERT_FALSE(listed.empty()) << out;
    std::vector<std::string> written;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tree.path("tmp")))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            written.push_back(entry.path().string());
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(written.begin(), written.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, written) << out;
}

} // namespace
