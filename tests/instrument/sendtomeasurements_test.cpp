// Storing downloads in the measurement folder: the identity's folder, the Vex575 renaming by
// the number inside the measurement files (or its absence), files the reader refuses, and names
// that must not leave the measurement folder.

#include "common/appservices.h"
#include "common/listtext.h"
#include "instrument/sendtomeasurements.h"
#include "platform/measreader/measbuilder.h"
#include "platform/ui/ui.h"
#include "support/scopedenv.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace instrument;

namespace fs = std::filesystem;

namespace {

class StoreInMeasurements : public testing::Test {
protected:
    void SetUp() override { m_home = m_tree.mkdir("VEX575_FILE measurements"); }
    /// A measurement file carrying instrument number @p number.
    void writeMeasurement(const std::string &relative, uint32_t number, float level = 60.0f)
    {
        measreader::MeasFile file;
        file.info.instrumentType = 12;
        file.info.mode = 1;
        file.info.instrumentId = number;
        file.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {level});
        fs::create_directories(fs::path(m_tree.path(relative)).parent_path());
        file.write(m_tree.path(relative));
    }
    /// The entry of a downloaded folder as the download leaves it.
    FILE_ID downloaded(const std::string &relative, const std::string &identity)
    {
        return {0, 0x2, EscapeListText(m_tree.path(relative)), identity, {}};
    }

    vexhaul::test::TempTree m_tree;
    std::string m_home;
    vexhaul::test::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_tree.mkdir("data")};
    vexhaul::test::ScopedPrompter m_prompter;
};

