// The level overview workbooks: rows, cells and order, worked out from the files by hand.

#include "common/listtext.h"
#include "common/messages.h"
#include "convert/fileconverter.h"
#include "overview/overviewdialogdoor.h"
#include "overview/overviewdriver.h"
#include "overviewfiles.h"
#include "platform/excel/xlsxread.h"
#include "platform/measreader/measbuilder.h"

#include <gtest/gtest.h>

namespace of = overviewfiles;

namespace {

using namespace overviewfiles::functions;

// a: octave bands 7..9, an overload marker, reference curves evaluated and passed.
of::LevelSpec FileA()
{
    of::LevelSpec a;
    a.trigger = of::Time(2024, 3, 5, 10, 0, 0);
    a.duration = dur_t{1, 0, 0, 0};
    // The overload marker travels as a broadband entry of its own beside the overload flag set
    // below. It is never among the chosen functions in these tests, so it gets no value column.
    a.broadband = {{kLAeq, 71.5f}, {kOverload, 1.0f}, {kLAFmax, 85.0f}};
    a.bandwidth = 1;
    a.lowerBand = 7;
    a.upperBand = 9;
    // One value for each band from lowerBand to upperBand: 60 for band 7, 61 for band 8 and 62 for
    // band 9, which the overview heads 125 Hz, 250 Hz and 500 Hz.
    a.spectra = {{kBandLeq, {60, 61, 62}}};
    a.overload = true;
    // 0x80 alone reads "Ok" in the Status column; ReferenceCurveStatusTexts goes through the other
    // values.
    a.refCurveFlags = 0x80;
    a.profilePeriods = 4;
    return a;
}

// b: earlier, no LAF(max), third-octave bands, reference curves not evaluated.
of::LevelSpec FileB()
{
    of::LevelSpec b;
    // One day before FileA, so b must come first in the rows although the tests select it second.
    b.trigger = of::Time(2024, 3, 4, 9, 0, 0);
    b.duration = dur_t{0, 30, 0, 0};
    b.broadband = {{kLAeq, 65.0f}};
    b.bandwidth = 2;
    b.lowerBand = 20;
    // Three bands, as many as FileA has, so the number of values alone cannot tell the spectra
    // apart. Only the bandwidth and band numbers show that 50, 51 and 52 do not belong under a's
    // columns.
    b.upperBand = 22;
    b.spectra = {{kBandLeq, {50, 51, 52}}};
    b.refCurveFlags = 0x91;
    return b;
}

// Row 3 for LAF(max), one octave spectrum and LAeq: the broadband texts first, then the
// spectrum's text over the first of its three band columns.
std::string Header()
{
    // The two tabs after Duration leave a column without a heading, where "OVL" stands for an
    // overloaded file. The band function comes last even when it was chosen between the two
    // broadband ones.
    return "File\tDate\tDuration\t\tStatus\t" + kLAFmax.ToString(nullptr, nullptr, false, 0) + "\t" +
           kLAeq.ToString(nullptr, nullptr, false, 0) + "\t" + kBandLeq.ToString(nullptr, nullptr, false, 0);
}

// What one run gave: the driver's raw list text, the rows of the text sheet, and the output path
// without its extension. The last two stay empty when the list does not hold exactly one entry,
// and lines stays empty for a workbook too.
struct Built {
    std::string result;
    std::vector<std::string> lines;
    std::string stem;
};

// Writes the specs as a.vbf, b.vbf and c.vbf, selects them in that order and makes the overview in
// the folder "out". Takes three specs at most, one for each name. The columns follow bench.chosen,
// so a test that needs certain functions sets it before the call.
Built BuildOverview(of::OverviewBench &bench, const std::vector<of::LevelSpec> &files, bool toExcel)
{
    FileIdList selection;
    const char *names[] = {"a.vbf", "b.vbf", "c.vbf"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        of::WriteLevelFile(bench.tree.path(names[i]), files[i]);
        selection.push_back(of::FileEntry(bench.tree.path(names[i])));
    }
    std::vector<CFunction> functions;
    Built built;
    built.result = overview::OverviewDriver().MakeOverview(bench.tree.mkdir("out"), selection, functions, toExcel, true);
    // The driver answers with a nested list in text form. Field 0 of its entry is the path stem
    // and the last item of field 5 is the text sheet read here. Both are escaped and must be
    // unescaped before use as paths.
    CMultiArray list(built.result);
    if (list.GetSize() == 1) {
        built.stem = UnescapeListText(list[0][0].GetValue());
        if (!toExcel)
            built.lines =
                of::OverviewBench::Lines(UnescapeListText(list[0][5][list[0][5].GetSize() - 1].GetValue()));
    }
    return built;
}

} // namespace

