// Downloads from the simulated instrument server into a private transfer folder: what arrives,
// the requests sent, failures, and names from a hostile instrument that must not lead outside
// the transfer folder.

#include "common/listtext.h"
#include "common/messages.h"
#include "instrument/download.h"
#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using instrumenttest::PatternBytes;
using vexsrvtest::WorldScope;

namespace {

/// Every regular file below @p folder with its content, by relative path.
std::map<std::string, std::string> ReadTree(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = vexhaul::test::TempTree::read(entry.path().string());
    return files;
}

FILE_ID Item(uint32_t flags, const std::string &path)
{
    FILE_ID id;
    id.m_Flags = flags;
    id.m_Path = path;
    return id;
}

/// A world holding one instrument "meter" (memory "Internal"), a connected client, a transfer
/// folder and a prompter that records the boxes.
class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override { m_options.transferFolder = m_world.tree().path("transfer"); }
    void TearDown() override { m_instrument.reset(); }

    /// Writes the instrument with @p identity; its memory folder is Memory().
    void MakeInstrument(const std::string &identity, const std::string &model = "vex412")
    {
        instrumenttest::WriteTestInstrument(m_world, "meter", model, identity);
        m_instrument = std::make_unique<CVexInstrument>(WorldScope::connection("meter"));
        ASSERT_EQ(m_instrument->GetConnection(), WorldScope::connection("meter"));
    }
    std::string Memory(const std::string &relative = "")
    {
        return m_world.tree().path("world/meter/Internal") + (relative.empty() ? "" : "/" + relative);
    }
    std::string Transfer(const std::string &relative) const { return m_options.transferFolder + "/" + relative; }

    bool Run()
    {
        return DownloadInstrumentFiles(*m_instrument, m_copyList, m_reportList, m_options);
    }
    /// The "getfile" requests that reached the instrument.
    std::vector<std::string> Requests() const { return vexsrvtest::SentLines("meter", "getfile "); }

    WorldScope m_world;
    vexhaul::test::ScopedPrompter m_prompter;
    std::unique_ptr<CVexInstrument> m_instrument;
    DownloadOptions m_options;
    FileIdList m_copyList;
    std::vector<std::string> m_reportList;
};

TEST_F(DownloadFixture, NestedFoldersAndLargeFilesArriveByteIdentical)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/MEAS/big.bin", PatternBytes(6 << 20, 1));
    m_world.tree().write("world/meter/Internal/MEAS/sub/mid.bin", PatternBytes(3 << 20, 2));
    m_world.tree().write("world/meter/Internal/MEAS/sub/deeper/L0001.vbf", PatternBytes(1000, 3));
    m_world.tree().write("world/meter/Internal/MEAS/empty/.keep", "");
    m_copyList = {Item(0x12, "{Internal,MEAS}"), Item(0x22, "{Internal,MEAS,big.bin}")};

    ASSERT_TRUE(Run());
    EXPECT_TRUE(m_prompter->shown().empty());
    ASSERT_EQ(m_copyList.size(), 2u);
    // The folder arrives as a folder named after its instrument path below the identity.
    const FILE_ID &folder = m_copyList.front();
    EXPECT_EQ(UnescapeListText(folder.m_Path), Transfer("VEX412/Internal/MEAS"));
    EXPECT_EQ(folder.m_Text2, "VEX412");
    EXPECT_EQ(ReadTree(Transfer("VEX412/Internal/MEAS")), ReadTree(Memory("MEAS")));
    // A file arrives in the folder of its instrument path; the holding folder is its third text.
    const FILE_ID &file = m_copyList.back();
    EXPECT_EQ(UnescapeListText(file.m_Path), Transfer("VEX412/Internal/MEAS/big.bin"));
    EXPECT_EQ(file.m_Text3, "MEAS");
    EXPECT_EQ(file.m_Flags, 0x22u);
}

TEST_F(DownloadFixture, PlainFilesOfOneFolderGoInOneRequest)
{
    MakeInstrument("VEX412");
    for (const char *name : {"a.txt", "b.txt", "c,d.txt"})
        m_world.tree().write(std::string("world/meter/Internal/LOG/") + name, name);
    struct Case {
        uint32_t secondFlags;
        size_t requests;
    } cases[] = {{0x102, 1}, {0x22, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondFlags);
        vexsrv::ClearFaults();
        m_copyList = {Item(0x102, "{Internal,LOG,a.txt}"), Item(c.secondFlags, "{Internal,LOG,b.txt}"),
                      Item(0x102, "{Internal,LOG,c\\,d.txt}")};
        m_reportList = {"a.txt", "b.txt", "c\\,d.txt"};
        EXPECT_TRUE(Run());
        const std::vector<std::string> requests = Requests();
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests == 1) {
            EXPECT_EQ(requests[0].rfind("getfile {Internal,LOG,{a.txt,b.txt,c\\,d.txt}},", 0), 0u) << requests[0];
            EXPECT_EQ(m_reportList, std::vector<std::string>{"{Internal,LOG,{a.txt,b.txt,c\\,d.txt}}"});
        }
    }
}

