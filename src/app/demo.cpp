// The headless demo of VexRoam, run when there is no display: the program reports its version
// and settings file and runs a short demo conversion of the demo level measurement (a copy of
// it, into a fresh folder under the temporary folder) when the demo measurement folder exists.
// It never fails: a failed demo is reported and the program ends.
#include "demo.h"

#include "common/appservices.h"
#include "common/fileops.h"
#include "common/pathutil.h"
#include "convert/fileconverter.h"
#include "convert/workbook/conversionresult.h"
#include "platform/automation/automation.h"
#include "platform/log/log.h"
#include "platform/profile/profile.h"
#include "platform/version/version.h"

#include <cstdio>
#include <filesystem>
#include <exception>
#include <string>
#include <vector>

using convert::ConversionResult;
using convert::FileConverter;

namespace app {

namespace {

std::string demoFolder()
{
    return DemoFolderIn(automation::dataHome(), GetParentFolder(automation::programPath()));
}

void runDemo(const std::string &folder)
{
    const std::string source = folder + "/Level_0001.vbf";
    if (!FileExists(source)) {
        std::printf("no demo measurement at %s (scripts/run writes one)\n", source.c_str());
        return;
    }
    std::string target = GetTempFolder() + "/vexroam-demo-XXXXXX";
    if (::mkdtemp(target.data()) == nullptr || CopyPath(source, target, true) != 0) {
        std::printf("demo: cannot copy %s to a temporary folder\n", source.c_str());
        return;
    }
    std::string copy = target + "/Level_0001.vbf";
    std::printf("demo: converting %s to text sheets\n", copy.c_str());
    FileConverter converter;
    const std::vector<std::string> written = ConversionResult::ExistingFiles(converter.ConvertFile(copy, false));
    if (written.empty()) {
        std::printf("demo: nothing was written (%s)\n", common::App().m_LastResult.c_str());
        return;
    }
    for (const std::string &file : written)
        std::printf("  wrote %s\n", file.c_str());
}

} // namespace

std::string DemoFolderIn(const std::string &dataHome, const std::string &programFolder)
{
    // The user's own copy first (scripts/run writes it), then the one the build writes beside
    // the program, then the installed one.
    const std::string candidates[] = {
        dataHome + "/VexHaul/demo",
        programFolder + "/demo",
        programFolder + "/" VEXHAUL_DATA_FROM_PROGRAM "/VexHaul/demo",
    };
    for (const std::string &folder : candidates) {
        if (FileExists(folder + "/Level_0001.vbf"))
            return folder;
    }
    return candidates[0];
}

int RunHeadlessDemo(const std::string &folder)
{
    common::AppServices &app = common::App();
    app.LoadOutputSettings();
    std::printf("VexRoam %s\n", version::kShortText);
    std::printf("settings: %s\n", app.Settings().path().c_str());
    std::printf("Without a display VexRoam cannot show its window; it runs its headless demo: a\n"
                "conversion of the demo level measurement to text sheets.\n");
    try {
        runDemo(folder.empty() ? demoFolder() : folder);
    } catch (const std::exception &e) {
        std::printf("demo: stopped: %s\n", e.what());
    } catch (...) {
        vexlog::WriteCaught("app", "headless demo");
        std::printf("demo: stopped\n");
    }
    return 0;
}

bool SeedMeasurementFolder(const std::string &home, const std::string &demo)
{
    const std::string source = demo.empty() ? demoFolder() : demo;
    std::error_code ec;
    if (home.empty() || std::filesystem::symlink_status(home, ec).type() != std::filesystem::file_type::not_found ||
        !IsDirectory(source))
        return false;
    std::vector<std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(source, ec))
        entries.push_back(entry.path().string());
    if (ec || entries.empty() || !CreateDirectoryPath(home))
        return false;
    return ShellCopy(entries, home, true) == 0;
}

} // namespace app
