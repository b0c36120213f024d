// Downloads from the simulated instrument server into a private transfer folder: what arrives,
// the requests sent, failures, and names from a hostile instrument that must not lead outside
// the transfer folder.

#include "common/listtext.h"
#include "common/messages.h"
#include "instrument/download.h"
#include "instrument/transfercache.h"
#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedenv.h"
#include "support/scopedprocesslog.h"
#include "support/scopedprompter.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace instrument;

namespace fs = std::filesystem;
using instrumenttest::PatternBytes;
using instrumenttest::ScopedCommandTimeout;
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
    void SetUp() override
    {
        ForgetRememberedDownloads();
        m_options.transferFolder = m_world.tree().path("transfer");
    }
    void TearDown() override
    {
        m_instrument.reset();
        ForgetRememberedDownloads();
    }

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
        const DownloadResult result =
            DownloadInstrumentFiles(*m_instrument, m_copyList, m_reportList, m_options);
        m_copyList = result.arrived;
        m_reportList = result.reportList;
        return result.succeeded;
    }
    /// The "getfile" requests that reached the instrument.
    std::vector<std::string> Requests() const { return vexsrvtest::SentLines("meter", "getfile "); }

    WorldScope m_world;
    /// Anything trashed goes to the test's own trash.
    vexhaul::test::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_world.tree().mkdir("data")};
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

/// One file of a folder that cannot be copied, or one name that cannot be asked for, keeps none
/// of the others away; the message names the file and why.
TEST_F(DownloadFixture, OneBadFileOfAFolderLeavesTheOthersToArrive)
{
    MakeInstrument("VEX412");
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        m_world.tree().write(std::string("world/meter/Internal/LOG/") + name, name);
    // A plain file arrives in a folder of its instrument path, itself included; a merged request
    // in one named after its names.
    const std::string alone = "VEX412/Internal/LOG/b.txt/b.txt", merged = "VEX412/Internal/LOG/a.txt,b_txt,c_txt/b.txt";
    struct Case {
        const char *label;
        std::vector<std::string> names;
        std::string told;
    } cases[] = {
        // A folder in the transfer folder where b.txt should go: its copy cannot be renamed there.
        {"cannot copy", {"a.txt", "b.txt", "c.txt"}, "Internal/LOG/b.txt: Cannot copy to " + Transfer(alone)},
        {"cannot ask for", {"a.txt", "..", "c.txt"}, "\"..\" is no plain file name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        vexsrv::ClearFaults();
        fs::remove_all(m_options.transferFolder);
        // Earlier downloads recorded the places; then folders came to stand where b.txt goes.
        m_copyList.clear();
        m_reportList.clear();
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            m_copyList.push_back(Item(0x102, std::string("{Internal,LOG,") + name + "}"));
            m_reportList.emplace_back(name);
        }
        ASSERT_TRUE(Run());
        m_copyList = {Item(0x102, "{Internal,LOG,b.txt}")};
        m_reportList = {"b.txt"};
        ASSERT_TRUE(Run());
        for (const std::string &file : {alone, merged}) {
            ASSERT_TRUE(fs::remove(Transfer(file)));
            m_world.tree().write("transfer/" + file + "/in the way", "x");
        }
        m_copyList.clear();
        m_reportList.clear();
        for (const std::string &name : c.names) {
            m_copyList.push_back(Item(0x102, "{Internal,LOG," + EscapeListText(name) + "}"));
            m_reportList.push_back(EscapeListText(name));
        }
        const size_t shownBefore = m_prompter->shown().size();
        EXPECT_FALSE(Run());
        std::vector<std::string> arrived;
        for (const FILE_ID &id : m_copyList)
            arrived.push_back(vexhaul::test::TempTree::read(UnescapeListText(id.m_Path)));
        EXPECT_EQ(arrived, (std::vector<std::string>{"a.txt", "c.txt"}));
        const std::vector<std::string> texts = m_prompter->texts();
        ASSERT_EQ(texts.size(), shownBefore + 1);
        EXPECT_NE(texts.back().find(c.told), std::string::npos) << texts.back();
    }
}

