#include "convert/conversionrequest.h"

#include "bafixtures.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "conversion_helper.h"
#include "convert/fileconverter.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measbuilder.h"
#include "powerfixtures.h"
#include "support/opencounter.h"
#include "support/rawbytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <utility>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

/// A Vex952 file (type 4) of one channel with a PROFILE of two periods.
void WriteVex952File(const std::string &path)
{
    measreader::MeasFile file;
    file.info.instrumentType = 4;
    file.info.mode = 1;
    file.addChannel(1).addObject(6, 2, 0).broadband(CFunction(5, 0, 2), {60.0f, 61.0f});
    file.write(path);
}

/// A raw file of the Vex407 (family tag 151) or Vex412 (156) family: the header block and a
/// setup block whose directory name is «ROOM01» at @p nameOffset, setup data only.
void WriteRawSetupFile(const std::string &path, unsigned familyTag, unsigned mode, std::size_t nameOffset)
{
    Bytes file(2 * 128);
    file.u16(0, 2).u8(2, mode).u8(3, 1).u16(4, 0x3010).u8(6, familyTag);
    file.text(128 + nameOffset, "ROOM01");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data().data()), static_cast<std::streamsize>(file.size()));
}

struct FamilyCase {
    const char *name;
    /// Writes the file; returns the path that is converted.
    std::function<std::string(const TempTree &)> make;
    /// The file that is opened (the project file for a project item).
    const char *opened;
    /// For a raw file: a line of the text sheet "<base>_Setup.txt", read from the setup block
    /// past the header (so the converter read the file, not only typed it).
    const char *setupLine = nullptr;
};

