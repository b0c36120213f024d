// JSON descriptions (measgen), the text dump (measdump) and reading files back.

#include "platform/measreader/measjson.h"
#include "platform/measreader/measreader.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace measreader;
using vexhaul::test::TempTree;

namespace {

// Builds measurement files from JSON text, writes them into a temporary folder and opens them with
// the reader to compare its answers with the descriptions. example() fetches a description from
// the source tree, so the numbers expected in the tests are tied to those example files and must
// change with them. fromJson() yields a MeasFile in memory and write() checks it again on its way
// to disk, so a bad description can fail at either step. The last tests go the other way, from
// file to MeasFile to text dump.
std::string example(const std::string &name)
{
    return TempTree::read(std::string(VEXHAUL_SOURCE_DIR) + "/tools/measgen/examples/" + name + ".json");
}

// Every documented example builds a file the reader opens in the mode it describes, with the
// report object the converter of that mode selects.
TEST(MeasJson, ExamplesOpenInTheirModes)
{
    struct Case {
        const char *name;
        int type, mode, object;
    } cases[] = {
        {"level", 12, 1, 6},      {"power", 12, 2, 17}, {"reverberation", 7, 5, 9}, {"ba-survey", 12, 6, 16},
        {"ba-project", 3, 2, 15}, {"stipa", 12, 7, 18}, {"fft", 12, 8, 13},   {"vex952", 4, 1, 6},
    };
    TempTree tree;
    for (const auto &c : cases) {
        const std::string path = tree.path(std::string(c.name) + ".vbf");
        ASSERT_NO_THROW(fromJson(example(c.name)).write(path)) << c.name;
        FileInterface_T reader(path, nullptr, false);
        int type = 0, mode = 0;
        reader.GetInstrumentType(type);
        reader.GetMeasMode(mode);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(mode, c.mode) << c.name;
        bool found = false;
        // The object may sit on any channel number from 1 to 4. SetChannel stands first in the
        // condition, so a channel the file lacks is passed over without trying SetA_Obj, and the
        // loop ends at the first hit.
        for (int channel = 1; channel <= 4 && !found; ++channel)
            found = reader.SetChannel(channel) == 0 && reader.SetA_Obj(c.object, 0, true) == 0;
        EXPECT_TRUE(found) << c.name << " has no object " << c.object;
    }
}

// A Vex952 file (.sdf) keeps up to four channels, each with its own report objects; a fifth
// channel is refused when the file is written.
TEST(MeasJson, Vex952FileHoldsFourChannels)
{
    TempTree tree;
    MeasFile file = fromJson(example("vex952"));
    for (int number = 3; number <= 4; ++number) {
        // Taken by value, so giving the copy a new number leaves channel 2 as it was for the next
        // round.
        Channel channel = file.channel(2);
        channel.info.number = number;
        file.channels.push_back(channel);
    }
    file.write(tree.path("four.sdf"));
    FileInterface_T reader(tree.path("four.sdf"), nullptr, false);
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        ASSERT_EQ(reader.SetChannel(number), 0);
        int functions = 0, before = 0;
        EXPECT_EQ(reader.GetMeas_nFunctions(functions), 0);
        EXPECT_EQ(functions, 2);
        EXPECT_EQ(reader.GetMeasPrdsBfTrig(before), 0);
        EXPECT_EQ(before, 1);
    }
    EXPECT_NE(reader.SetChannel(5), 0);

    Channel fifth = file.channel(2);
    fifth.info.number = 5;
    file.channels.push_back(fifth);
    EXPECT_THROW(file.write(tree.path("five.sdf")), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(tree.path("five.sdf")));
}