/// Instrument folders whose names come to one local name keep apart: each arrives in a folder of
/// its own with its own files.
TEST_F(DownloadFixture, FoldersThatComeToOneLocalNameStayApart)
{
    MakeInstrument("VEX412");
    const std::vector<std::string> names = {"A:1", "A?1", "a.b.c", "a.b_c", "x|y", "x\"y"};
    for (const std::string &name : names) {
        m_world.tree().write("world/meter/Internal/" + name + "/f.txt", "from " + name);
        m_copyList.push_back(Item(0x12, "{Internal," + EscapeListText(name) + "}"));
    }
    ASSERT_TRUE(Run());
    ASSERT_EQ(m_copyList.size(), names.size());
    std::set<std::string> folders;
    auto id = m_copyList.begin();
    for (const std::string &name : names) {
        const std::string folder = UnescapeListText((id++)->m_Path);
        folders.insert(folder);
        EXPECT_EQ(vexhaul::test::TempTree::read(folder + "/f.txt"), "from " + name) << folder;
    }
    EXPECT_EQ(folders.size(), names.size());

    // The same places asked for again come to the same folders.
    m_copyList.clear();
    for (const std::string &name : names)
        m_copyList.push_back(Item(0x12, "{Internal," + EscapeListText(name) + "}"));
    ASSERT_TRUE(Run());
    std::set<std::string> again;
    for (const FILE_ID &item : m_copyList)
        again.insert(UnescapeListText(item.m_Path));
    EXPECT_EQ(again, folders);
}

/// A folder whose name holds a backslash and the nested folders of the same spelling are distinct
/// instrument items: they never share a local folder, whichever comes first.
TEST_F(DownloadFixture, ABackslashInANameNeverMeetsNestedFolders)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/x\\y/f.txt", "one name");
    m_world.tree().write("world/meter/Internal/x/y/f.txt", "nested");
    const FILE_ID oneName = Item(0x12, "{Internal," + EscapeListText("x\\y") + "}");
    const FILE_ID nested = Item(0x12, "{Internal,x,y}");
    for (const bool nestedFirst : {false, true}) {
        SCOPED_TRACE(nestedFirst ? "nested first" : "one name first");
        fs::remove_all(m_options.transferFolder);
        m_copyList = nestedFirst ? FileIdList{nested, oneName} : FileIdList{oneName, nested};
        ASSERT_TRUE(Run());
        ASSERT_EQ(m_copyList.size(), 2u);
        const std::string first = UnescapeListText(m_copyList.front().m_Path);
        const std::string second = UnescapeListText(m_copyList.back().m_Path);
        EXPECT_NE(first, second);
        EXPECT_EQ(ReadTree(first),
                  (std::map<std::string, std::string>{{"f.txt", nestedFirst ? "nested" : "one name"}}));
        EXPECT_EQ(ReadTree(second),
                  (std::map<std::string, std::string>{{"f.txt", nestedFirst ? "one name" : "nested"}}));
    }
}

/// A merged request that finds some of its files missing names them in its warning.
TEST_F(DownloadFixture, TheMissingFilesWarningNamesThem)
{
    MakeInstrument("VEX412");
    for (const char *name : {"a.txt", "c.txt"})
        m_world.tree().write(std::string("world/meter/Internal/LOG/") + name, name);
    m_copyList = {Item(0x102, "{Internal,LOG,a.txt}"), Item(0x102, "{Internal,LOG,b.txt}"),
                  Item(0x102, "{Internal,LOG,c.txt}"), Item(0x102, "{Internal,LOG,d.txt}")};
    m_reportList = {"a.txt", "b.txt", "c.txt", "d.txt"};
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_copyList.size(), 1u);
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_EQ(m_prompter->texts()[0],
              "Warning: One or more files are missing\nInternal/LOG/b.txt\nInternal/LOG/d.txt");
}

