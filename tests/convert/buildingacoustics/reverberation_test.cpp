#include "bafixtures.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversion_helper.h"
#include "convert/conversionrequest.h"
#include "convert/fileconverter.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace convert;

using common::App;
using namespace vexhaul::test;

namespace {

class ReverberationConvertTest : public testing::Test {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

// Setup, then the Reverberation sheet of the REVERB object before the history sheets of the
// PROFILE object listed first (each inserted at position 2, so in reverse order); the overload
// function gets no sheet; periods are numbered from the trigger.
TEST_F(ReverberationConvertTest, FileToTextSheetsMatchesReference)
{
    WriteReverberationMeasurement(tree.path("hall.vbf"));
    const std::string results = FileConverter().ConvertFile(tree.path("hall.vbf"), false);
    CMultiArray list(results);
    ASSERT_EQ(list.GetCount(), 1) << results;
    EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), tree.path("Hall_T_01_Reverberation"));
    EXPECT_TRUE(env.prompter().shown().empty());
    ExpectMatchesReference("reverberation_text", DescribeOutput(tree, results));
}

TEST_F(ReverberationConvertTest, FileToWorkbookReadsBack)
{
    WriteReverberationMeasurement(tree.path("hall.vbf"));
    CMultiArray list(FileConverter().ConvertFile(tree.path("hall.vbf"), true));
    ASSERT_EQ(list.GetCount(), 1);
    const std::string path = UnescapeListText(list[0][0].GetValue()) + ".xlsx";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    ExpectMatchesReference("reverberation_xlsx", DumpWorkbook(path));
}

// A damaged file shows the plain connection message and leaves nothing behind.
TEST_F(ReverberationConvertTest, DamagedFileLeavesNoWorkbook)
{
    WriteReverberationMeasurement(tree.path("whole.vbf"));
    const std::string bytes = TempTree::read(tree.path("whole.vbf"));
    tree.write("cut/hall.vbf", bytes.substr(0, bytes.size() - 9));
    EXPECT_EQ(ConvertOpened(tree.path("cut"), "hall.vbf", WorkBookExcel, OpenMessages::Plain,
                            [](const ConversionRequest &request) {
                                return BuildingAcousticsConvert(request).ConvertReverberation();
                            }),
              "");
    EXPECT_EQ(App().m_LastResult, "Error connecting file interface");
    EXPECT_EQ(tree.list("cut"), std::vector<std::string>{"hall.vbf"});
    EXPECT_FALSE(IsOpenInProcess(tree.path("cut/hall.vbf")));
}

} // namespace
