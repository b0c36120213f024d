// The reader's state rules and loads, on files made with the builder.

#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measreader.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using measreader::MeasFile;
using vexhaul::test::TempTree;

namespace {

// Writes small measurement files with the builder and reads them back, mostly from the one
// description in levelFile(). The reader keeps a selection of channel, object, function and band
// window that its load calls work on, so the tests set these first and then load. Two tables drive
// most checks: StateCase pairs an action with what must hold after it, and LoadCase lists load
// requests with the buffer expected. The remaining tests cover markers, times, object lists,
// fields of the file, opening and function texts. Many expected numbers come straight from
// levelFile(), so editing it affects tests throughout.
const CFunction kLAeq(5, 0, 2);
const CFunction kLAFmax(5, 2, 3);
const CFunction kBandLeq(2, 0, 2);
const CFunction kOverload(5, 0, 8);

// Channel 1: GLOBAL (1 period) and PROFILE (4 periods, 1 before the trigger) with broadband and
// banded functions; EVENT x2. Channel 2: GLOBAL only. Octave bands 8..10 (250 Hz .. 1 kHz).
MeasFile levelFile()
{
    MeasFile f;
    f.info.instrumentType = 12;
    f.info.mode = 1;
    f.info.names = {"Site", "", "M001"};
    f.info.instrumentId = 4711;
    // Bandwidth 1 with band indexes 8 to 10. Each reference taken in this function is finished
    // with before the next object or channel is added beside it, so nothing relies on references
    // surviving an addition.
    auto &c1 = f.addChannel(1).bands(1, 8, 10);
    c1.info.fullscale = 130;
    c1.info.sensitivity = -26.5f;
    auto &global = c1.addObject(0);
    global.broadband(kLAeq, {71.5f});
    global.broadband(kLAFmax, {80.25f});
    // First band 8, three bands, one value for each: band 8 is 60, band 9 is 61 and band 10 is 62.
    global.banded(kBandLeq, 8, 3, {60, 61, 62});
    global.info.percentiles = {1, 5, 10, 50, 90, 95, 99, 0.1f};
    // Four periods with one before the trigger, so loads address them as -1, 0, 1 and 2.
    auto &profile = c1.addObject(6, 4, 1);
    profile.info.periodLength = {0, 0, 1, 0};
    // Half a second before the new year, so with periods of one second the times run across
    // midnight, month and year.
    profile.info.triggerTime = {2026, 12, 31, 23, 59, 59, 500};
    profile.broadband(kLAeq, {70, 71, 72, 73}).withStatus({0, 1, 4, 5});
    // The values run period by period, with the bands inside each period: 10, 11, 12 belong to
    // period -1 and 20, 21, 22 to period 0.
    profile.banded(kBandLeq, 8, 3, {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42});
    profile.broadband(kOverload, {0, 0, 1, 0});
    profile.marker(5, 1, 1, "Overload").marker(1, 0, 2, "Pause");
    // The two EVENT objects differ only in their value, 90 or 91, which tells a test which of them
    // is selected.
    c1.addObject(7).broadband(kLAeq, {90});
    c1.addObject(7).broadband(kLAeq, {91});
    auto &c2 = f.addChannel(2);
    c2.addObject(0).broadband(kLAeq, {55});
    return f;
}

struct Fixture : ::testing::Test {
    TempTree tree;
    // Writes the description and opens the result. A test that needs two readers at once must give
    // the second file its own name, or it would write over the file the first reader was opened
    // on.
    std::unique_ptr<FileInterface_T> open(const MeasFile &file, const std::string &name = "m.vbf")
    {
        const std::string path = tree.path(name);
        file.write(path);
        return std::make_unique<FileInterface_T>(path, nullptr, false);
    }
};

using MeasReaderTest = Fixture;

// ---- state rules, one table ---------------------------------------------------------------------

struct StateCase {
    // Becomes part of the test name, so it must be unique in its table and hold only letters and
    // digits.
    const char *name;
    // Brings the reader into the state under test. A failing ASSERT in here leaves only this
    // function, so check still runs afterwards.
    std::function<void(FileInterface_T &)> act;
    std::function<void(FileInterface_T &)> check;
};

// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

// The parameter comes in through WithParamInterface because Fixture already derives from
// ::testing::Test; TestWithParam would add that base a second time.
class StateRules : public Fixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateRules, Hold)
{
    auto reader = open(levelFile());
    GetParam().act(*reader);
    GetParam().check(*reader);
}