void PrintTo(const FamilyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConversionRequestTest : public testing::TestWithParam<FamilyCase> {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

// Whatever family converts it, the file is opened once per conversion: the dispatch opens it
// and the converter reads it through the request; nothing of it stays open afterwards.
TEST_P(ConversionRequestTest, OpensTheFileOnce)
{
    const FamilyCase &c = GetParam();
    const std::string path = c.make(tree);
    OpenCounter counter(tree.path(c.opened));
    ASSERT_TRUE(counter.IsWatching()) << c.opened;

    const std::string results = FileConverter().ConvertFile(path, false);
    EXPECT_NE(results, "") << App().m_LastResult;
    EXPECT_EQ(counter.Opens(), 1);
    EXPECT_FALSE(IsOpenInProcess(tree.path(c.opened))) << "the conversion left its file open";
    if (c.setupLine != nullptr) {
        const std::string base = std::string(c.opened).substr(0, std::string(c.opened).size() - 4);
        const std::string setup = TempTree::read(tree.path(base + "_Setup.txt"));
        EXPECT_NE(setup.find(c.setupLine), std::string::npos) << setup;
    }
}

std::function<std::string(const TempTree &)> InFile(const char *name, void (*write)(const std::string &))
{
    return [name, write](const TempTree &tree) {
        write(tree.path(name));
        return tree.path(name);
    };
}

std::function<std::string(const TempTree &)> ProjectPath(int mode, const char *converted)
{
    return [mode, converted](const TempTree &tree) {
        WriteBAProject(tree, "prj", BAChannels::Both, mode);
        return tree.path(std::string("prj/") + converted);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Families, ConversionRequestTest,
    testing::Values(
        FamilyCase{"LevelReports", InFile("site.vbf", [](const std::string &p) { WriteLevelMeasurement(p); }),
                   "site.vbf"},
        FamilyCase{"Reverberation", InFile("hall.vbf", WriteReverberationMeasurement), "hall.vbf"},
        FamilyCase{"SoundPower",
                   InFile("pump.vbf", [](const std::string &p) { WritePowerMeasurement(p, true); }), "pump.vbf"},
        FamilyCase{"FFT", InFile("fan.vbf", [](const std::string &p) { WriteFFTMeasurement(p, 8); }), "fan.vbf"},
        FamilyCase{"STIPA", InFile("room.vbf", [](const std::string &p) { WriteSTIPAMeasurement(p, true); }),
                   "room.vbf"},
        FamilyCase{"BASurvey", InFile("wall.vbf", [](const std::string &p) { WriteBAMeasurement(p, "Survey"); }),
                   "wall.vbf"},
        FamilyCase{"BAProject", ProjectPath(2, "VEX-423.VPF"), "prj/VEX-423.VPF"},
        FamilyCase{"BAProjectItem", ProjectPath(2, "Sending room"), "prj/VEX-423.VPF"},
        FamilyCase{"ProjectReports", ProjectPath(5, "VEX-423.VPF"), "prj/VEX-423.VPF"},
        FamilyCase{"ProjectReportItem", ProjectPath(5, "GLOBAL"), "prj/VEX-423.VPF"},
        FamilyCase{"Vex952", InFile("hall.sdf", WriteVex952File), "hall.sdf"},
        FamilyCase{"RawVex407",
                   InFile("M0012.VBF", [](const std::string &p) { WriteRawSetupFile(p, 151, 6, 1); }),
                   "M0012.VBF", "Directory name;ROOM01\r\n"},
        FamilyCase{"RawVex412",
                   InFile("L0003.vbf", [](const std::string &p) { WriteRawSetupFile(p, 156, 3, 0); }),
                   "L0003.vbf", "Directory name;[ROOM01]\r\n"}),
    [](const testing::TestParamInfo<FamilyCase> &info) { return std::string(info.param.name); });

// A request holds the name parts, the output kind and what the reader says of the file.
TEST(ConversionRequest, HoldsWhatTheReaderSays)
{
    ConversionEnvironment env;
    TempTree tree;
    WriteBAProject(tree, "prj", BAChannels::OnlySecond);
    std::optional<ConversionRequest> request = OpenConversionRequest(tree.path("prj") + "//", "VEX-423.VPF",
                                                                     WorkBookExcel);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->folder, tree.path("prj"));
    EXPECT_EQ(request->Path(), tree.path("prj/VEX-423.VPF"));
    EXPECT_EQ(request->BaseName(), "VEX-423");
    EXPECT_EQ(request->type, 3);
    EXPECT_EQ(request->mode, 2);
    EXPECT_EQ(request->channels, std::vector<int>{2});
    EXPECT_EQ(request->kind, WorkBookExcel);

    EXPECT_TRUE(request->opened.IsOpen());

    EXPECT_FALSE(OpenConversionRequest(tree.path("prj"), "none.vbf", WorkBookText, OpenMessages::Plain));
    EXPECT_EQ(App().m_LastResult, "Error connecting file interface");
}

// A request on a project folder opens the folder's project file, once, as the reader takes the
// folder; a folder without one, a pipe or a device is refused with the reader's code.
TEST(ConversionRequest, OpensWhatTheReaderWouldOpen)
{
    ConversionEnvironment env;
    TempTree tree;
    WriteBAProject(tree, "prj", BAChannels::Both);
    OpenCounter counter(tree.path("prj/VEX-423.VPF"));
    ASSERT_TRUE(counter.IsWatching());
    std::optional<ConversionRequest> request = OpenConversionRequest(tree.root(), "prj", WorkBookText);
    ASSERT_TRUE(request.has_value()) << App().m_LastResult;
    EXPECT_EQ(request->type, 3);
    EXPECT_EQ(counter.Opens(), 1);

    tree.mkdir("empty");
    const std::pair<std::string, std::string> refused[] = {{tree.root(), "empty"}, {"/dev", "null"}};
    for (const auto &[folder, file] : refused) {
        EXPECT_FALSE(OpenConversionRequest(folder, file, WorkBookText)) << file;
        EXPECT_EQ(App().m_LastResult, "Error 101 connecting file interface") << file;
    }
}

} // namespace
