// Downloads that meet other actors while they run: a link planted in the target during the
// request, a second process downloading into the same transfer folder, and the late answer of
// a request that was given up.

#include "common/listtext.h"
#include "instrument/download.h"
#include "instrument/transfercache.h"
#include "instrument/vexinstrument.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedenv.h"
#include "support/scopedprompter.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace instrument;

namespace fs = std::filesystem;
using instrumenttest::ScopedCommandTimeout;
using vexsrvtest::WorldScope;

namespace {

const char *const kJobVariable = "VEXHAUL_TEST_DOWNLOAD_JOB";

/// Every regular file below @p folder with its content, by relative path; links not followed.
std::map<std::string, std::string> ReadTree(const std::string &folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && !it->is_symlink())
            files[fs::relative(it->path(), folder).string()] =
                vexhaul::test::TempTree::read(it->path().string());
    return files;
}

/// Waits up to ten seconds for @p condition.
template <typename Condition> bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

FILE_ID Item(uint32_t flags, const std::string &path)
{
    FILE_ID id;
    id.m_Flags = flags;
    id.m_Path = path;
    return id;
}

class DownloadRace : public ::testing::Test {
protected:
    void SetUp() override { m_options.transferFolder = m_world.tree().path("transfer"); }
    void TearDown() override { m_instrument.reset(); }

    void MakeInstrument(const std::string &identity, const std::string &model)
    {
        m_instrument.reset();
        instrumenttest::WriteTestInstrument(m_world, "meter", model, identity);
        m_instrument = std::make_unique<CVexInstrument>(WorldScope::connection("meter"));
    }
    std::string Transfer(const std::string &relative) const
    {
        return m_options.transferFolder + "/" + relative;
    }
    DownloadResult Run(const FileIdList &items)
    {
        return DownloadInstrumentFiles(*m_instrument, items, {}, m_options);
    }

    WorldScope m_world;
    vexhaul::test::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_world.tree().mkdir("data")};
    vexhaul::test::ScopedPrompter m_prompter;
    std::unique_ptr<CVexInstrument> m_instrument;
    DownloadOptions m_options;
};

/// While the instrument works on a request, another thread replaces a level of its target by a
/// link to a folder outside: the request fails with a message and nothing outside is touched.
TEST_F(DownloadRace, ALinkPlantedWhileTheRequestRunsIsNotFollowed)
{
    struct Case {
        const char *identity, *model, *item;
        uint32_t flags;
        const char *level; ///< below the transfer folder
    } cases[] = {
        {"VEX412", "vex412", "{Internal,MEAS,x.vbf}", 0x22, "VEX412"},
        {"VEX412", "vex412", "{Internal,MEAS,x.vbf}", 0x22, "VEX412/Internal"},
        {"VEX412", "vex412", "{Internal,MEAS,x.vbf}", 0x22, "VEX412/Internal/MEAS"},
        {"VEX412", "vex412", "{Internal,MEAS}", 0x12, "VEX412/Internal/MEAS"},
        {"VEX575_FILE", "vex575", "{Internal,P1,M001}", 0x22, "VEX575_XFILE"},
        {"VEX575_FILE", "vex575", "{Internal,P1,M001}", 0x22, "VEX575_XFILE/Internal/P1"},
        {"VEX575_FILE", "vex575", "{Internal,P1,M001}", 0x22, "VEX575_XFILE/Internal/P1/M001"},
    };
    const std::string outside = m_world.tree().path("outside");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.level);
        vexsrv::ClearFaults();
        fs::remove_all(m_options.transferFolder);
        fs::remove_all(outside);
        MakeInstrument(c.identity, c.model);
        m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "new");
        m_world.tree().write("world/meter/Internal/P1/M001/a.vbf", "new");
        // The canary looks like the target's place from any level.
        for (const char *file : {"x.vbf", "MEAS/x.vbf", "Internal/MEAS/x.vbf", "a.vbf", "M001/a.vbf",
                                 "P1/M001/a.vbf", "Internal/P1/M001/a.vbf"})
            m_world.tree().write(std::string("outside/") + file, "mine");
        const std::map<std::string, std::string> canary = ReadTree(outside);

        // A first download makes the levels.
        ASSERT_TRUE(Run({Item(c.flags, c.item)}));
        vexsrv::ClearFaults();

        vexsrv::FaultPlan plan;
        plan.command = "getfile";
        plan.delayMs = 400;
        vexsrv::SetFaults("meter", plan);
        const std::string level = Transfer(c.level);
        std::thread planter([&] {
            if (!WaitFor([] { return !vexsrvtest::SentLines("meter", "getfile ").empty(); }))
                return;
            std::error_code error;
            if (fs::exists(fs::symlink_status(level, error)))
                fs::rename(level, level + ".moved", error);
            fs::create_directory_symlink(outside, level, error);
        });
        const size_t shownBefore = m_prompter->shown().size();
        const DownloadResult result = Run({Item(c.flags, c.item)});
        planter.join();
        ASSERT_TRUE(fs::is_symlink(level)) << "the link was planted during the request";
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.arrived.empty());
        ASSERT_EQ(m_prompter->texts().size(), shownBefore + 1);
        EXPECT_NE(m_prompter->texts().back().find("symbolic link"), std::string::npos)
            << m_prompter->texts().back();
        EXPECT_EQ(ReadTree(outside), canary);
        EXPECT_EQ(vexhaul::test::TempTree::files(outside).size(), canary.size());
    }
}

