#include "bafixtures.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversion_helper.h"
#include "convert/converterhelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace convert;

using namespace vexhaul::test;

namespace {

class BAOverviewTest : public testing::Test {
protected:
    /// Writes a measurement "<name>.vbf" and adds it to the selection.
    void Add(const std::string &name, const std::string &measType, int positions = 1)
    {
        WriteBAMeasurement(tree.path(name + ".vbf"), measType, positions);
        AddPath(tree.path(name + ".vbf"));
    }
    void AddPath(const std::string &path)
    {
        FILE_ID item;
        item.m_Flags = 0x21;
        item.m_Path = EscapeListText(path);
        files.push_back(item);
    }
    std::string Build(int kind = WorkBookText)
    {
        return BuildingAcousticsConvert::MakeBAOverview(files, tree.root(), kind, 12);
    }
    std::string SheetPath(const std::string &sheet)
    {
        return tree.path("BA(Overview)_" + GetDateStamp() + "_" + sheet + ".txt");
    }

    ConversionEnvironment env;
    TempTree tree;
    FileIdList files;
};

// An airborne survey first: the column groups of the five octave bands with their single
// numbers; an impact survey between two airborne ones gets no row, and nor does an airborne
// survey with another band range.
TEST_F(BAOverviewTest, SurveyGroupsAndRowsFollowTheFirstFile)
{
    Add("a", "Survey,Airborne");
    Add("b", "Survey,Impact");
    Add("c", "Survey,Airborne");
    Add("d", "Engineering,Airborne"); // third octaves: another band range
    const std::string results = Build();
    CMultiArray result(results);
    ASSERT_EQ(UnescapeListText(result[0].GetValue()), tree.path("BA(Overview)_" + GetDateStamp()));
    const auto cells = ReadSheetCells(SheetPath("Survey"));

    const struct {
        int from, to;
        const char *name;
    } groups[] = {{5, 9, "L1"},   {13, 17, "L2"},  {21, 25, "T"}, {29, 33, "k"},
                  {37, 44, "Dn"}, {45, 52, "DnT"}, {53, 60, "R'"}};
    for (const auto &group : groups) {
        for (int column = group.from; column <= group.to; ++column)
            EXPECT_EQ(SheetCell(cells, 1, column), group.name) << column;
    }
    for (int column : {10, 11, 12, 18, 34, 36})
        EXPECT_EQ(SheetCell(cells, 1, column), "") << column;
    EXPECT_EQ(SheetCell(cells, 2, 5), "125 Hz");
    EXPECT_EQ(SheetCell(cells, 2, 9), "2.0 kHz");
    EXPECT_EQ(SheetCell(cells, 2, 42), "Weighted");
    EXPECT_EQ(SheetCell(cells, 2, 43), "C");
    EXPECT_EQ(SheetCell(cells, 2, 60), "Ctr");

    EXPECT_EQ(SheetCell(cells, 3, 1), "a.vbf");
    EXPECT_EQ(SheetCell(cells, 3, 2), "(2026/5/4 10:30:0.0)");
    EXPECT_EQ(SheetCell(cells, 3, 5), "90.0");  // L1 at 125 Hz
    EXPECT_EQ(SheetCell(cells, 3, 21), "0.50"); // T
    EXPECT_EQ(SheetCell(cells, 3, 42), "50.0"); // Dn,ref at 500 Hz
    EXPECT_EQ(SheetCell(cells, 3, 43), "-1.0"); // C of Dn
    EXPECT_EQ(SheetCell(cells, 3, 60), "-6.0"); // Ctr of R'
    EXPECT_EQ(SheetCell(cells, 4, 1), "");
    EXPECT_EQ(SheetCell(cells, 5, 1), "");
    EXPECT_EQ(SheetCell(cells, 6, 1), "c.vbf");
    EXPECT_EQ(cells.size(), 6u); // nothing after c: d has no row
}

TEST_F(BAOverviewTest, EngineeringImpactColumns)
{
    Add("e", "Engineering,Impact", 0);
    Build();
    const auto cells = ReadSheetCells(SheetPath("Engineering"));
    // Twelve third octaves 50 Hz to 630 Hz and three single-number labels: groups of 15.
    EXPECT_EQ(SheetCell(cells, 1, 4), "L");
    EXPECT_EQ(SheetCell(cells, 1, 15), "L");
    EXPECT_EQ(SheetCell(cells, 1, 16), "");
    EXPECT_EQ(SheetCell(cells, 1, 19), "T");
    EXPECT_EQ(SheetCell(cells, 1, 34), "Ln");
    EXPECT_EQ(SheetCell(cells, 2, 46), "Weighted");
    EXPECT_EQ(SheetCell(cells, 3, 46), "62.0");  // Ln,ref at 500 Hz (index 10)
    EXPECT_EQ(SheetCell(cells, 3, 47), "-1.0");  // Ci of Ln
    EXPECT_EQ(SheetCell(cells, 3, 48), "-2.0");  // Ci (50-2500) of Ln
    EXPECT_EQ(SheetCell(cells, 3, 63), "-10.0"); // Ci (50-2500) of LnT
}

// The first file decides whether anything is saved; an unknown pair of method and excitation
// gives rows of the file columns only.
TEST_F(BAOverviewTest, FirstFileDecides)
{
    Add("single", "Survey");
    EXPECT_EQ(Build(), "");
    EXPECT_EQ(tree.list(), std::vector<std::string>{"single.vbf"});

    files.clear();
    Add("odd", "Field,Airborne");
    ASSERT_FALSE(Build().empty());
    const auto cells = ReadSheetCells(SheetPath("Field"));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(SheetCell(cells, 2, 1), "odd.vbf");
    EXPECT_EQ(cells[1].size(), 2u);

    files.clear();
    CMultiArray empty(Build());
    EXPECT_EQ(empty[5].GetCount(), 0);
}

// A file that cannot be read is named and left out: the rows of the others are saved, as a
// workbook too.
TEST_F(BAOverviewTest, UnreadableFileIsLeftOutAndTheOthersAreSaved)
{
    Add("a", "Survey,Airborne");
    tree.write("broken.vbf", "VXMR broken");
    AddPath(tree.path("broken.vbf"));
    Add("c", "Survey,Airborne");
    CMultiArray result(Build(WorkBookExcel));
    const std::string path = UnescapeListText(result[0].GetValue()) + ".xlsx";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const std::string dump = DumpWorkbook(path);
    EXPECT_NE(dump.find("A3='a.vbf'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("='c.vbf'"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("broken.vbf"), std::string::npos) << dump;
    EXPECT_NE(dump.find("AP2='Weighted'"), std::string::npos) << dump;
}

} // namespace