TEST_F(StoreInMeasurements, Vex575FilesTakeTheNumberInsideThem)
{
    const struct {
        const char *what;
        uint32_t number;
        std::vector<std::string> files;
    } cases[] = {
        {"a number",
         1234,
         {"VEX575_1234/P/VEX575_1234_0001.vbf", "VEX575_1234/P/VEX575_1234_0001_1.wav",
          "VEX575_1234/P/vex575_1234.dat"}},
        {"no number",
         0,
         {"VEX575_FILE/P/VEX575_FILE_0001.vbf", "VEX575_FILE/P/VEX575_FILE_0001_1.wav",
          "VEX575_FILE/P/vex575_file.dat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        writeMeasurement("transfer/VEX575_XFILE/mem/P/VEX575_FILE_0001.vbf", c.number);
        m_tree.write("transfer/VEX575_XFILE/mem/P/VEX575_FILE_0001_1.wav", "RIFF");
        m_tree.write("transfer/VEX575_XFILE/mem/P/vex_575xfile.dat", "d");
        StoreInMeasurementFolder({downloaded("transfer/VEX575_XFILE/mem/P", "VEX575_FILE")}, m_home, true);
        EXPECT_EQ(vexhaul::test::TempTree::files(m_home), c.files);
        // The downloaded copy went with OptionCache.
        EXPECT_FALSE(fs::exists(m_tree.path("transfer/VEX575_XFILE/mem/P")));
    }
    EXPECT_TRUE(m_prompter->shown().empty());
}

TEST_F(StoreInMeasurements, FoldersWithoutMeasurementsAndUnreadableFiles)
{
    // No measurement file: no names change, the received copies go.
    m_tree.write("transfer/VEX575_XFILE/mem/Q/VEX575_FILE_0001_1.wav", "RIFF");
    StoreInMeasurementFolder({downloaded("transfer/VEX575_XFILE/mem/Q", "VEX575_FILE")}, m_home, false);
    EXPECT_TRUE(vexhaul::test::TempTree::files(m_home).empty());
    EXPECT_TRUE(fs::exists(m_tree.path("transfer/VEX575_XFILE/mem/Q/VEX575_FILE_0001_1.wav")));

    // A file the reader refuses keeps its instrument name and is named to the user.
    m_tree.write("transfer/VEX575_XFILE/mem/R/VEX575_FILE_0002.vbf", "not a measurement");
    StoreInMeasurementFolder({downloaded("transfer/VEX575_XFILE/mem/R", "VEX575_FILE")}, m_home, false);
    EXPECT_EQ(vexhaul::test::TempTree::files(m_home),
              (std::vector<std::string>{"VEX575_FILE/R/VEX575_FILE_0002.vbf"}));
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_NE(m_prompter->texts()[0].find("VEX575_FILE_0002.vbf"), std::string::npos);

    // Another identity: the folder arrives below it, with a holding folder when one is named.
    m_tree.write("transfer/VEX412/Internal/MEAS01/L0001.vbf", "x");
    FILE_ID entry = downloaded("transfer/VEX412/Internal/MEAS01", "VEX412");
    StoreInMeasurementFolder({entry}, m_home, false);
    EXPECT_TRUE(fs::is_regular_file(m_home + "/VEX412/MEAS01/L0001.vbf"));
}

/// Two measurements that take one name: the one whose replacement the user declines stays in
/// the staging folder, and the user is told where.
TEST_F(StoreInMeasurements, AMeasurementWhoseNewNameIsTakenIsKept)
{
    writeMeasurement("transfer/VEX575_XFILE/mem/P/VEX575_5_0001.vbf", 5);
    writeMeasurement("transfer/VEX575_XFILE/mem/P/VEX575_FILE_0001.vbf", 5, 71.5f);
    m_prompter->push(ui::Answer::No);
    StoreInMeasurementFolder({downloaded("transfer/VEX575_XFILE/mem/P", "VEX575_FILE")}, m_home, true);
    EXPECT_EQ(vexhaul::test::TempTree::files(m_home),
              (std::vector<std::string>{"VEX575_5/P/VEX575_5_0001.vbf", "VEX575_XFILE/P/VEX575_FILE_0001.vbf"}));
    const std::vector<std::string> texts = m_prompter->texts();
    ASSERT_EQ(texts.size(), 2u); // the replace question, then what stayed where
    EXPECT_NE(texts[1].find(m_home + "/VEX575_XFILE/P/VEX575_FILE_0001.vbf"), std::string::npos) << texts[1];
}

/// The copy into the measurement folder fails (its place is taken by a file): the downloads stay
/// in the transfer folder, nothing of the user's goes, and the user is told where it failed.
TEST_F(StoreInMeasurements, DownloadsThatCouldNotBeStoredStayInTheTransferFolder)
{
    const struct {
        const char *identity;
        const char *download;
        const char *blocker; ///< in the measurement folder
    } cases[] = {
        {"VEX412", "transfer/VEX412/Internal/MEAS01", "VEX412"},
        {"VEX575_FILE", "transfer/VEX575_XFILE/mem/P", "VEX575_XFILE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identity);
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        writeMeasurement(std::string(c.download) + "/VEX575_FILE_0001.vbf", 77);
        const std::string blocker = m_tree.write("VEX575_FILE measurements/" + std::string(c.blocker), "mine");
        const size_t shownBefore = m_prompter->shown().size();
        StoreInMeasurementFolder({downloaded(c.download, c.identity)}, m_home, true);
        EXPECT_TRUE(fs::is_regular_file(m_tree.path(std::string(c.download) + "/VEX575_FILE_0001.vbf")));
        EXPECT_EQ(vexhaul::test::TempTree::read(blocker), "mine");
        EXPECT_EQ(vexhaul::test::TempTree::files(m_home), std::vector<std::string>{c.blocker});
        EXPECT_TRUE(vexhaul::test::TempTree::files(m_tree.path("data/Trash")).empty());
        // The copy's failure names its place; the second message says where the downloads are.
        const std::vector<std::string> all = m_prompter->texts();
        const std::vector<std::string> texts(all.begin() + static_cast<long>(shownBefore), all.end());
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[0].find(blocker), std::string::npos) << texts[0];
        EXPECT_NE(texts[1].find(m_tree.path(c.download)), std::string::npos) << texts[1];
    }
}

/// What a Send left in the staging folder (a replacement the user declined) stays there through
/// the next Send, into another folder or the same one, and never goes to the trash.
TEST_F(StoreInMeasurements, WhatAnEarlierSendKeptStaysThroughTheNextSend)
{
    const std::string kept = "VEX575_XFILE/P/VEX575_FILE_0001.vbf";
    const struct {
        const char *folder;
        std::vector<std::string> files;
    } cases[] = {
        {"Q", {"VEX575_5/P/VEX575_5_0001.vbf", "VEX575_5/Q/VEX575_5_0002.vbf", kept}},
        {"P", {"VEX575_5/P/VEX575_5_0001.vbf", "VEX575_5/P/VEX575_5_0002.vbf", kept}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        fs::remove_all(m_home);
        fs::remove_all(m_tree.path("transfer"));
        fs::remove_all(m_tree.path("data/Trash"));
        // The first Send: two measurements take one name; the user keeps the first one.
        writeMeasurement("transfer/VEX575_XFILE/mem/P/VEX575_5_0001.vbf", 5);
        writeMeasurement("transfer/VEX575_XFILE/mem/P/VEX575_FILE_0001.vbf", 5, 71.5f);
        m_prompter->push(ui::Answer::No);
        StoreInMeasurementFolder({downloaded("transfer/VEX575_XFILE/mem/P", "VEX575_FILE")}, m_home, true);
        ASSERT_TRUE(fs::is_regular_file(m_home + "/" + kept));

        // The second Send renames all of its own files.
        const std::string download = std::string("transfer/VEX575_XFILE/mem/") + c.folder;
        writeMeasurement(download + "/VEX575_FILE_0002.vbf", 5, 80.0f);
        const size_t shownBefore = m_prompter->shown().size();
        StoreInMeasurementFolder({downloaded(download, "VEX575_FILE")}, m_home, true);
        const std::vector<std::string> texts = m_prompter->texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(shownBefore), texts.end()),
                  std::vector<std::string>{});
        EXPECT_EQ(vexhaul::test::TempTree::files(m_home), c.files);
        // The one copy of the kept file in the trash is the download the first Send stored.
        const std::vector<std::string> trashed =
            vexhaul::test::TempTree::files(m_tree.path("data/Trash/files"));
        EXPECT_EQ(std::count_if(trashed.begin(), trashed.end(),
                                [](const std::string &path) {
                                    return path.find("VEX575_FILE_0001") != std::string::npos;
                                }),
                  1)
            << testing::PrintToString(trashed);
    }
}

/// Messages name what is there: the folder that could not be made, and an unreadable
/// measurement file where it now lies.
TEST_F(StoreInMeasurements, MessagesNameWhatIsThere)
{
    // The staging folder's place is taken by a file: the folder could not be made.
    m_tree.write("VEX575_FILE measurements/VEX575_XFILE", "mine");
    writeMeasurement("transfer/VEX575_XFILE/mem/P/VEX575_FILE_0001.vbf", 5);
    StoreInMeasurementFolder({downloaded("transfer/VEX575_XFILE/mem/P", "VEX575_FILE")}, m_home, false);
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_EQ(m_prompter->texts()[0].rfind("The folder " + m_home + "/VEX575_XFILE could not be made: ", 0),
              0u)
        << m_prompter->texts()[0];
    EXPECT_EQ(m_prompter->texts()[0].find("No such file"), std::string::npos) << m_prompter->texts()[0];
    fs::remove(m_home + "/VEX575_XFILE");

    // A file the reader refuses is named where it was moved to, not where it was staged.
    m_tree.write("transfer/VEX575_XFILE/mem/R/VEX575_FILE_0002.vbf", "not a measurement");
    StoreInMeasurementFolder({downloaded("transfer/VEX575_XFILE/mem/R", "VEX575_FILE")}, m_home, false);
    ASSERT_EQ(m_prompter->texts().size(), 2u);
    const std::string now = m_home + "/VEX575_FILE/R/VEX575_FILE_0002.vbf";
    EXPECT_TRUE(fs::is_regular_file(now));
    EXPECT_NE(m_prompter->texts()[1].find("\n" + now), std::string::npos) << m_prompter->texts()[1];
    EXPECT_EQ(m_prompter->texts()[1].find("VEX575_XFILE"), std::string::npos) << m_prompter->texts()[1];
}

TEST_F(StoreInMeasurements, NamesFromTheInstrumentStayInsideTheMeasurementFolder)
{
    m_tree.write("transfer/x/a.vbf", "x");
    const std::pair<const char *, const char *> names[] = {
        {"..", ""}, {"../out", ""}, {"a/b", ""}, {".", ""}, {"VEX412", ".."}, {"VEX412", "../../out"},
    };
    for (const auto &[identity, holding] : names) {
        SCOPED_TRACE(std::string(identity) + " | " + holding);
        FILE_ID entry = downloaded("transfer/x/a.vbf", identity);
        entry.m_Text3 = holding;
        StoreInMeasurementFolder({entry}, m_home, false);
        EXPECT_TRUE(vexhaul::test::TempTree::files(m_home).empty());
        EXPECT_TRUE(fs::is_directory(m_home));
    }
    EXPECT_EQ(m_tree.list(), (std::vector<std::string>{"VEX575_FILE measurements", "data", "transfer"}));
}

} // namespace
