#include "overview/pathchooser.h"
#include "overview/setup/vexsetup.h"
#include "support/temptree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace overview;
using vexhaul::test::TempTree;

namespace {

/// File bytes from lines, each ended by CR LF.
std::string vis(std::initializer_list<const char *> lines)
{
    std::string bytes;
    for (const char *line : lines)
        bytes += std::string(line) + "\r\n";
    return bytes;
}

TEST(VisFile, FreshStoreWritesHeadGeneralBlockAndZeroByteAndReadsBack)
{
    CVexSetup setup;
    setup.SetInt("Overview412", "m_TC", 3);
    setup.SetBool("Overview412", "m_A_Leq", true);
    setup.SetBool("Overview412", "m_A_Leq_Impulse", false);
    std::string expected = vis({"@2.0", "", "6", "!GENERAL", "[Overview412]", "m_TC = 3", "m_A_Leq = true",
                                "m_A_Leq_Impulse = false", ""}) +
                           std::string(1, '\0');
    EXPECT_EQ(setup.Serialize(), expected);

    CVexSetup back;
    back.Serialize(expected);
    EXPECT_EQ(back.Version(), "2.0");
    EXPECT_EQ(back.CurrentMode(), setupmode::GENERAL);
    EXPECT_EQ(back.GetSectionKeys("Overview412", false), "m_TC,m_A_Leq,m_A_Leq_Impulse");
    EXPECT_EQ(back.GetInt("Overview412", "m_TC", 0), 3);
    EXPECT_TRUE(back.GetBool("Overview412", "m_A_Leq", false));
    EXPECT_EQ(back.Serialize(), expected);
}

TEST(VisFile, RoundTripKeepsTextAndTypeOfEveryValueAndEveryMode)
{
    CVexSetup setup;
    // Read first: the file's GENERAL block (empty here) replaces whatever GENERAL held.
    setup.Serialize(
        std::string("@2.0\r\n\r\n6\r\n!FFT\r\n[Spectrum]\r\nLines = 400\r\n!REV\r\n[T]\r\nx = \"y\"\r\n"));
    const char *fileTexts[] = {
        "1.50",           "007", "1e3", "-", "1:30", "true", "off", "", "\"quoted \"inner\" text\"",
        "\"  padded  \"", "'x'"};
    for (size_t i = 0; i < std::size(fileTexts); ++i) {
        CSetupValue value;
        value.Parse(fileTexts[i]);
        setup.SetValue("Values", "k" + std::to_string(i), value);
    }
    std::string written = setup.Serialize();

    CVexSetup back;
    back.Serialize(written);
    EXPECT_EQ(back.Serialize(), written);
    for (size_t i = 0; i < std::size(fileTexts); ++i) {
        CSetupValue original, read;
        original.Parse(fileTexts[i]);
        ASSERT_TRUE(back.Lookup("Values", "k" + std::to_string(i), read)) << i;
        EXPECT_EQ(read.Text(), original.Text()) << fileTexts[i];
        EXPECT_EQ(read.Type(), original.Type()) << fileTexts[i];
    }
    // Modes are written in ascending order.
    EXPECT_LT(written.find("!REV"), written.find("!FFT"));
    EXPECT_LT(written.find("!FFT"), written.find("!GENERAL"));
}

/// One reader case: the file, then what one lookup in the restored current mode gives.
struct ReaderCase {
    const char *name;
    std::string bytes;
    const char *version;
    int currentMode;
    const char *section;
    const char *key;
    const char *text; // nullptr: the key is missing
    int type;
};

class VisReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(VisReader, ReadsLeniently)
{
    const ReaderCase &c = GetParam();
    CVexSetup setup;
    setup.Serialize(c.bytes);
    EXPECT_EQ(setup.Version(), c.version);
    EXPECT_EQ(setup.CurrentMode(), c.currentMode);
    CSetupValue value;
    bool found = setup.Lookup(c.section, c.key, value);
    if (!c.text) {
        EXPECT_FALSE(found);
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(value.Text(), c.text);
    EXPECT_EQ(value.Type(), c.type);
}

constexpr int kB = CSetupValue::kBoolean, kN = CSetupValue::kNumber, kS = CSetupValue::kString,
              kE = CSetupValue::kEmpty;

INSTANTIATE_TEST_SUITE_P(
    Cases, VisReader,
    testing::Values(
        ReaderCase{"NoHeadIsVersionOneAndGeneral", vis({"[S]", "k = 1"}), "1.0", 6, "S", "k", "1", kN},
        ReaderCase{"ThirdLineTextIsModeZero", vis({"@2.0", "", "abc", "[S]", "k = 1"}), "2.0", 0, "S", "k",
                   nullptr, 0},
        ReaderCase{"EmptyThirdLineKeepsGeneral", vis({"@2.0", "", "", "[S]", "k = 1"}), "2.0", 6, "S", "k",
                   "1", kN},
        ReaderCase{"NegativeThirdLineIgnored", vis({"@2.0", "", "-1", "[S]", "k = 1"}), "2.0", 6, "S", "k",
                   "1", kN},
        ReaderCase{"HugeThirdLineSaturates", vis({"@2.0", "", "99999999999999", "[S]", "k = 1"}), "2.0",
                   2147483647, "S", "k", nullptr, 0},
        ReaderCase{"BlankAfterBangSelectsGeneral", vis({"@2.0", "", "6", "! LEVTIME", "[S]", "k = on"}),
                   "2.0", 6, "S", "k", "on", kB},
        ReaderCase{"LowerCaseModeName", vis({"@2.0", "", "0", "!levtime", "[S]", "k = on"}), "2.0", 0, "S",
                   "k", "on", kB},
        ReaderCase{"BlanksInBracketsKeepTrailingBlank", vis({"[ Overview412 ]", "k = 1"}), "1.0", 6,
                   "Overview412", "k", nullptr, 0},
        ReaderCase{"SectionNameWithTrailingBlank", vis({"[ Overview412 ] tail", "k = 1"}), "1.0", 6,
                   "Overview412 ", "k", "1", kN},
        ReaderCase{"KeyWithoutEqualsIsEmpty", vis({"[S]", "  lonely  "}), "1.0", 6, "S", "lonely", "", kE},
        ReaderCase{"EmptyKey", vis({"[S]", "=5"}), "1.0", 6, "S", "", "5", kN},
        ReaderCase{"UpperCaseBoolean", vis({"[S]", "k\t=\tTRUE\t"}), "1.0", 6, "S", "k", "true", kB},
        ReaderCase{"ExponentIsNumber", vis({"[S]", "k = 1e3"}), "1.0", 6, "S", "k", "1e3", kN},
        ReaderCase{"SingleQuotesKept", vis({"[S]", "k = 'x'"}), "1.0", 6, "S", "k", "'x'", kS},
        ReaderCase{"DoubleQuotesRemoved", vis({"[S]", "k = \"abc\""}), "1.0", 6, "S", "k", "abc", kS},
        ReaderCase{"OnlyOuterQuotesRemoved", vis({"[S]", "k = \"a\"b\""}), "1.0", 6, "S", "k", "a\"b", kS},
        ReaderCase{"ValueAfterFirstEquals", vis({"[S]", "k = a=b"}), "1.0", 6, "S", "k", "a=b", kS},
        ReaderCase{"CommentSkipped", vis({"[S]", "# k = 1", "#k = 2"}), "1.0", 6, "S", "# k", nullptr, 0},
        ReaderCase{"LaterKeyOverwrites", vis({"[S]", "k = 1", "[T]", "[s]", "K = 2"}), "1.0", 6, "S", "k",
                   "2", kN},
        ReaderCase{"LineEndsAtZeroByte", std::string("[S]\r\nk = 12\0 = 3\r\n", 17), "1.0", 6, "S", "k", "12",
                   kN},
        ReaderCase{"BareLineFeedsAndNoFinalLineEnd", std::string("@2.0\n\n6\n[S]\nk = 4"), "2.0", 6, "S", "k",
                   "4", kN},
        ReaderCase{"SectionNotResetByModeLine", vis({"[S]", "!FFT", "k = 1"}), "1.0", 6, "S", "k", nullptr,
                   0},
        ReaderCase{"SecondGeneralBlockWins", vis({"[A]", "k = 1", "!FFT", "[F]", "!GENERAL", "[B]", "j = 2"}),
                   "1.0", 6, "A", "k", nullptr, 0},
        ReaderCase{"HeadOnly", vis({"@3.1"}), "3.1", 6, "S", "k", nullptr, 0}),
    [](const testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.name); });

TEST(VisFile, ThirdLineZeroWithSectionsInGeneralHidesThem)
{
    CVexSetup setup;
    setup.Serialize(vis({"@2.0", "", "0", "[Overview412]", "m_TC = 2", "m_A_Leq = true"}));
    EXPECT_EQ(setup.GetInt("Overview412", "m_TC", 9), 9);
    EXPECT_FALSE(setup.GetBool("Overview412", "m_A_Leq", false));
    ASSERT_NE(setup.Mode(setupmode::GENERAL), nullptr);
    EXPECT_EQ(setup.Mode(setupmode::GENERAL)->SectionNames(), std::vector<std::string>{"Overview412"});
}

TEST(VisFile, ModeBlockSectionContinuesAndModeLineSwitchesTarget)
{
    CVexSetup setup;
    setup.Serialize(vis({"@2.0", "h", "5", "[G]", "a = 1", "!FFT", "[S]", "x = 1", "[G2]", "[s]", "y = 2"}));
    EXPECT_EQ(setup.Header(), "h");
    EXPECT_EQ(setup.CurrentMode(), setupmode::FFT);
    EXPECT_EQ(setup.GetSectionKeys("S", false), "x,y");
    ASSERT_NE(setup.Mode(setupmode::GENERAL), nullptr);
    EXPECT_EQ(setup.Mode(setupmode::GENERAL)->SectionNames(), std::vector<std::string>{"G"});
}

TEST(VisFile, LostDetailsOfRoundTripAreOnlyTheDocumentedOnes)
{
    CVexSetup setup;
    setup.SetInt(" Lead", " key ", 1);
    setup.SetInt("Cut]here", "a=b", 2);
    setup.SetInt("S", "#hidden", 3);
    CVexSetup back;
    back.Serialize(setup.Serialize());
    EXPECT_EQ(back.GetInt("Lead", "key", 0), 1);
    EXPECT_EQ(back.GetInt("Cut", "a", 0), 0); // "b = 2" is the value text of key "a"
    EXPECT_EQ(back.GetString("Cut", "a", ""), "b = 2");
    EXPECT_FALSE(back.Exists("S", "#hidden"));
}

TEST(VisFile, SaveAndLoadThroughFiles)
{
    TempTree tree;
    std::string path = tree.path("setup.vis");
    CVexSetup setup;
    setup.SetString("FILE", "Name", "a \"b\"");
    ASSERT_TRUE(setup.Save(path, false));
    EXPECT_EQ(TempTree::read(path), setup.Serialize());

    CVexSetup back;
    SetupFileResult loaded = back.Load(path, false);
    ASSERT_TRUE(loaded) << loaded.message;
    EXPECT_EQ(back.Header(), ""); // the file's own header line replaces the path
    EXPECT_EQ(back.GetString("FILE", "Name", ""), "a \"b\"");
}

TEST(VisFile, EmptyFileLoadsAsEmptyGeneralWithThePathAsHeader)
{
    TempTree tree;
    std::string path = tree.write("empty.vis", "");
    CVexSetup setup;
    setup.SetInt("S", "k", 1);
    ASSERT_TRUE(setup.Load(path, false));
    EXPECT_EQ(setup.Version(), "1.0");
    EXPECT_EQ(setup.Header(), path);
    EXPECT_EQ(setup.CurrentMode(), setupmode::GENERAL);
    EXPECT_FALSE(setup.Exists("S", "k"));
}

TEST(VisFile, SaveReplacesThroughTempFileAndKeepsPermissions)
{
    TempTree tree;
    std::string path = tree.write("keep.vis", "old content");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    CVexSetup setup;
    setup.SetInt("S", "k", 1);
    ASSERT_TRUE(setup.Save(path, false));
    EXPECT_EQ(TempTree::read(path), setup.Serialize());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(tree.list(), std::vector<std::string>{"keep.vis"});
}

TEST(VisFile, FileErrorsComeBackAsFailuresWithMessages)
{
    TempTree tree;
    CVexSetup setup;
    setup.SetInt("S", "k", 1);

    SetupFileResult noFolder = setup.Save(tree.path("missing/a.vis"), false);
    EXPECT_EQ(noFolder.status, SetupFileStatus::OpenFailed);
    EXPECT_NE(noFolder.message.find("missing/a.vis"), std::string::npos) << noFolder.message;

    // A folder in the way: the rename fails, nothing is left behind.
    std::string folder = tree.mkdir("taken.vis");
    tree.write("taken.vis/inside", "x");
    SetupFileResult overFolder = setup.Save(folder, false);
    EXPECT_EQ(overFolder.status, SetupFileStatus::WriteFailed);
    EXPECT_FALSE(overFolder.message.empty());
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"taken.vis"}));

    CVexSetup reader;
    SetupFileResult missing = reader.Load(tree.path("nope.vis"), false);
    EXPECT_EQ(missing.status, SetupFileStatus::OpenFailed);
    EXPECT_EQ(reader.Header(), tree.path("nope.vis"));

    // A folder is no regular file: it is refused when it is opened.
    SetupFileResult unreadable = reader.Load(folder, false);
    EXPECT_EQ(unreadable.status, SetupFileStatus::OpenFailed);
    EXPECT_NE(unreadable.message.find("taken.vis"), std::string::npos) << unreadable.message;
    EXPECT_FALSE(reader.Exists("S", "k"));
}

