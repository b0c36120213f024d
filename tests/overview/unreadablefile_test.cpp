// An overview whose files change under it: a selected file that is swapped for a FIFO or a
// device once the selection is made is named and left out, and the other files still make the
// overview, in every family.

#include "bafixtures.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/power/powerconvert.h"
#include "overview/overviewdialogdoor.h"
#include "overview/overviewdriver.h"
#include "overview/overviewdriver_p.h"
#include "overviewfiles.h"
#include "powerfixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using common::App;

namespace of = overviewfiles;
namespace vt = vexhaul::test;

namespace {

using namespace overviewfiles::functions;

of::LevelSpec Level(int type, int mode)
{
    of::LevelSpec spec;
    spec.type = type;
    spec.mode = mode;
    spec.trigger = of::Time(2024, 3, 5, 10, 0, 0);
    spec.broadband = {{kLAeq, 70.0f}};
    return spec;
}

/// One overview family: how its files are written and how its builder makes the overview of
/// a list of files (as the driver calls it once the files are surveyed).
struct FamilyCase {
    const char *name;
    std::function<void(const std::string &path)> write;
    std::function<std::string(const FileIdList &files, const std::string &folder)> build;
};

const std::vector<FamilyCase> &Families()
{
    static std::vector<CFunction> levelFunctions{kLAeq};
    static const std::vector<FamilyCase> cases = {
        {"vex412_level", [](const std::string &p) { of::WriteVex412LevelFile(p, "050324100000", 70.0); },
         [](const FileIdList &files, const std::string &folder) {
             return overview::MakeVex412Overview(files, levelFunctions, folder, 2);
         }},
        {"vex575_level", [](const std::string &p) { of::WriteLevelFile(p, Level(12, 1)); },
         [](const FileIdList &files, const std::string &folder) {
             return overview::MakeLevelOverview(files, levelFunctions, folder, 2, 12, false);
         }},
        {"reverberation", [](const std::string &p) { vt::WriteReverberationMeasurement(p); },
         [](const FileIdList &files, const std::string &folder) {
             return convert::BuildingAcousticsConvert::MakeReverberationOverview(files, folder, 2, 12);
         }},
        {"building_acoustics", [](const std::string &p) { vt::WriteBAMeasurement(p, "Survey,Airborne"); },
         [](const FileIdList &files, const std::string &folder) {
             return convert::BuildingAcousticsConvert::MakeBAOverview(files, folder, 2, 12);
         }},
        {"stipa", [](const std::string &p) { vt::WriteSTIPAMeasurement(p, true); },
         [](const FileIdList &files, const std::string &folder) {
             return convert::PowerConvert::MakeSTIPAOverview(files, folder, 2, 12);
         }},
        {"fft", [](const std::string &p) { vt::WriteFFTMeasurement(p, 8); },
         [](const FileIdList &files, const std::string &folder) {
             return convert::PowerConvert::MakeFFTOverview(files, folder, 2, 12);
         }},
    };
    return cases;
}

/// What takes the file's place.
enum class Swap { Fifo, Device };

void SwapFile(const std::string &path, Swap swap)
{
    std::filesystem::remove(path);
    if (swap == Swap::Fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    else
        std::filesystem::create_symlink("/dev/null", path);
}

/// Every text sheet the overview wrote into @p folder, one after the other.
std::string SheetTexts(const std::string &folder)
{
    std::string all;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt")
            all += vt::TempTree::read(entry.path().string());
    return all;
}

std::string LeftOut(const std::string &path)
{
    return "The file " + path + " cannot be read; the overview leaves it out.";
}

TEST(UnreadableOverviewFiles, AFileSwappedAfterTheSurveyIsNamedAndLeftOut)
{
    for (const FamilyCase &c : Families()) {
        for (const Swap swap : {Swap::Fifo, Swap::Device}) {
            SCOPED_TRACE(std::string(c.name) + (swap == Swap::Fifo ? ", FIFO" : ", device"));
            of::OverviewBench bench;
            bench.tree.mkdir("set");
            bench.tree.mkdir("out");
            FileIdList files;
            for (const char *name : {"a.vbf", "b.vbf", "c.vbf"}) {
                c.write(bench.tree.path(std::string("set/") + name));
                files.push_back(of::FileEntry(bench.tree.path(std::string("set/") + name)));
            }
            SwapFile(bench.tree.path("set/b.vbf"), swap);
            App().m_LastResult = "OK";
            const std::string result = c.build(files, bench.tree.path("out"));
            EXPECT_NE(result, "");
            EXPECT_EQ(bench.Messages(), std::vector<std::string>{LeftOut(bench.tree.path("set/b.vbf"))});
            const std::string sheets = SheetTexts(bench.tree.path("out"));
            EXPECT_NE(sheets.find("a.vbf"), std::string::npos) << sheets;
            EXPECT_NE(sheets.find("c.vbf"), std::string::npos) << sheets;
            EXPECT_EQ(sheets.find("b.vbf"), std::string::npos) << sheets;
        }
    }
}

// The whole road of the browser's overview: the files are surveyed, the dialog asks for the
// functions, and meanwhile a file turns into a FIFO.
TEST(UnreadableOverviewFiles, TheOverviewOfTheOtherFilesIsMadeWhenOneTurnsUnreadable)
{
    of::OverviewBench bench;
    bench.tree.mkdir("set");
    for (const char *name : {"a.vbf", "b.vbf", "c.vbf"})
        of::WriteLevelFile(bench.tree.path(std::string("set/") + name), Level(7, 1));
    const overview::OverviewDialogRunner scripted =
        overview::SetOverviewDialogRunner([&](overview::OverviewDialogKind, std::vector<CFunction> &, int) {
            SwapFile(bench.tree.path("set/b.vbf"), Swap::Fifo);
            return 1; // IDOK
        });
    std::vector<CFunction> functions;
    const std::string result = overview::OverviewDriver().MakeOverview(
        bench.tree.root(), {of::FolderEntry(bench.tree.path("set"))}, functions, false, true);
    overview::SetOverviewDialogRunner(scripted);
    EXPECT_EQ(CMultiArray(result).GetCount(), 1) << result;
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{LeftOut(bench.tree.path("set/b.vbf"))});
    EXPECT_EQ(App().m_LastResult, LeftOut(bench.tree.path("set/b.vbf")));
    const std::string sheets = SheetTexts(bench.tree.root());
    EXPECT_NE(sheets.find("a.vbf"), std::string::npos) << sheets;
    EXPECT_NE(sheets.find("c.vbf"), std::string::npos) << sheets;
}

} // namespace