const StateCase kStateCases[] = {
    {"DefaultsAfterOpen", [](FileInterface_T &) {},
     [](FileInterface_T &r) {
         // Channel 1, its first object (GLOBAL: one period), formats 2/1, one band from index 0.
         int periods = 0;
         EXPECT_EQ(r.GetMeas_nPrds(periods), 0);
         EXPECT_EQ(periods, 1);
         float fs = 0;
         EXPECT_EQ(r.GetMeasFullscale(fs), 0);
         EXPECT_EQ(fs, 130);
         EXPECT_EQ(r.SetDataFormat(2), 0);
         EXPECT_EQ(r.SetXferFormat(1), 0);
         EXPECT_EQ(r.m_FirstFrqInx, 0);
         r.SetFunction(kBandLeq);
         // The default band index 0 lies outside the stored bands 8 to 10, so the window has to be
         // moved before the load can give a value.
         r.m_FirstFrqInx = 8;
         // There is room for two values, and the second keeps its -1 to show that the default
         // window is one band wide.
         float v[2] = {-1, -1};
         EXPECT_EQ(r.LoadData(0, 1, v, sizeof v, nullptr, false), 0);
         EXPECT_EQ(v[0], 60); // nFrqs 1: one value only
         EXPECT_EQ(v[1], -1);
     }},
    {"OtherFormatsRefused", [](FileInterface_T &) {},
     [](FileInterface_T &r) {
         EXPECT_EQ(r.SetDataFormat(1), kMeasNotSupported);
         EXPECT_EQ(r.SetXferFormat(2), kMeasNotSupported);
     }},
    {"ObjectChoiceCarriesAcrossChannels",
     [](FileInterface_T &r) {
         // Instance numbers start at 0, so 1 is the second EVENT. Channel 2 has no EVENT, yet the
         // choice survives the visit there.
         ASSERT_EQ(r.SetA_Obj(7, 1, true), 0);
         ASSERT_EQ(r.SetChannel(2), 0);
         ASSERT_EQ(r.SetChannel(1), 0);
     },
     [](FileInterface_T &r) {
         r.SetFunction(kLAeq);
         float v = 0;
         EXPECT_EQ(r.LoadData(0, 1, &v, 4, nullptr, false), 0);
         EXPECT_EQ(v, 91); // still the second EVENT
     }},
    {"ChosenObjectMissingOnOtherChannel",
     [](FileInterface_T &r) {
         ASSERT_EQ(r.SetA_Obj(6, 0, true), 0);
         ASSERT_EQ(r.SetChannel(2), 0);
     },
     [](FileInterface_T &r) {
         int n = 0;
         // The channel itself is valid, so the error is about the missing object and not about the
         // channel.
         EXPECT_EQ(r.GetMeas_nFunctions(n), kMeasNoObject);
         FIP_A_OBJ_T objs[21];
         EXPECT_EQ(r.GetMeasA_Objs(objs, sizeof objs), 0); // channel queries still work
         EXPECT_EQ(objs[0].m_Type, 0);
         EXPECT_EQ(objs[1].m_Type, -1);
     }},
    {"FailedSetChannelFailsEveryQuery",
     [](FileInterface_T &r) { ASSERT_EQ(r.SetChannel(3), kMeasNoSuchChannel); },
     [](FileInterface_T &r) {
         // A refused channel does not leave the previous one selected. Queries on the channel, its
         // objects and its data all fail until a SetChannel succeeds.
         int i = 0;
         float f = 0;
         FIP_A_OBJ_T objs[21];
         std::vector<CMarker> markers;
         EXPECT_EQ(r.GetMeasA_Objs(objs, sizeof objs), kMeasNoChannel);
         EXPECT_EQ(r.GetMeasBandwidth(i), kMeasNoChannel);
         EXPECT_EQ(r.GetMeasFullscale(f), kMeasNoChannel);
         EXPECT_EQ(r.SetA_Obj(0, 0, true), kMeasNoChannel);
         EXPECT_EQ(r.GetMeas_nFunctions(i), kMeasNoChannel);
         EXPECT_EQ(r.GetMeas_nPrds(i), kMeasNoChannel);
         EXPECT_EQ(r.LoadRptMarker(0, 0, 0, 1, markers), kMeasNoChannel);
         r.SetFunction(kLAeq);
         EXPECT_EQ(r.LoadData(0, 1, &f, 4, nullptr, false), kMeasNoChannel);
         // File-level queries do not depend on the channel.
         EXPECT_EQ(r.GetInstrumentType(i), 0);
         EXPECT_EQ(i, 12);
     }},
    {"SetChannelRecovers",
     [](FileInterface_T &r) {
         // The refusal of channel 0 is only the starting point here; the next call has to clear
         // the failed state.
         r.SetChannel(0);
         ASSERT_EQ(r.SetChannel(2), 0);
     },
     [](FileInterface_T &r) {
         int n = 0;
         EXPECT_EQ(r.GetMeas_nFunctions(n), 0);
         EXPECT_EQ(n, 1);
     }},
    {"UnknownObjectKeepsSelection",
     [](FileInterface_T &r) { EXPECT_EQ(r.SetA_Obj(7, 2, true), kMeasNoSuchObject); },
     [](FileInterface_T &r) {
         int n = 0;
         EXPECT_EQ(r.GetMeas_nFunctions(n), 0);
         EXPECT_EQ(n, 3); // GLOBAL, still selected
     }},
    {"MissingFunctionIsAnError",
     [](FileInterface_T &r) { EXPECT_EQ(r.SetFunction(CFunction(7, 0, 2)), kMeasNoSuchFunction); },
     [](FileInterface_T &r) {
         // Starts at a value that is not in the file, so the check after the load shows that the
         // failing call left the buffer alone.
         float v = 7;
         EXPECT_EQ(r.LoadData(0, 1, &v, 4, nullptr, false), kMeasNoSuchFunction);
         EXPECT_EQ(v, 7);
         EXPECT_FALSE(r.IsFunctionMeasured(CFunction(7, 0, 2)));
         EXPECT_TRUE(r.IsFunctionMeasured(kLAeq));
     }},
};