/// The download of another process: the job comes from the test below.
TEST(DownloadInAnotherProcess, Run)
{
    const char *job = std::getenv(kJobVariable);
    if (job == nullptr)
        GTEST_SKIP() << "the second process of a test that shares a transfer folder";
    // The transfer folder, the item and whether existing files are replaced, one a line.
    std::istringstream lines(job);
    std::string folder, item, overwrite;
    std::getline(lines, folder);
    std::getline(lines, item);
    std::getline(lines, overwrite);
    CVexInstrument instrument(WorldScope::connection("meter"));
    DownloadOptions options;
    options.transferFolder = folder;
    options.overwrite = overwrite == "1";
    EXPECT_TRUE(DownloadInstrumentFiles(instrument, {Item(0x12, item)}, {}, options));
}

/// Runs the download @p item of instrument "meter" in a second process of this program.
int DownloadInAnotherProcess(const std::string &folder, const std::string &item, bool overwrite)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind(std::string(kJobVariable) + "=", 0) != 0)
            environment.emplace_back(*entry);
    environment.push_back(std::string(kJobVariable) + "=" + folder + "\n" + item + "\n" +
                          (overwrite ? "1" : "0"));
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=DownloadInAnotherProcess.Run";
    char *argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Two instrument folders come to one local name; another process downloaded the first, and its
/// copy is still in the shared transfer folder: the second download gets a folder of its own,
/// with its own files only, and the first one's copy stays as it was.
TEST_F(DownloadRace, AnotherProcesssDownloadOfAnotherPlaceIsNeverReused)
{
    MakeInstrument("VEX412", "vex412");
    m_world.tree().write("world/meter/Internal/A:1/m.vbf", "A:1 m");
    m_world.tree().write("world/meter/Internal/A:1/n.vbf", "A:1 n");
    m_world.tree().write("world/meter/Internal/A?1/m.vbf", "A?1 m");
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "replacing" : "keeping existing files");
        fs::remove_all(m_options.transferFolder);
        ASSERT_EQ(DownloadInAnotherProcess(m_options.transferFolder, "{Internal,A:1}", overwrite), 0);
        const std::map<std::string, std::string> theirs = ReadTree(Transfer("VEX412/Internal/A_1"));
        ASSERT_EQ(theirs, (std::map<std::string, std::string>{{"m.vbf", "A:1 m"}, {"n.vbf", "A:1 n"}}));

        m_options.overwrite = overwrite;
        const DownloadResult result = Run({Item(0x12, "{Internal,A?1}")});
        ASSERT_TRUE(result);
        ASSERT_EQ(result.arrived.size(), 1u);
        const std::string mine = UnescapeListText(result.arrived.front().m_Path);
        EXPECT_NE(mine, Transfer("VEX412/Internal/A_1"));
        EXPECT_EQ(ReadTree(mine), (std::map<std::string, std::string>{{"m.vbf", "A?1 m"}}));
        EXPECT_EQ(ReadTree(Transfer("VEX412/Internal/A_1")), theirs);

        // The other process's place, asked for here, comes to its folder again.
        const DownloadResult again = Run({Item(0x12, "{Internal,A:1}")});
        ASSERT_EQ(again.arrived.size(), 1u);
        EXPECT_EQ(UnescapeListText(again.arrived.front().m_Path), Transfer("VEX412/Internal/A_1"));
    }
}