TEST_F(DownloadFixture, RequestOptionsFollowTheSettings)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/REC/r.wav", "RIFF");
    // The instrument writes into a new folder of the request's own in the transfer folder;
    // what arrived there then moves into the target.
    const std::string asked =
        "getfile {Internal,REC,r.wav}," + EscapeListText(Transfer(".vexhaul-arriving-"));
    const size_t folderName = 6; // the random part of the folder's name
    struct Case {
        bool overwrite, wav;
        std::string ending;
    } cases[] = {{true, false, " ,overwrite,skipwave"},
                 {false, false, ",,skipwave"},
                 {false, true, ""},
                 {true, true, " ,overwrite"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        vexsrv::ClearFaults();
        m_options.overwrite = c.overwrite;
        m_options.transferWav = c.wav;
        m_copyList = {Item(0x22, "{Internal,REC,r.wav}")};
        Run();
        const std::vector<std::string> requests = Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].rfind(asked, 0), 0u) << requests[0];
        EXPECT_EQ(requests[0].substr(std::min(requests[0].size(), asked.size() + folderName)), c.ending)
            << requests[0];
        if (c.wav) {
            EXPECT_EQ(vexhaul::test::TempTree::read(Transfer("VEX412/Internal/REC/r.wav")), "RIFF");
        }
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
    // One message, naming each failed item.
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_EQ(m_prompter->texts()[0].rfind("File transfer canceled\nInternal/F0/x.vbf: ", 0), 0u) << m_prompter->texts()[0];
    EXPECT_NE(m_prompter->texts()[0].find("\nInternal/F3/x.vbf: "), std::string::npos);

    // Nothing to copy is no failure.
    plan.answer = "OK,{},{}";
    vexsrv::SetFaults("meter", plan);
    m_copyList = {Item(0x12, "{Internal,EMPTY}"), Item(0x12, "{Internal,EMPTY2}")};
    EXPECT_TRUE(Run());
    EXPECT_TRUE(m_copyList.empty());
    EXPECT_EQ(m_prompter->texts().size(), 1u);
}

// The caller learns from the result what arrived where and what did not, line by line.
TEST_F(DownloadFixture, TheResultNamesWhatArrivedAndWhatFailed)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "data");
    const FileIdList asked = {Item(0x22, "{Internal,MEAS,x.vbf}"), Item(0x22, "{Internal,MEAS,gone.vbf}"),
                              Item(0x22, "{Internal,..,y.vbf}")};
    const std::vector<std::string> names = {"x.vbf", "gone.vbf", "y.vbf"};
    const DownloadResult result = DownloadInstrumentFiles(*m_instrument, asked, names, m_options);
    EXPECT_FALSE(result);
    ASSERT_EQ(result.arrived.size(), 1u);
    EXPECT_EQ(UnescapeListText(result.arrived.front().m_Path), Transfer("VEX412/Internal/MEAS/x.vbf"));
    EXPECT_EQ(result.arrived.front().m_Text2, "VEX412");
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].rfind("\"{Internal,..,y.vbf}\" was not downloaded", 0), 0u)
        << result.failures[0];
    EXPECT_EQ(result.failures[1].rfind("Internal/MEAS/gone.vbf: ", 0), 0u) << result.failures[1];
    EXPECT_EQ(result.reportList, names);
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