INSTANTIATE_TEST_SUITE_P(MeasReader, StateRules, ::testing::ValuesIn(kStateCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- loads: capacity, padding, shapes ------------------------------------------------------------

struct LoadCase {
    const char *name;
    CFunction function;
    // The band window applies to banded functions only; a broadband function loads the same value
    // whatever it says.
    int firstBand;
    int nFrqs;
    // Counted from the trigger, so PROFILE has data for -1 to 2.
    int first;
    int count;
    // Given in floats, while LoadData takes bytes; the test multiplies by 4.
    int capacityFloats;
    int expectedResult;
    std::vector<float> expected; // what the buffer holds afterwards (its first values)
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class Loads : public Fixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Loads, FillOnlyWhatTheyMay)
{
    const LoadCase &c = GetParam();
    auto reader = open(levelFile());
    ASSERT_EQ(reader->SetA_Obj(6, 0, true), 0);
    reader->SetFunction(c.function);
    reader->m_FirstFrqInx = c.firstBand;
    ASSERT_EQ(reader->Set_nFrqs(c.nFrqs), 0);
    // A canary after the capacity shows any write past it.
    std::vector<float> buffer(size_t(c.capacityFloats) + 4, 999.0f);
    // The buffer starts at 999 throughout, so an expected 999 means the value was not written, and
    // the four extra floats must still hold it after the call.
    EXPECT_EQ(reader->LoadData(c.first, c.count, buffer.data(), c.capacityFloats * 4, nullptr, false),
              c.expectedResult);
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(buffer[i], c.expected[i]) << "value " << i;
    for (size_t i = size_t(c.capacityFloats); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 999.0f) << "written past the capacity at " << i;
    // Results are 0 or a positive code that fits in 16 bits. A negative code would become a huge
    // number through the cast and fail here.
    EXPECT_LT(unsigned(c.expectedResult), 0x10000u);
}

// Periods or bands that are not stored are filled with -101 as long as part of the request is:
// from -3 for four periods gives two fillers, then 70 and 71. A request with no overlap fails and
// writes nothing. Banded loads need count times bands of room, so two periods of three bands need
// 6 floats and 5 are refused. In the buffer the bands of one period stand together: bands 9 and 10
// of periods 0 and 1 give 21, 22, 31, 32.
const LoadCase kLoadCases[] = {
    {"AllPeriodsFromBeforeTrigger", kLAeq, 0, 1, -1, 4, 4, 0, {70, 71, 72, 73}},
    {"PeriodsCountFromTrigger", kLAeq, 0, 1, 0, 2, 2, 0, {71, 72}},
    {"PartlyBeforeStoredPadded", kLAeq, 0, 1, -3, 4, 4, 0, {-101, -101, 70, 71}},
    {"PartlyAfterStoredPadded", kLAeq, 0, 1, 2, 3, 3, 0, {73, -101, -101}},
    {"NoOverlapFailsUntouched", kLAeq, 0, 1, 3, 2, 2, kMeasOutOfRange, {999, 999}},
    {"CapacityTooSmallUntouched", kLAeq, 0, 1, -1, 4, 3, kMeasBufferTooSmall, {999, 999, 999}},
    {"ZeroCountRefused", kLAeq, 0, 1, 0, 0, 4, kMeasBadArgument, {999}},
    {"BandWindowPeriodMajor", kBandLeq, 9, 2, 0, 2, 4, 0, {21, 22, 31, 32}},
    {"BandWindowPartlyOutsidePadded", kBandLeq, 7, 3, -1, 1, 3, 0, {-101, 10, 11}},
    {"BandWindowOutsideFails", kBandLeq, 11, 2, 0, 1, 2, kMeasOutOfRange, {999, 999}},
    {"BandedCapacityCountsBands", kBandLeq, 8, 3, 0, 2, 5, kMeasBufferTooSmall, {999}},
    {"BroadbandIgnoresBandWindow", kLAeq, 11, 5, 0, 1, 1, 0, {71}},
};

INSTANTIATE_TEST_SUITE_P(MeasReader, Loads, ::testing::ValuesIn(kLoadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MeasReaderTest, LoadFrqAndLoadNetworkPickTheirNetwork)
{
    auto reader = open(levelFile());
    ASSERT_EQ(reader->SetA_Obj(6, 0, true), 0);
    reader->SetDataType(2);
    reader->SetTimecon(0);
    reader->SetNetwork(5);
    reader->m_FirstFrqInx = 8;
    reader->Set_nFrqs(3);
    float bands[3];
    // The selected network is 5, but LoadFrq reads the banded function, so period 1 gives 30, 31,
    // 32. LoadNetwork then uses network 5 and returns the broadband values with the same type and
    // time weighting.
    ASSERT_EQ(reader->LoadFrq(1, 1, bands, sizeof bands, false), 0);
    EXPECT_EQ(bands[2], 32);
    float all[4];
    ASSERT_EQ(reader->LoadNetwork(-1, 4, all, sizeof all), 0);
    EXPECT_EQ(all[3], 73);
}

TEST_F(MeasReaderTest, StatusBitsFollowTheValues)
{
    auto reader = open(levelFile());
    ASSERT_EQ(reader->SetA_Obj(6, 0, true), 0);
    reader->SetFunction(kLAeq);
    // Filled with 9 so that a written 0 can be told from an untouched word. Five periods from -1
    // reach one past the stored four, and the last word comes back as 0.
    uint32_t words[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(reader->LoadStatusBits(-1, 5, words, sizeof words), 0);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 5), (std::vector<uint32_t>{0, 1, 4, 5, 0}));
    // A function without stored status has none set.
    reader->SetFunction(kOverload);
    ASSERT_EQ(reader->LoadStatusBits(0, 1, words, 4), 0);
    EXPECT_EQ(words[0], 0u);
}

TEST_F(MeasReaderTest, MarkersFilterByTypeAndPeriods)
{
    auto reader = open(levelFile());
    ASSERT_EQ(reader->SetA_Obj(6, 0, true), 0);
    std::vector<CMarker> markers;
    // The type filter is off with 1 as the fourth argument and on with 2. The two zeros in front
    // set no limit on the periods, as the Overload marker at period 1 is returned too.
    ASSERT_EQ(reader->LoadRptMarker(0, 0, 0, 1, markers), 0);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].GetName(), "Overload");
    EXPECT_EQ(markers[1].m_LastPrd, 2);
    ASSERT_EQ(reader->LoadRptMarker(0, 0, 5, 2, markers), 0);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].m_Type, 5);
    // Overload covers period 1 alone, so asking from period 2 finds nothing. The call also empties
    // the vector, which still held a marker from the load before.
    ASSERT_EQ(reader->LoadRptMarker(2, 1, 5, 2, markers), 0);
    EXPECT_TRUE(markers.empty());
    CMarker::KillMarkers(markers);
}