/// A request given up at the bound is still served by the instrument later: what it copies then
/// never reaches the place and is removed; the exit clean-up takes nothing else.
TEST_F(DownloadRace, TheLateAnswerOfARequestGivenUpIsCleanedUp)
{
    MakeInstrument("VEX412", "vex412");
    m_world.tree().write("world/meter/Internal/F0/x.vbf", "data");
    m_world.tree().write("transfer/OTHER/keep.vbf", "not this process's");
    ForgetRememberedDownloads();
    // The held request alone waits for the short bound; "getid" before it has the long one.
    ScopedCommandTimeout bound(std::chrono::seconds(1));
    bound.Restore();
    instrumenttest::LowerBoundAtRequest lowering(bound);
    m_options.progress = &lowering;
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.hold = true;
    vexsrv::SetFaults("meter", plan);
    EXPECT_FALSE(Run({Item(0x22, "{Internal,F0,x.vbf}")}));
    bound.Restore();
    m_options.progress = nullptr;

    const std::string late = Transfer("VEX412/Internal/F0/x.vbf");
    ASSERT_FALSE(fs::exists(late));
    const int served = vexsrvtest::CountSent("meter", "GetMsg");
    vexsrv::ReleaseHeldReplies("meter");
    ASSERT_TRUE(WaitFor([&] { return vexsrvtest::CountSent("meter", "GetMsg") > served; }))
        << "the instrument still answers";
    // It copied into the request's own folder, which goes with the late answer; nothing of it
    // comes to the place.
    EXPECT_TRUE(WaitFor([&] {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(m_options.transferFolder, error))
            if (entry.path().filename().string().rfind(".vexhaul-arriving-", 0) == 0)
                return false;
        return true;
    }));
    EXPECT_FALSE(fs::exists(late));
    RemoveRememberedDownloads(m_options.transferFolder);
    EXPECT_EQ(vexhaul::test::TempTree::files(m_options.transferFolder),
              std::vector<std::string>{"OTHER/keep.vbf"});
    EXPECT_EQ(vexhaul::test::TempTree::read(Transfer("OTHER/keep.vbf")), "not this process's");
}

/// The exit clean-up leaves nothing of this process's downloads behind, the records of their
/// places included: the transfer folder goes when nothing else is left in it.
TEST_F(DownloadRace, TheExitCleanUpTakesThePlaceRecordsAlong)
{
    MakeInstrument("VEX412", "vex412");
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
    m_world.tree().write("world/meter/Internal/A:1/m.vbf", "m");
    ForgetRememberedDownloads();
    ASSERT_TRUE(Run({Item(0x22, "{Internal,MEAS,x.vbf}"), Item(0x12, "{Internal,A:1}")}));
    ASSERT_TRUE(fs::exists(Transfer("VEX412/Internal/MEAS/x.vbf")));
    RemoveRememberedDownloads(m_options.transferFolder);
    EXPECT_FALSE(fs::exists(m_options.transferFolder));
}

} // namespace