TEST(VisFile, NoPathMeansNoFileAndAChooserIsAskedOnlyWhenAllowed)
{
    TempTree tree;
    CVexSetup setup;
    setup.SetInt("S", "k", 1);
    EXPECT_EQ(setup.Save("", false).status, SetupFileStatus::NoPath);
    EXPECT_EQ(setup.Save("", true).status, SetupFileStatus::NoPath);

    overview::ScriptedPathChooser chooser;
    EXPECT_EQ(setup.Save("", false, &chooser).status, SetupFileStatus::NoPath);
    EXPECT_TRUE(chooser.requests().empty());
    EXPECT_EQ(setup.Save("", true, &chooser).status, SetupFileStatus::NoPath); // cancelled
    ASSERT_EQ(chooser.requests().size(), 1u);
    const overview::FileDialogRequest &save = chooser.requests()[0];
    EXPECT_EQ(save.kind, overview::FileDialogRequest::Kind::Save);
    EXPECT_EQ(save.filter, "Vexmoor Instrument Setup Files (*.vis)");
    EXPECT_EQ(save.defaultExtension, "vis");
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_TRUE(tree.list().empty());

    chooser.push(tree.path("chosen.vis"));
    ASSERT_TRUE(setup.Save("", true, &chooser));
    chooser.push(tree.path("chosen.vis"));
    CVexSetup back;
    ASSERT_TRUE(back.Load("", true, &chooser));
    EXPECT_EQ(chooser.requests().back().kind, overview::FileDialogRequest::Kind::Open);
    EXPECT_EQ(back.GetInt("S", "k", 0), 1);

    // A cancelled open dialog still resets the store.
    EXPECT_EQ(back.Load("", true, &chooser).status, SetupFileStatus::NoPath);
    EXPECT_FALSE(back.Exists("S", "k"));
    EXPECT_EQ(back.Header(), "");
}