TEST_F(MeasReaderTest, PeriodTimesCountFromTriggerAcrossMidnight)
{
    auto reader = open(levelFile());
    ASSERT_EQ(reader->SetA_Obj(6, 0, true), 0);
    vex_time_t t;
    // Unlike LoadData, this index counts from the first stored period. Index 0 is the period
    // before the trigger: 59.5 s less one second is 58.5 s.
    ASSERT_EQ(reader->Prd2AbsTime(t, 0), 0); // one period before the trigger
    EXPECT_EQ(t.second, 58);
    // Index 2 is one period after the trigger: 23:59:59.500 plus one second is 00:00:00.500 on 1
    // January 2027.
    ASSERT_EQ(reader->Prd2AbsTime(t, 2), 0);
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 500);
    // Four periods have the indexes 0 to 3.
    EXPECT_EQ(reader->Prd2AbsTime(t, 4), kMeasOutOfRange);
}

TEST_F(MeasReaderTest, ObjectListAndFunctionRecords)
{
    auto reader = open(levelFile());
    FIP_A_OBJ_T objs[21];
    ASSERT_EQ(reader->GetMeasA_Objs(objs, sizeof objs), 0);
    EXPECT_EQ(objs[0].m_Type, 0);
    EXPECT_EQ(objs[1].m_Type, 6);
    EXPECT_EQ(objs[2].m_Type, 7);
    // The two EVENT objects share one entry with a count of 2.
    EXPECT_EQ(objs[2].m_Count, 2);
    EXPECT_EQ(objs[3].m_Type, -1);
    // A short buffer still ends with the end entry.
    FIP_A_OBJ_T two[2];
    // With room for two entries only the first object fits, because the last place goes to the end
    // entry. A loop that runs until type -1 therefore stays inside the buffer.
    ASSERT_EQ(reader->GetMeasA_Objs(two, sizeof two), 0);
    EXPECT_EQ(two[1].m_Type, -1);

    std::vector<CA_Obj> list;
    ASSERT_EQ(reader->GetMeasA_Objs(list), 0);
    // Three object types and the end entry, which the vector form keeps as well.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].ToString(), "EVENT");
    EXPECT_EQ(list[3].m_Type, -1);

    FIP_DATA_TYPE_T record;
    ASSERT_EQ(reader->GetMeasFunction(record, 1), 0);
    // Checks the record by byte offset, so moving its fields shows up even if their names stay.
    // Index 1 is LAF(max), built as network 5, time weighting 2, function 3.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    EXPECT_EQ(bytes[8], 3);  // function
    EXPECT_EQ(bytes[10], 2); // time weighting
    EXPECT_EQ(bytes[12], 5); // network
    // GLOBAL has three functions, so index 3 is the first one past the end.
    EXPECT_EQ(reader->GetMeasFunction(record, 3), kMeasBadArgument);
}