TEST(MeasJson, RecordsAndDefaultShapesLoadAsTheConvertersAsk)
{
    TempTree tree;
    fromJson(example("power")).write(tree.path("p.vbf"));
    FileInterface_T power(tree.path("p.vbf"), nullptr, false);
    ASSERT_EQ(power.SetA_Obj(17, 0, true), 0);
    power.SetFunction(CFunction(1, 0, 56));
    float summary[10];
    ASSERT_EQ(power.LoadData(0, 1, summary, sizeof summary, nullptr, false), 0);
    // The first slot carries the bits of a 32-bit integer, not of a float, so it is copied out
    // bytewise before the comparison.
    int32_t surfaces = 0;
    std::memcpy(&surfaces, &summary[0], 4);
    EXPECT_EQ(surfaces, 10);
    EXPECT_FLOAT_EQ(summary[9], 91.3f);
    power.SetFunction(CFunction(5, 0, 56));
    float positions[246];
    ASSERT_EQ(power.LoadData(0, 1, positions, sizeof positions, nullptr, false), 0);
    // The index counts six floats to a row: 6 * 39 + 2 = 236 is the third value of row 39, and 246
    // floats leave room for 41 rows.
    EXPECT_FLOAT_EQ(positions[6 * 39 + 2], 95.2f);

    fromJson(example("stipa")).write(tree.path("s.vbf"));
    FileInterface_T stipa(tree.path("s.vbf"), nullptr, false);
    ASSERT_EQ(stipa.SetA_Obj(18, 0, true), 0);
    stipa.SetFunction(CFunction(2, 0, 2));
    // The band window must be set before the load: it starts at the index of 125 Hz and spans
    // seven bands, so ls[6] is the highest of them.
    stipa.m_FirstFrqInx = stipa.Frq2FrqInx(125.0);
    stipa.Set_nFrqs(7);
    float ls[7];
    ASSERT_EQ(stipa.LoadData(0, 1, ls, sizeof ls, nullptr, false), 0);
    EXPECT_FLOAT_EQ(ls[6], 54.8f);

    fromJson(example("fft")).write(tree.path("f.vbf"));
    FileInterface_T fft(tree.path("f.vbf"), nullptr, false);
    int lines = 0;
    fft.GetMeas_nFFT_Lines(lines);
    ASSERT_EQ(lines, 16);
    fft.SetFunction(CFunction(5, 0, 27));
    // For an FFT file the band window counts lines. Start 0 with 16 lines takes the whole
    // spectrum, and 16 floats of 4 bytes fill the capacity of 64 exactly.
    fft.m_FirstFrqInx = 0;
    fft.Set_nFrqs(lines);
    std::vector<float> spectrum(16);
    ASSERT_EQ(fft.LoadData(0, 1, spectrum.data(), 64, nullptr, false), 0);
    EXPECT_FLOAT_EQ(spectrum[3], 62.3f);
    std::string text;
    fft.GetFFT_LineStr(text, 2);
    EXPECT_EQ(text, "25.00 Hz");
}

TEST(MeasJson, ReadBackGivesTheSameFile)
{
    TempTree tree;
    const MeasFile built = fromJson(example("level"));
    built.write(tree.path("l.vbf"));
    const MeasFile read = readFile(tree.path("l.vbf"));
    // Comparing the serialized bytes covers each field that toBytes() stores, without naming the
    // fields one by one.
    EXPECT_EQ(read.toBytes(), built.toBytes());
    const std::string dump = dumpText(read);
    EXPECT_NE(dump.find("function \"LAF(max)\" (5,2,3) broadband"), std::string::npos) << dump;
    // Periods are numbered from the trigger, so those before it show up in the dump with negative
    // numbers.
    EXPECT_NE(dump.find("period -2: 60.1 | status 0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("marker type=3 periods 5..5 name=\"Event\""), std::string::npos) << dump;
}

TEST(MeasJson, DescriptionErrorsNameTheirPlace)
{
    struct Case {
        const char *json;
        // Needs to be only a part of the error text, so the wording around it may change freely.
        const char *message;
    } cases[] = {
        {R"({"instrumentTyp": 7})", "unknown key \"instrumentTyp\""},
        {R"({"channels": [{"objects": [{"functions": [{"function": "Lxyz"}]}]}]})",
         "$.channels[0].objects[0].functions[0].function"},
        {R"({"channels": [{"objects": [{"triggerTime": "yesterday"}]}]})", "triggerTime"},
        {R"({"names": ["a", "b", "c", "d"]})", "at most three"},
        {"{not json", "JSON"},
    };
    for (const auto &c : cases) {
        try {
            // Reaching the next line means nothing was thrown. An exception that is not a
            // std::runtime_error passes the handler and fails the test too.
            fromJson(c.json);
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Values that are not whole periods of their object are refused when written, leaving no file.
    TempTree tree;
    // Three values cannot fill whole periods of an object with two. The description still parses,
    // outside the EXPECT_THROW, and the refusal comes from write().
    const MeasFile bad = fromJson(
        R"({"channels": [{"objects": [{"periods": 2, "functions": [{"function": "LAeq", "values": [1, 2, 3]}]}]}]})");
    EXPECT_THROW(bad.write(tree.path("bad.vbf")), std::runtime_error);
    EXPECT_TRUE(tree.list().empty());
}

} // namespace