TEST_F(DownloadFixture, RequestOptionsFollowTheSettings)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/REC/r.wav", "RIFF");
    const std::string target = EscapeListText(Transfer("VEX412/Internal/REC"));
    struct Case {
        bool overwrite, wav;
        std::string ending;
    } cases[] = {{true, false, target + " ,overwrite,skipwave"},
                 {false, false, target + ",,skipwave"},
                 {false, true, target},
                 {true, true, target + " ,overwrite"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        vexsrv::ClearFaults();
        m_options.overwrite = c.overwrite;
        m_options.transferWav = c.wav;
        m_copyList = {Item(0x22, "{Internal,REC,r.wav}")};
        Run();
        const std::vector<std::string> requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], "getfile {Internal,REC,r.wav}," + c.ending);
    }
}

TEST_F(DownloadFixture, FailedRequestsStopAfterTheFourthAndAreReportedOnce)
{
    MakeInstrument("VEX412");
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.answer = "ERROR";
    vexsrv::SetFaults("meter", plan);
    for (int i = 0; i < 5; ++i)
        m_copyList.push_back(Item(0x22, "{Internal,F" + std::to_string(i) + ",x.vbf}"));
    EXPECT_FALSE(Run());
    EXPECT_EQ(Requests().size(), 4u);
    EXPECT_TRUE(m_copyList.empty());
    EXPECT_EQ(m_prompter->texts(), std::vector<std::string>{"File transfer canceled"});

    // Nothing to copy is no failure.
    plan.answer = "OK,{},{}";
    vexsrv::SetFaults("meter", plan);
    m_copyList = {Item(0x12, "{Internal,EMPTY}"), Item(0x12, "{Internal,EMPTY2}")};
    EXPECT_TRUE(Run());
    EXPECT_TRUE(m_copyList.empty());
    EXPECT_EQ(m_prompter->texts().size(), 1u);
}

TEST_F(DownloadFixture, PcItemFirstRequestsNothing)
{
    MakeInstrument("VEX412");
    m_copyList = {Item(0x21, EscapeListText("/home/u/a,b.vbf")), Item(0x22, "{Internal,MEAS,x.vbf}")};
    const FileIdList before = m_copyList;
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_copyList, before);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(DownloadFixture, AMeasurementFolderOfAVex575ArrivesAsItsFiles)
{
    MakeInstrument("VEX575_FILE", "vex575");
    m_world.tree().write("world/meter/Internal/P1/M001/a.vbf", "a");
    m_world.tree().write("world/meter/Internal/P1/M001/b.wav", "b");
    m_world.tree().write("world/meter/Internal/P1/M001/.hidden", "h");
    m_copyList = {Item(0x22, "{Internal,P1,M001}")};

    ASSERT_TRUE(Run());
    const std::string folder = Transfer("VEX575_XFILE/Internal/P1/M001");
    ASSERT_EQ(m_copyList.size(), 2u);
    EXPECT_EQ(UnescapeListText(m_copyList.front().m_Path), folder + "/a.vbf");
    EXPECT_EQ(UnescapeListText(m_copyList.back().m_Path), folder + "/b.wav");
    for (const FILE_ID &id : m_copyList) {
        EXPECT_EQ(id.m_Flags, 0x21u);
        EXPECT_EQ(id.m_Text2, "VEX575_FILE");
        EXPECT_EQ(id.m_Text3, "P1");
    }
}