TEST_F(MeasReaderTest, ConstructorThrowsIntForBadFiles)
{
    tree.write("text.vbf", "just some text that is not a measurement, long enough to have a header....");
    tree.write("empty.vbf", "");
    tree.mkdir("noproject");
    // Foreign text, an empty file, a path that does not exist and a folder without a project file
    // have to fail in the same way.
    for (const char *name : {"text.vbf", "empty.vbf", "missing.vbf", "noproject"}) {
        try {
            FileInterface_T reader(tree.path(name), nullptr, false);
            ADD_FAILURE() << name << " opened";
        } catch (int code) {
            EXPECT_GT(code, 100) << name;
            // Each code thrown here must have a text of its own in MeasResultText.
            EXPECT_STRNE(MeasResultText(code), "Unknown error");
        }
    }
}

TEST_F(MeasReaderTest, ProjectFolderOpensItsFileInAnyCase)
{
    MeasFile project;
    project.info.instrumentType = 3;
    project.info.mode = 2;
    project.addChannel(1).addObject(0).broadband(kLAeq, {40});
    tree.mkdir("proj");
    // Written in lower case, so opening the folder shows that the search for the project file
    // ignores case.
    project.write(tree.path("proj/vex-423.vpf"));
    FileInterface_T byFolder(tree.path("proj"), nullptr, false);
    int type = 0;
    byFolder.GetInstrumentType(type);
    EXPECT_EQ(type, 3);
    FileInterface_T byFile(tree.path("proj/vex-423.vpf"), nullptr, false);
    std::string mode;
    byFile.GetMeasMode(mode);
    EXPECT_EQ(mode, "Building acoustics project");
}