TEST(LevelOverview, RowsSortedByDateWithMissingValuesAndForeignBands)
{
    of::OverviewBench bench;
    // Chosen with the spectrum in the middle, to show that the columns do not simply follow this
    // order: both broadband functions come before the bands.
    const std::vector<CFunction> chosen = {kLAFmax, kBandLeq, kLAeq};
    bench.chosen = chosen;
    const Built built = BuildOverview(bench, {FileA(), FileB()}, false);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{});
    // Two lines of directory heading, two of column headings, then one row for each file.
    ASSERT_EQ(built.lines.size(), 6u) << built.result;
    EXPECT_EQ(built.lines[0],
              "Directory:\t" + bench.tree.path("out") + "\t\tFile version\t" + GetFileVersionStamp());
    EXPECT_EQ(built.lines[1], "");
    EXPECT_EQ(built.lines[2], Header());
    // Seven tabs pass over File, Date, Duration, the overload column, Status and the two broadband
    // columns, so the first band label stands in the eighth column.
    EXPECT_EQ(built.lines[3], "\t\t\t\t\t\t\t125 Hz\t250 Hz\t500 Hz");
    // b's date sorts first; its LAF(max) is missing and its third-octave bands do not fit the
    // octave columns of a, the first file. Values keep the workbook's own two decimals.
    EXPECT_EQ(built.lines[4],
              "b.vbf \t(2024/03/04 09:00:00.00)\t(0:30:0.0)\t\tAbove upper/Below lower\t-\t65.00\t-\t-\t-");
    // The overload flag gives "OVL" in the column without a heading, and the flags 0x80 give "Ok".
    // Here the bands do fit, so each of the three has its value.
    EXPECT_EQ(built.lines[5],
              "a.vbf \t(2024/03/05 10:00:00.00)\t(1:0:0.0)\tOVL\tOk\t85.00\t71.50\t60.00\t61.00\t62.00");
    // Twelve characters cover the name up to and including the underscore; what follows it is not
    // compared.
    EXPECT_EQ(built.stem.substr(built.stem.rfind('/') + 1, 12), "Overview415_");
}

TEST(LevelOverview, Vex423FilesGiveARowPerChannelUnderOverview423)
{
    of::OverviewBench bench;
    bench.chosen = std::vector<CFunction>{kLAeq};
    of::LevelSpec spec = FileB();
    // The type decides both the dialog and the workbook's name: type 3 leads to Dialog423 and
    // "Overview423".
    spec.type = 3;
    spec.channels = 2;
    const Built built = BuildOverview(bench, {spec}, false);
    // Two channels still mean one file and one dialog; the channels only multiply the rows.
    ASSERT_EQ(bench.calls.size(), 1u);
    EXPECT_EQ(bench.calls[0].kind, static_cast<int>(overview::OverviewDialogKind::Dialog423));
    // The whole name is compared here, as this one has no underscore and no ending after it.
    EXPECT_EQ(built.stem.substr(built.stem.rfind('/') + 1), "Overview423");
    ASSERT_EQ(built.lines.size(), 6u) << built.result;
    EXPECT_EQ(built.lines[4].substr(0, 16), "a.vbf (Ch. 1)\t(2");
    // The text from the last tab on is the LAeq cell, the only function chosen.
    EXPECT_EQ(built.lines[4].substr(built.lines[4].rfind('\t')), "\t65.00");
    EXPECT_EQ(built.lines[5].substr(0, 16), "a.vbf (Ch. 2)\t(2");
    // Channel 2 reads 55.00 where channel 1 reads 65.00, so a row that repeated the first
    // channel's value would fail.
    EXPECT_EQ(built.lines[5].substr(built.lines[5].rfind('\t')), "\t55.00");
}