/// A hostile instrument: its identity, the names it listed or the paths of its replies point
/// elsewhere. Nothing may be asked for or end up outside the transfer folder.
TEST_F(DownloadFixture, HostileNamesLeaveNothingOutsideTheTransferFolder)
{
    struct Case {
        const char *label;
        std::string identity;
        std::string item;
        std::string answer; ///< getfile's reply; empty: the server's own
        bool requested;
    } cases[] = {
        {"identity up", "../..", "{Internal,MEAS,x.vbf}", "", false},
        {"identity slash", "VEX412/../../x", "{Internal,MEAS,x.vbf}", "", false},
        {"identity empty", "", "{Internal,MEAS,x.vbf}", "", false},
        {"folder up", "VEX412", "{Internal,..,x.vbf}", "", false},
        {"name up", "VEX412", "{Internal,MEAS,..}", "", false},
        {"name with slash", "VEX412", "{Internal,MEAS,../escape.vbf}", "", false},
        {"backslash up", "VEX412", "{Internal,..\\\\..\\\\x,y.vbf}", "", false},
        {"empty name", "VEX412", "{Internal,,x.vbf}", "", false},
        {"merged name up", "VEX412", "{Internal,MEAS,{a.vbf,..}}", "", false},
        {"reply file outside", "VEX412", "{Internal,MEAS,x.vbf}", "OK,/tmp,/etc/passwd,file", true},
        {"reply folder outside", "VEX412", "{Internal,MEAS}", "OK,/etc,{/etc/a,/etc/b},dir", true},
        {"reply climbs out", "VEX412", "{Internal,MEAS,x.vbf}", "OK,x,TRANSFER/../../x.vbf,file", true},
        {"vex575 lists outside", "VEX575", "{Internal,MEAS,x.vbf}", "OK,/etc,TRANSFER/a,file", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_instrument.reset();
        vexsrv::ClearFaults();
        MakeInstrument(c.identity);
        m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
        if (!c.answer.empty()) {
            vexsrv::FaultPlan plan;
            plan.command = "getfile";
            plan.answer = c.answer;
            for (size_t at; (at = plan.answer.find("TRANSFER")) != std::string::npos;)
                plan.answer.replace(at, 8, m_options.transferFolder);
            vexsrv::SetFaults("meter", plan);
        }
        const size_t shownBefore = m_prompter->shown().size();
        m_copyList = {Item(0x22, c.item)};
        EXPECT_FALSE(Run());
        EXPECT_TRUE(m_copyList.empty());
        EXPECT_EQ(Requests().size(), c.requested ? 1u : 0u);
        EXPECT_EQ(m_prompter->shown().size(), shownBefore + 1);
        // Nothing arrived anywhere but in the transfer folder.
        EXPECT_FALSE(fs::exists(m_world.tree().path("x.vbf")));
        EXPECT_FALSE(fs::exists(m_world.tree().path("escape.vbf")));
    }
}

TEST_F(DownloadFixture, ACopyThatBreaksLeavesNoPartialFile)
{
    MakeInstrument("VEX412");
    for (const char *name : {"a.bin", "b.bin", "c.bin"})
        m_world.tree().write(std::string("world/meter/Internal/MEAS/") + name, PatternBytes(1 << 20, name[0]));
    m_copyList = {Item(0x12, "{Internal,MEAS}")};
    ASSERT_TRUE(Run());
    const std::map<std::string, std::string> first = ReadTree(Transfer("VEX412/Internal/MEAS"));

    // The instrument's files change; the next download breaks in the middle of b.bin.
    for (const char *name : {"a.bin", "b.bin", "c.bin"})
        m_world.tree().write(std::string("world/meter/Internal/MEAS/") + name, PatternBytes(1 << 20, name[0] + 10));
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.breakCopyAfterBytes = (1 << 20) + (1 << 19);
    vexsrv::SetFaults("meter", plan);
    m_copyList = {Item(0x12, "{Internal,MEAS}")};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(m_copyList.empty());
    EXPECT_EQ(m_prompter->texts(), std::vector<std::string>{"File transfer canceled"});

    // a.bin is the new copy, whole; b.bin and c.bin are still the earlier whole copies; no
    // temporary file is left behind.
    const std::map<std::string, std::string> after = ReadTree(Transfer("VEX412/Internal/MEAS"));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.at("a.bin"), vexhaul::test::TempTree::read(Memory("MEAS/a.bin")));
    EXPECT_EQ(after.at("b.bin"), first.at("b.bin"));
    EXPECT_EQ(after.at("c.bin"), first.at("c.bin"));
}

TEST(DownloadNames, SafeNames)
{
    for (const char *name : {"a.vbf", "Project 001", "..a", "a..", "x\\y", "..."})
        EXPECT_TRUE(IsSafeInstrumentName(name)) << name;
    for (const char *name : {"", ".", "..", "a/b", "/x", "..\\x", "x\\..", "a\\.\\b"})
        EXPECT_FALSE(IsSafeInstrumentName(name)) << name;
}

} // namespace