TEST(VisFile, LegacyLayoutIsConverted)
{
    TempTree tree;
    std::string path = tree.write("old.vis", vis({"[LT_Param]", "LAeq = true", "LCpeak = false", "LZmax = on",
                                                  "[SETUP]", "MeasTime = 01:00:00", "Fullscale = 130.7",
                                                  "StoMode = Auto", "!FFT", "[Other]", "x = 1"}));
    CVexSetup setup;
    ASSERT_TRUE(setup.Load(path, false));
    EXPECT_EQ(setup.Version(), "2.0");
    EXPECT_EQ(setup.Header(), "");
    EXPECT_EQ(setup.CurrentMode(), setupmode::GENERAL);
    EXPECT_EQ(setup.Mode(setupmode::GENERAL)->SectionNames(),
              (std::vector<std::string>{"INSTRUMENT", "MICROPHONE", "FILE", "GLOBAL", "PROFILE"}));
    EXPECT_TRUE(setup.Mode(setupmode::FFT)->IsEmpty());
    EXPECT_EQ(setup.GetString("INSTRUMENT", "Type", ""), "Vexmoor");
    EXPECT_EQ(setup.GetString("MICROPHONE", "Fullscale", ""), "130");
    EXPECT_FALSE(setup.Exists("MICROPHONE", "Polarisation"));
    EXPECT_EQ(setup.GetString("FILE", "StoMode", ""), "Auto");
    EXPECT_EQ(setup.GetInt("GLOBAL", "MeasPeriod", -1), 3600000);
    EXPECT_EQ(setup.GetString("GLOBAL", "Funclist", ""), "LAeq,LZmax");
    EXPECT_EQ(setup.GetInt("PROFILE", "MeasPeriod", -1), 0);
    EXPECT_EQ(setup.GetString("PROFILE", "Funclist", ""), "LAeq,LZmax");

    CSetupValue list;
    ASSERT_TRUE(setup.Lookup("GLOBAL", "Funclist", list));
    EXPECT_EQ(list.Type(), CSetupValue::kString);
}