// Every download leaves a line in the log: what was asked, the result, and where the files are.
TEST_F(DownloadFixture, EveryDownloadIsLoggedWithItsResult)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "data");
    vexhaul::test::ScopedProcessLog log;

    m_copyList = {Item(0x22, "{Internal,MEAS,x.vbf}")};
    EXPECT_TRUE(Run());
    ASSERT_EQ(m_copyList.size(), 1u);
    const std::string arrived = m_copyList.front().m_Path;

    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.answer = "ERROR";
    vexsrv::SetFaults("meter", plan);
    m_copyList = {Item(0x22, "{Internal,MEAS,x.vbf}")};
    EXPECT_FALSE(Run());

    m_copyList = {Item(0x21, EscapeListText("/home/u/a.vbf"))};
    EXPECT_TRUE(Run());

    const std::vector<std::string> expected = {
        "instrument: download of \"{Internal,MEAS,x.vbf}\": done; now \"" + arrived + "\"",
        "ui: message box \"File transfer canceled Internal/MEAS/x.vbf: the instrument gave no reason "
        "(ERROR)\"",
        "ui: answer OK",
        "instrument: download of \"{Internal,MEAS,x.vbf}\": failed; now ",
        "instrument: download of \"/home/u/a.vbf\": nothing to download (files of this computer)",
    };
    EXPECT_EQ(log.lines(), expected);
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
        // Places inside the transfer folder that are not the request's own target.
        {"reply names another download", "VEX412", "{Internal,MEAS,x.vbf}",
         "OK,TRANSFER/OTHER,TRANSFER/OTHER/x.vbf,file", true},
        {"reply names the transfer folder", "VEX412", "{Internal,MEAS}", "OK,TRANSFER,{TRANSFER},dir", true},
        {"reply names the identity folder", "VEX412", "{Internal,MEAS}", "OK,TRANSFER/VEX412,{a,b},dir", true},
        {"vex575 lists another download", "VEX575", "{Internal,MEAS,x.vbf}",
         "OK,TRANSFER/OTHER,TRANSFER/OTHER/x.vbf,file", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_instrument.reset();
        vexsrv::ClearFaults();
        MakeInstrument(c.identity);
        m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
        m_world.tree().write("transfer/OTHER/x.vbf", "another instrument's");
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
        EXPECT_EQ(vexhaul::test::TempTree::read(Transfer("OTHER/x.vbf")), "another instrument's");
    }
}

/// A symbolic link anywhere on the way to the target leads out of the transfer folder: nothing
/// is asked for, written, created or trashed there.
TEST_F(DownloadFixture, ALinkOnTheWayToTheTargetIsRefused)
{
    struct Case {
        const char *identity;
        const char *item;
        const char *link; ///< below the transfer folder
    } cases[] = {
        {"VEX412", "{Internal,MEAS,x.vbf}", "VEX412"},
        {"VEX412", "{Internal,MEAS,x.vbf}", "VEX412/Internal"},
        {"VEX412", "{Internal,MEAS,x.vbf}", "VEX412/Internal/MEAS"},
        {"VEX412", "{Internal,MEAS}", "VEX412/Internal/MEAS"},
        // The target of these is trashed before the request.
        {"VEX575", "{Internal,P1,M001}", "VEX575"},
        {"VEX575", "{Internal,P1,M001}", "VEX575/Internal/P1/M001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.identity) + " " + c.link);
        m_instrument.reset();
        vexsrv::ClearFaults();
        fs::remove_all(m_options.transferFolder);
        fs::remove_all(m_world.tree().path("outside"));
        MakeInstrument(c.identity);
        m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "new");
        m_world.tree().write("world/meter/Internal/P1/M001/a.vbf", "new");
        // The outside folder looks like the target's place from any level.
        for (const char *file : {"x.vbf", "Internal/MEAS/x.vbf", "MEAS/x.vbf", "Internal/P1/M001/a.vbf", "a.vbf"})
            m_world.tree().write(std::string("outside/") + file, "mine");
        const std::vector<std::string> before = vexhaul::test::TempTree::files(m_world.tree().path("outside"));
        const uint32_t flags = std::string(c.item) == "{Internal,MEAS}" ? 0x12 : 0x22;
        // An earlier download recorded the places on the way; then a link took a level's place.
        m_copyList = {Item(flags, c.item)};
        ASSERT_TRUE(Run());
        vexsrv::ClearFaults();
        fs::remove_all(Transfer(c.link));
        fs::create_directory_symlink(m_world.tree().path("outside"), Transfer(c.link));

        const size_t shownBefore = m_prompter->shown().size();
        m_copyList = {Item(flags, c.item)};
        EXPECT_FALSE(Run());
        EXPECT_TRUE(m_copyList.empty());
        EXPECT_TRUE(Requests().empty());
        EXPECT_EQ(m_prompter->shown().size(), shownBefore + 1);
        EXPECT_EQ(vexhaul::test::TempTree::files(m_world.tree().path("outside")), before);
        for (const std::string &file : before)
            EXPECT_EQ(vexhaul::test::TempTree::read(m_world.tree().path("outside/" + file)), "mine") << file;
    }
}