TEST_F(MeasReaderTest, FileLevelFieldsRoundTrip)
{
    MeasFile f = levelFile();
    f.info.buildingAcoustics =
        measreader::BuildingAcoustics{"Survey,Airborne", "Pink", "ISO", "1 dB", "On", "Off", 12.5f, 40};
    f.info.surface = measreader::Surface{"Box", 1, 2, 3, 0.5f};
    f.info.audiometer = measreader::Audiometer{-1, 0.3f, 94};
    f.info.headerText14 = "ABCDEFGHIJKLMNOPQ"; // cut at 14 bytes
    auto reader = open(f);
    std::string names[3];
    reader->GetMeasName(names);
    EXPECT_EQ(names[0], "Site");
    EXPECT_EQ(names[2], "M001");
    std::string text;
    EXPECT_EQ(reader->GetMeasBA_MeasType(text), 0);
    EXPECT_EQ(text, "Survey,Airborne");
    float v = 0;
    EXPECT_EQ(reader->GetMeasBA_RoomVolume(v), 0);
    EXPECT_EQ(v, 40);
    EXPECT_EQ(reader->GetMeasSurfaceType(text), 0);
    EXPECT_EQ(text, "Box");
    float freq, dist, level;
    reader->GetMeasAudioMeterCalibrationValues(freq, dist, level);
    EXPECT_EQ(freq, -1);
    EXPECT_EQ(level, 94);
    // Starts at 1 so that the expected 0 proves the second number was written.
    uint32_t a = 0, b = 1;
    reader->GetUniqueInstrumentId(a, b);
    EXPECT_EQ(a, 4711u);
    EXPECT_EQ(b, 0u);
    // The browser reads its fields straight from the file.
    const std::string bytes = TempTree::read(tree.path("m.vbf"));
    // These offsets are fixed for code that reads the file without the reader. The text of 17
    // letters takes exactly the 14 bytes from 54 to 67, so nothing runs over into what follows.
    EXPECT_EQ(bytes.substr(0, 4), "VXMR");
    EXPECT_EQ(uint8_t(bytes[6]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[7]), 0xFF);
    EXPECT_EQ(bytes.substr(54, 14), "ABCDEFGHIJKLMN");

    MeasFile plain = levelFile();
    auto other = open(plain, "plain.vbf");
    // Optional parts that were not stored answer with an error code. The audiometer values differ:
    // they come back as 0, and the call here is made for its values alone.
    EXPECT_EQ(other->GetMeasBA_MeasType(text), kMeasNotPresent);
    EXPECT_EQ(other->GetMeasSurfaceLength(v), kMeasNotPresent);
    other->GetMeasAudioMeterCalibrationValues(freq, dist, level);
    EXPECT_EQ(freq, 0);
}