// A joined file holds the global report of each of its parts; each part takes a row with its
// own time, duration and values: the file joined now (one report of three periods) and a file
// joined by an earlier version (three reports) alike.
TEST(LevelOverview, AJoinedFileGivesEachPartARow)
{
    // The parts differ in hour and LAeq only, which is what tells their rows apart: 8 o'clock with
    // 60, 9 with 61 and 10 with 62.
    const auto part = [](int hour, float laeq) {
        of::LevelSpec spec;
        spec.trigger = of::Time(2024, 3, 5, hour, 0, 0);
        spec.duration = dur_t{0, 10, 0, 0};
        spec.broadband = {{kLAeq, laeq}};
        spec.profilePeriods = 3;
        return spec;
    };
    for (const bool joinedEarlier : {false, true}) {
        SCOPED_TRACE(joinedEarlier ? "joined by an earlier version" : "joined now");
        of::OverviewBench bench;
        bench.chosen = std::vector<CFunction>{kLAeq};
        const std::string joined = bench.tree.path("j.vbf");
        if (joinedEarlier) {
            measreader::MeasFile file;
            measreader::Channel &channel = file.addChannel(1);
            for (int i = 0; i < 3; ++i) {
                // The reference is taken anew in each round, because adding an object can make
                // earlier references invalid.
                measreader::ReportObject &global = channel.addObject(0);
                global.info.triggerTime = of::Time(2024, 3, 5, 8 + i, 0, 0);
                global.info.duration = dur_t{0, 10, 0, 0};
                global.broadband(kLAeq, {60.0f + float(i)});
            }
            file.write(joined);
        } else {
            std::vector<std::string> parts;
            for (int i = 0; i < 3; ++i) {
                parts.push_back(bench.tree.path("p" + std::to_string(i) + ".vbf"));
                of::WriteLevelFile(parts.back(), part(8 + i, 60.0f + float(i)));
            }
            // The order of the paths is the order of the parts in the joined file, and 0 means
            // success.
            ASSERT_EQ(MeasJoin(parts, joined), 0);
        }
        // The driver is called directly, since BuildOverview would write its own files from specs
        // instead of taking the joined one.
        std::vector<CFunction> functions;
        const std::string result = overview::OverviewDriver().MakeOverview(
            bench.tree.mkdir("out"), {of::FileEntry(joined)}, functions, false, true);
        CMultiArray list(result);
        ASSERT_EQ(list.GetSize(), 1) << result;
        const std::vector<std::string> lines =
            of::OverviewBench::Lines(UnescapeListText(list[0][5][list[0][5].GetSize() - 1].GetValue()));
        // Four heading lines, although no band function is chosen, and then one row for each of
        // the three parts.
        ASSERT_EQ(lines.size(), 7u) << result;
        EXPECT_EQ(lines[4], "j.vbf \t(2024/03/05 08:00:00.00)\t(0:10:0.0)\t\tN/A\t60.00");
        EXPECT_EQ(lines[5], "j.vbf \t(2024/03/05 09:00:00.00)\t(0:10:0.0)\t\tN/A\t61.00");
        EXPECT_EQ(lines[6], "j.vbf \t(2024/03/05 10:00:00.00)\t(0:10:0.0)\t\tN/A\t62.00");
        EXPECT_EQ(bench.Messages(), std::vector<std::string>{});
    }
}