/// Another user's folder, or one others can write to, is no place for downloads.
TEST_F(DownloadFixture, ATransferFolderOthersCanChangeIsRefused)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
    struct Case {
        const char *label;
        mode_t mode;
        uid_t owner; ///< 0: this user
    } cases[] = {{"writable by all", 0777, 0}, {"writable by the group", 0770, 0}, {"another user's", 0700, 65534}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        vexsrv::ClearFaults();
        const std::string folder = m_world.tree().mkdir(std::string("shared/") + c.label);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.owner != 0 && (::geteuid() != 0 || ::chown(folder.c_str(), c.owner, c.owner) != 0))
            GTEST_SKIP() << "needs to give a folder to another user";
        m_options.transferFolder = folder;
        m_copyList = {Item(0x22, "{Internal,MEAS,x.vbf}")};
        EXPECT_FALSE(Run());
        EXPECT_TRUE(m_copyList.empty());
        EXPECT_TRUE(Requests().empty());
        ASSERT_FALSE(m_prompter->texts().empty());
        EXPECT_NE(m_prompter->texts().back().find(folder), std::string::npos) << m_prompter->texts().back();
        EXPECT_TRUE(vexhaul::test::TempTree::files(folder).empty());
    }
}

TEST_F(DownloadFixture, AMissingTransferFolderIsMadeForThisUserAlone)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
    m_options.transferFolder = m_world.tree().path("cache/VexHaul/Temporary files");
    m_copyList = {Item(0x22, "{Internal,MEAS,x.vbf}")};
    ASSERT_TRUE(Run());
    for (const char *folder : {"cache/VexHaul", "cache/VexHaul/Temporary files"}) {
        struct stat st {};
        ASSERT_EQ(::stat(m_world.tree().path(folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(vexhaul::test::TempTree::read(Transfer("VEX412/Internal/MEAS/x.vbf")), "x");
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
    // The disk fills up: the message says so, and where.
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.breakCopyAfterBytes = (1 << 20) + (1 << 19);
    plan.breakAsDiskFull = true;
    vexsrv::SetFaults("meter", plan);
    m_copyList = {Item(0x12, "{Internal,MEAS}")};
    EXPECT_FALSE(Run());
    EXPECT_TRUE(m_copyList.empty());
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    const std::string told = m_prompter->texts()[0];
    EXPECT_EQ(told.rfind("File transfer canceled\nInternal/MEAS: ", 0), 0u) << told;
    EXPECT_NE(told.find(Transfer("VEX412/Internal/MEAS/b.bin") + ": No space left on device"), std::string::npos) << told;

    // The failed download leaves the earlier one as it was: no file of the new version mixes
    // in (a.bin arrived whole before the break), and no temporary file is left behind.
    EXPECT_EQ(ReadTree(Transfer("VEX412/Internal/MEAS")), first);
    EXPECT_EQ(vexhaul::test::TempTree::files(m_options.transferFolder),
              (std::vector<std::string>{"VEX412/Internal/MEAS/a.bin", "VEX412/Internal/MEAS/b.bin",
                                        "VEX412/Internal/MEAS/c.bin"}));
    // The exit clean-up finds the earlier download as it left it, and it goes.
    RemoveRememberedDownloads(m_options.transferFolder);
    EXPECT_FALSE(fs::exists(Transfer("VEX412/Internal/MEAS")));
}

/// A re-download of a Vex575 measurement folder, which replaces the earlier copy whole, fails
/// part-way: the earlier copy stays as it was.
TEST_F(DownloadFixture, AFailedReDownloadOfAVex575FolderKeepsTheEarlierCopy)
{
    MakeInstrument("VEX575_FILE", "vex575");
    m_world.tree().write("world/meter/Internal/P1/M001/a.vbf", PatternBytes(1 << 20, 1));
    m_world.tree().write("world/meter/Internal/P1/M001/b.wav", PatternBytes(1 << 20, 2));
    m_copyList = {Item(0x22, "{Internal,P1,M001}")};
    ASSERT_TRUE(Run());
    const std::string folder = Transfer("VEX575_XFILE/Internal/P1/M001");
    const std::map<std::string, std::string> first = ReadTree(folder);
    ASSERT_EQ(first.size(), 2u);

    m_world.tree().write("world/meter/Internal/P1/M001/a.vbf", PatternBytes(1 << 20, 3));
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.breakCopyAfterBytes = (1 << 20) + (1 << 19);
    vexsrv::SetFaults("meter", plan);
    m_copyList = {Item(0x22, "{Internal,P1,M001}")};
    EXPECT_FALSE(Run());
    EXPECT_EQ(ReadTree(folder), first);
}

/// With OptionCache off a download keeps the local copies it finds: a file already in the
/// transfer folder is not copied from the instrument again.
TEST_F(DownloadFixture, AFileKeptInTheTransferFolderIsNotCopiedAgain)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/MEAS/a.bin", PatternBytes(1 << 20, 1));
    m_world.tree().write("world/meter/Internal/MEAS/sub/b.bin", PatternBytes(1 << 20, 2));
    m_options.overwrite = false;
    struct Case {
        const char *what;
        FILE_ID item;
        std::string local;
    } cases[] = {
        {"a folder", Item(0x12, "{Internal,MEAS}"), "VEX412/Internal/MEAS"},
        {"a file", Item(0x22, "{Internal,MEAS,a.bin}"), "VEX412/Internal/MEAS/a.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vexsrv::ClearFaults();
        fs::remove_all(m_options.transferFolder);
        m_copyList = {c.item};
        ASSERT_TRUE(Run());
        const std::map<std::string, std::string> first = ReadTree(Transfer("VEX412/Internal/MEAS"));

        // Any byte copied now breaks the request.
        vexsrv::FaultPlan plan;
        plan.command = "getfile";
        plan.breakCopyAfterBytes = 0;
        vexsrv::SetFaults("meter", plan);
        m_copyList = {c.item};
        EXPECT_TRUE(Run()) << ::testing::PrintToString(m_prompter->texts());
        ASSERT_EQ(m_copyList.size(), 1u);
        EXPECT_EQ(UnescapeListText(m_copyList.front().m_Path), Transfer(c.local));
        EXPECT_EQ(ReadTree(Transfer("VEX412/Internal/MEAS")), first);
    }
    EXPECT_TRUE(m_prompter->texts().empty());
}

/// While another program holds the place records of the transfer folder, a download of three
/// items waits once, within the one bound of the command, and then stops with a message.
TEST_F(DownloadFixture, RecordsHeldByAnotherProgramCostTheDownloadOneBound)
{
    MakeInstrument("VEX412");
    for (const char *name : {"F0/x.vbf", "F1/y.vbf", "F2/z.vbf"})
        m_world.tree().write(std::string("world/meter/Internal/") + name, "data");
    fs::create_directories(Transfer(".vexhaul-places"));
    fs::permissions(m_options.transferFolder, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(Transfer(".vexhaul-places"), fs::perms::owner_all, fs::perm_options::replace);
    // Another program's turn: a lock on the record folder through a descriptor of its own.
    const int other = ::open(Transfer(".vexhaul-places").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    ScopedCommandTimeout bound(std::chrono::seconds(2));
    m_copyList = {Item(0x22, "{Internal,F0,x.vbf}"), Item(0x22, "{Internal,F1,y.vbf}"),
                  Item(0x22, "{Internal,F2,z.vbf}")};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run());
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(other);
    // One bound of two seconds, not one per item (nor ten seconds each).
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(m_copyList.empty());
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    const std::string told = m_prompter->texts()[0];
    EXPECT_NE(told.find("Internal/F0/x.vbf: another program kept the records of the transfer folder"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("F1"), std::string::npos) << told;

    // Once the other program lets go, downloads go on.
    m_copyList = {Item(0x22, "{Internal,F1,y.vbf}")};
    EXPECT_TRUE(Run());
}

// A request the instrument never answers ends at the bound: the walk stops there, the user is
// told why, and the instrument is served again afterwards.
TEST_F(DownloadFixture, AnUnansweredRequestEndsTheDownloadAtTheBound)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/F0/x.vbf", "data");
    ScopedCommandTimeout bound(std::chrono::milliseconds(100));
    bound.Restore(); // lowered only for the request
    instrumenttest::LowerBoundAtRequest lowering(bound);
    m_options.progress = &lowering;
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.hold = true; // never answered unless released
    vexsrv::SetFaults("meter", plan);
    m_copyList = {Item(0x22, "{Internal,F0,x.vbf}"), Item(0x22, "{Internal,F1,y.vbf}")};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Requests().size(), 1u) << "the walk stops at a lost instrument";
    EXPECT_TRUE(m_copyList.empty());
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_EQ(m_prompter->texts()[0], "File transfer canceled\nInternal/F0/x.vbf: nothing arrived and the "
                                      "instrument did not answer for 1 second; its connection is taken as lost.");

    vexsrv::SetFaults("meter", vexsrv::FaultPlan{});
    bound.Restore();
    EXPECT_EQ(m_instrument->Command("getid"), "VEX412");
    vexsrv::ReleaseHeldReplies("meter"); // the abandoned worker ends
}

// A slow request whose copies keep arriving in its target is waited for beyond the bound.
TEST_F(DownloadFixture, ARequestWhoseCopiesKeepArrivingIsWaitedFor)
{
    MakeInstrument("VEX412");
    m_world.tree().write("world/meter/Internal/F0/x.vbf", "data");
    ScopedCommandTimeout bound(std::chrono::milliseconds(200));
    bound.Restore(); // lowered only for the request
    instrumenttest::LowerBoundAtRequest lowering(bound);
    m_options.progress = &lowering;
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.delayMs = 800; // answered after four bounds
    vexsrv::SetFaults("meter", plan);
    // The instrument's copy growing in the folder it was asked to write into, until the
    // download is over.
    std::atomic<bool> over{false};
    std::thread arriving([&] {
        std::vector<std::string> asked;
        while (!over && (asked = Requests()).empty())
            std::this_thread::yield();
        if (asked.empty())
            return;
        const CMultiArray request(asked.front().substr(std::string("getfile ").size()));
        std::string into = UnescapeListText(request.GetAt(1).ToString());
        while (!into.empty() && into.back() == ' ')
            into.pop_back();
        std::ofstream part(into + "/arriving.part", std::ios::binary);
        while (!over) {
            part.put('x');
            part.flush();
        }
    });
    m_copyList = {Item(0x22, "{Internal,F0,x.vbf}")};
    const bool succeeded = Run();
    over = true;
    arriving.join();
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(m_prompter->texts().empty());
    ASSERT_EQ(m_copyList.size(), 1u);
    EXPECT_EQ(UnescapeListText(m_copyList.front().m_Path), Transfer("VEX412/Internal/F0/x.vbf"));
}

TEST(DownloadNames, SafeNames)
{
    for (const char *name : {"a.vbf", "Project 001", "..a", "a..", "x\\y", "..."})
        EXPECT_TRUE(IsSafeInstrumentName(name)) << name;
    for (const char *name : {"", ".", "..", "a/b", "/x", "..\\x", "x\\..", "a\\.\\b"})
        EXPECT_FALSE(IsSafeInstrumentName(name)) << name;
}

} // namespace