TEST(VisFile, MinimalLegacyFileGetsInstrumentGlobalAndProfile)
{
    TempTree tree;
    std::string path = tree.write(
        "old.vis", vis({"[LT_Param]", "LAeq = true", "LCpeak = false", "[SETUP]", "MeasTime = 01:00:00"}));
    CVexSetup setup;
    ASSERT_TRUE(setup.Load(path, false));
    EXPECT_EQ(setup.Mode(setupmode::GENERAL)->SectionNames(),
              (std::vector<std::string>{"INSTRUMENT", "GLOBAL", "PROFILE"}));
    EXPECT_EQ(setup.GetString("GLOBAL", "MeasPeriod", ""), "3600000");
    EXPECT_EQ(setup.GetString("GLOBAL", "Funclist", ""), "LAeq");
    EXPECT_EQ(setup.GetString("PROFILE", "MeasPeriod", ""), "0");
    EXPECT_EQ(setup.GetString("PROFILE", "Funclist", ""), "LAeq");
}

struct DurationCase {
    const char *text;
    int ms;
};

class Duration : public testing::TestWithParam<DurationCase> {};

TEST_P(Duration, ParsesMillisecondsOrHoursMinutesSeconds)
{
    EXPECT_EQ(ParseDurationMs(GetParam().text), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, Duration,
                         testing::Values(DurationCase{"250ms", 250}, DurationCase{"12.9 ms", 12},
                                         DurationCase{"0:01:30", 90000}, DurationCase{"2", 7200000},
                                         DurationCase{"", 0}, DurationCase{"1:x:5", 3605000},
                                         DurationCase{" 0 : 2", 120000}, DurationCase{"abc", 0},
                                         DurationCase{"1e30ms", 2147483647},
                                         DurationCase{"99999999", 2147483647},
                                         DurationCase{"-99999999:0:0", -2147483647 - 1}));

} // namespace