TEST(LevelOverview, ReferenceCurveStatusTexts)
{
    struct Case {
        int flags;
        const char *text;
    };
    // The cases show how the flags combine. Without 0x80 the result is "N/A", even for 0x11. With
    // it, 0x10 means above the upper curve and 0x01 below the lower, so 0x91 gives both texts.
    // 0x82 has neither of these bits but is not plain 0x80, hence "Unknown failure".
    for (const Case &c :
         {Case{0x00, "N/A"}, Case{0x11, "N/A"}, Case{0x80, "Ok"}, Case{0x91, "Above upper/Below lower"},
          Case{0x90, "Above upper"}, Case{0x81, "Below lower"}, Case{0x82, "Unknown failure"}}) {
        SCOPED_TRACE(c.flags);
        of::OverviewBench bench;
        of::LevelSpec spec = FileB();
        spec.refCurveFlags = c.flags;
        const Built built = BuildOverview(bench, {spec}, false);
        ASSERT_EQ(built.lines.size(), 5u);
        // The tabs on both sides make the text fill its whole cell. Without the closing one,
        // "Above upper" would also be found in "Above upper/Below lower".
        EXPECT_NE(built.lines[4].find(std::string("\t\t") + c.text + "\t"), std::string::npos)
            << built.lines[4];
    }
}