TEST_F(MeasReaderTest, BandsAndTexts)
{
    auto reader = open(levelFile());
    int bw = 0, lower = 0, upper = 0;
    ASSERT_EQ(reader->GetMeasBandwidth(bw), 0);
    reader->GetMeasLowerFrq(lower);
    reader->GetMeasUpperFrq(upper);
    EXPECT_EQ(bw, 1);
    EXPECT_EQ(lower, 8);
    EXPECT_EQ(upper, 10);
    // The expected texts fit 10^(3n/10) Hz for bandwidth 1 and 10^(n/10) Hz for bandwidth 2, shown
    // as nominal values: index 8 gives 251, shown as 250 Hz, and index 25 with bandwidth 2 gives
    // 316, shown as 315 Hz.
    EXPECT_EQ(reader->GetFrqStr("%s", 10, 1, false, 0), "1.0 kHz");
    EXPECT_EQ(reader->GetFrqStr("%s", -3, 1, false, 0), "0.125 Hz");
    EXPECT_EQ(reader->GetFrqStr("%s", 30, 2, false, 0), "1.0 kHz");
    EXPECT_EQ(reader->GetFrqStr("[%s]", 25, 2, false, 0), "[315 Hz]");
    // Only %s is replaced; other percent signs pass through as text, so a format string cannot
    // make the call read arguments that are not there.
    EXPECT_EQ(reader->GetFrqStr("%s %d %n", 8, 1, false, 0), "250 Hz %d %n"); // never printf
    std::string text;
    ASSERT_EQ(reader->GetFrqStr(text, "%s", 9, false), 0);
    EXPECT_EQ(text, "500 Hz");
    EXPECT_EQ(reader->Frq2FrqInx(125.0), 7);
    // Channel 2 was built without bands. The switch comes last because it changes what the band
    // queries refer to.
    reader->SetChannel(2);
    EXPECT_EQ(reader->GetMeasBandwidth(bw), kMeasNotPresent);
}

TEST(MeasCFunction, TextsAndParsing)
{
    // Percentile functions find their number here by position: function 16 is P5, the fifth entry,
    // so the text reads LAF90.0. Without the list the name falls back to LAF(P5).
    const std::vector<float> perc = {1, 5, 10, 50, 90, 95, 99, 0.1f};
    // Pairs of start and end levels. The first spans 20 dB and gives T20 for function 23; the
    // second spans 30 dB and gives T30(2) for function 24.
    const std::vector<float> rt = {-5, -25, -5, -35};
    struct Case {
        CFunction f;
        const std::vector<float> *perc;
        const std::vector<float> *rt;
        const char *text;
    } cases[] = {
        {CFunction(5, 0, 2), nullptr, nullptr, "LAeq"},     {CFunction(5, 10, 2), nullptr, nullptr, "LAIeq"},
        {CFunction(7, 2, 3), nullptr, nullptr, "LCF(max)"}, {CFunction(2, 0, 2), nullptr, nullptr, "Lfeq"},
        {CFunction(7, 0, 7), nullptr, nullptr, "LCpeak"},   {CFunction(5, 2, 16), &perc, nullptr, "LAF90.0"},
        {CFunction(5, 2, 16), nullptr, nullptr, "LAF(P5)"}, {CFunction(2, 0, 23), nullptr, &rt, "T20"},
        {CFunction(2, 0, 24), nullptr, &rt, "T30(2)"},      {CFunction(5, 0, 8), nullptr, nullptr, "Ovl"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.f.ToString(c.perc, c.rt, true, 0), c.text);
    EXPECT_EQ(CFunction("LAeq"), CFunction(5, 0, 2));
    EXPECT_EQ(CFunction("LCF(max)"), CFunction(7, 2, 3));
    // Besides names, the parser takes three numbers in the order network, time weighting,
    // function, with or without braces, separated by commas or semicolons, and with blanks around
    // them.
    EXPECT_EQ(CFunction("{5,2,17}"), CFunction(5, 2, 17));
    EXPECT_EQ(CFunction(" 7 ; 0 ; 2 "), CFunction(7, 0, 2));
    // Unknown text does not throw but yields the default function, so a caller has to compare with
    // CFunction() to notice it.
    EXPECT_EQ(CFunction("no such function"), CFunction());
    EXPECT_FALSE(CFunction(5, 0, 2) == CFunction(5, 2, 2));
}

} // namespace
