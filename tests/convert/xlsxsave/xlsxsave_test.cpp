// A conversion to .xlsx whose writes fail (a file-size limit, as a full temporary folder does)
// reports "File save error" with the workbook and the reason, keeps the workbook saved before and leaves no
// temporary file, for every family of converters.

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/converterbench.h"
#include "convert/fileconverter.h"
#include "convert/power/powerfixtures.h"
#include "convert/vex407/vex407fixture.h"
#include "convert/vex412/vex412fixture.h"
#include "support/filesizelimit.h"
#include "support/scopedenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

struct FamilyCase {
    const char *label;
    /// Writes the measurement file into @p folder and returns its name.
    std::function<std::string(const TempTree &tree)> write;
};

std::string writeBytes(const TempTree &tree, const std::string &name, const std::vector<uint8_t> &bytes)
{
    tree.write(name, std::string(bytes.begin(), bytes.end()));
    return name;
}

/// Size of the largest worksheet part of the workbook at @p path (read with Debian's python3).
long largestWorksheetPart(const std::string &path)
{
    const std::string command =
        "/usr/bin/python3 -c 'import sys, zipfile; print(max(i.file_size for i in "
        "zipfile.ZipFile(sys.argv[1]).infolist() if i.filename.startswith(\"xl/worksheets/\")))' '" +
        path + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    long size = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%ld", &size) != 1)
            size = -1;
        ::pclose(pipe);
    }
    return size;
}

class XlsxSaveFailure : public testing::TestWithParam<FamilyCase> {};

TEST_P(XlsxSaveFailure, KeepsTheEarlierWorkbookAndSaysFileSaveErrorWithTheWorkbook)
{
    ConverterBench bench;
    const TempTree &tree = bench.tree;
    const std::string temp = tree.mkdir("tmp");
    ScopedEnv tmpdir("TMPDIR", temp);
    const std::string name = GetParam().write(tree);

    const std::string first = FileConverter().ConvertFile(tree.path(name), true);
    ASSERT_EQ(App().m_LastResult, "OK");
    CMultiArray saved(first);
    ASSERT_EQ(saved.GetCount(), 1) << first;
    const std::string xlsx = UnescapeListText(saved[0][0].GetValue()) + ".xlsx";
    const std::string earlier = TempTree::read(xlsx);
    const std::vector<std::string> listing = tree.list();
    bench.TakeMessages();

    // A limit below the largest worksheet's XML, above the finished zip and the sheet files.
    const long largest = largestWorksheetPart(xlsx);
    ASSERT_GT(largest, static_cast<long>(earlier.size()) + 1024) << "the fixture's sheets are too small";
    {
        ScopedFileSizeLimit limit(static_cast<rlim_t>(largest - 1));
        ASSERT_TRUE(limit.isSet());
        const std::string second = FileConverter().ConvertFile(tree.path(name), true);
        EXPECT_EQ(second, "");
    }
    // One message: the workbook and the reason, never a temporary file of the writer.
    const std::vector<std::string> messages = bench.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("File save error: " + xlsx + ": ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[0].find(".vexhaul-"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find(temp), std::string::npos) << messages[0];
    EXPECT_EQ(App().m_LastResult, messages[0]);
    EXPECT_TRUE(TempTree::read(xlsx) == earlier) << "the earlier workbook was replaced";
    EXPECT_EQ(tree.list(), listing);
    EXPECT_EQ(TempTree::files(temp), std::vector<std::string>{});
}

std::vector<uint8_t> vex407Level()
{
    for (const vex407fixture::Fixture &f : vex407fixture::AllFixtures()) {
        if (f.name == "level_data_3010")
            return f.bytes;
    }
    return {};
}

std::vector<uint8_t> vex412Power()
{
    vex412fixture::FileBuilder f(2, 2);
    vex412fixture::Bytes block;
    block.u16(0, 0x4000).bcd(2, "000230").u8(6, 1).u16(7, vex412fixture::LevelWord(80)).u32(11, 1234);
    std::vector<vex412fixture::PowerPosition> positions;
    for (int i = 0; i < 41; ++i) {
        const uint16_t level = vex412fixture::LevelWord(60 + 0.5 * i);
        positions.push_back({level, level, level, level, level, level});
    }
    return vex412fixture::PowerFileBytes(f, block, positions);
}

INSTANTIATE_TEST_SUITE_P(
    Families, XlsxSaveFailure,
    testing::Values(
        FamilyCase{"Vex407Level", [](const TempTree &t) { return writeBytes(t, "L407.vbf", vex407Level()); }},
        FamilyCase{"Vex412Level",
                   [](const TempTree &t) {
                       vex412fixture::LevelFile level = vex412fixture::StandardLevelFile();
                       return writeBytes(t, "L412.vbf", level.bytes());
                   }},
        FamilyCase{"Vex412Power", [](const TempTree &t) { return writeBytes(t, "P412.vbf", vex412Power()); }},
        FamilyCase{"SoundPower",
                   [](const TempTree &t) {
                       WritePowerMeasurement(t.path("pump.vbf"), true);
                       return std::string("pump.vbf");
                   }}),
    [](const testing::TestParamInfo<FamilyCase> &info) { return std::string(info.param.label); });

} // namespace