TEST(LevelOverview, AudiometerSheetComesFirstOnlyWithCalibrationValues)
{
    struct Case {
        const char *name;
        // The three numbers end up in columns 5, 7 and 9 of the "Audiometer" sheet, in this order.
        std::optional<std::array<float, 3>> first, second;
        std::vector<std::string> sheets;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, std::nullopt, {"Global"}},
        {"present",
         std::array<float, 3>{1000.0f, 0.5f, 94.0f},
         std::array<float, 3>{-1.0f, -1.0f, 80.0f},
         {"Audiometer", "Global"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        of::OverviewBench bench;
        bench.chosen = std::vector<CFunction>{kLAeq};
        of::LevelSpec first = FileA(), second = FileB();
        // Type 12 names the workbook Overview575_ where the specs' own type gives Overview415_.
        first.type = second.type = 12;
        first.audiometer = c.first;
        second.audiometer = c.second;
        const Built built = BuildOverview(bench, {first, second}, true);
        ASSERT_FALSE(built.stem.empty()) << built.result;
        EXPECT_EQ(built.stem.substr(built.stem.rfind('/') + 1, 12), "Overview575_");
        const vexhaul::test::XlsxContent book = vexhaul::test::readXlsx(built.stem + ".xlsx");
        ASSERT_TRUE(book.ok) << book.error;
        // Compares the order as well as the names: "Audiometer" must stand before "Global".
        EXPECT_EQ(book.sheetNames, c.sheets);
        // The "Global" sheet is the one sorted: b (earlier) before a.
        EXPECT_EQ(book.cell("Global", 5, 1), "str:\"b.vbf \"");
        EXPECT_EQ(book.cell("Global", 6, 1), "str:\"a.vbf \"");
        // LAeq is the only function chosen, so it takes column 6, right after File, Date,
        // Duration, the overload column and Status.
        EXPECT_EQ(book.cell("Global", 6, 6), "float:71.5");
        // Without calibration values there is no such sheet to read cells from.
        if (c.first) {
            EXPECT_EQ(book.cell("Audiometer", 1, 1), "str:\"Audiometer calibration values\"");
            EXPECT_EQ(book.cell("Audiometer", 3, 5), "str:\"Frequency\"");
            // This sheet keeps the order of the selection, a in row 4 and b in row 5, and its file
            // names have no space at the end, unlike those in "Global".
            EXPECT_EQ(book.cell("Audiometer", 4, 1), "str:\"a.vbf\"");
            EXPECT_EQ(book.cell("Audiometer", 4, 3), "str:\"OVL\"");
            // A whole number such as 1000 is read back as an int, while 0.5 stays a float.
            EXPECT_EQ(book.cell("Audiometer", 4, 5), "int:1000");
            EXPECT_EQ(book.cell("Audiometer", 4, 7), "float:0.5");
            EXPECT_EQ(book.cell("Audiometer", 4, 9), "int:94");
            // b's frequency of -1 is shown as "<20.0" and its second value of -1 as "-".
            EXPECT_EQ(book.cell("Audiometer", 5, 5), "str:\"<20.0\"");
            EXPECT_EQ(book.cell("Audiometer", 5, 7), "str:\"-\"");
            EXPECT_EQ(book.cell("Audiometer", 5, 10), "str:\"dB\"");
        }
    }
}

TEST(Vex412Overview, RawLevelFilesGiveOneRowEachUnderOverview412)
{
    for (bool toExcel : {false, true}) {
        SCOPED_TRACE(toExcel ? "xlsx" : "text");
        // A new bench for each format, so the dialog calls and messages counted below belong to
        // this round alone.
        of::OverviewBench bench;
        bench.chosen = std::vector<CFunction>{kLAeq, kLAFmax};
        // The time is given as day, month, year, hour, minute and second with two digits each:
        // 160399080000 becomes 1999/03/16 08:00:00. The later file is written and selected first,
        // so the rows show the sorting.
        of::WriteVex412LevelFile(bench.tree.path("L2.VBF"), "160399080000", 66.0);
        of::WriteVex412LevelFile(bench.tree.path("L1.VBF"), "150399134507", 58.5);
        FileIdList selection = {of::FileEntry(bench.tree.path("L2.VBF")),
                                of::FileEntry(bench.tree.path("L1.VBF"))};
        std::vector<CFunction> functions;
        const std::string out = bench.tree.mkdir("out");
        const std::string result = overview::OverviewDriver().MakeOverview(out, selection, functions, toExcel, true);
        ASSERT_EQ(bench.calls.size(), 1u);
        EXPECT_EQ(bench.calls[0].kind, static_cast<int>(overview::OverviewDialogKind::Dialog412));
        EXPECT_EQ(bench.calls[0].type, 2);
        EXPECT_EQ(bench.Messages(), std::vector<std::string>{});
        CMultiArray list(result);
        ASSERT_EQ(list.GetSize(), 1) << result;
        EXPECT_EQ(UnescapeListText(list[0][0].GetValue()), out + "/Overview412");
        // LAF(max) is not a function of a Vex412 level file: "-".
        if (!toExcel) {
            const auto lines = of::OverviewBench::Lines(out + "/Overview412_Global.txt");
            // These files get no Duration or Status column and no line of band labels, so the rows
            // start at the fourth line, one earlier than in the other overviews. The workbook's
            // rows start at row 4 likewise.
            EXPECT_EQ(lines,
                      (std::vector<std::string>{"Directory:\t" + out, "",
                                                "File\tDate\t" + kLAeq.ToString(nullptr, nullptr, false, 0) +
                                                    "\t" + kLAFmax.ToString(nullptr, nullptr, false, 0),
                                                "L1.VBF\t(1999/03/15 13:45:07.00)\t58.50\t-",
                                                "L2.VBF\t(1999/03/16 08:00:00.00)\t66.00\t-"}));
        } else {
            const vexhaul::test::XlsxContent book = vexhaul::test::readXlsx(out + "/Overview412.xlsx");
            ASSERT_TRUE(book.ok) << book.error;
            EXPECT_EQ(book.sheetNames, std::vector<std::string>{"Global"});
            EXPECT_EQ(book.cell("Global", 4, 1), "str:\"L1.VBF\"");
            EXPECT_EQ(book.cell("Global", 4, 3), "float:58.5");
            EXPECT_EQ(book.cell("Global", 5, 3), "int:66");
            EXPECT_EQ(book.cell("Global", 5, 4), "str:\"-\"");
        }
    }
}
