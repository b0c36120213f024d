// Downloads of several processes that share one transfer folder, a transfer folder below a
// folder the user may pass through but not list, and a damaged record folder. The other
// processes are this test program started again for one download (DownloadChild.Run); a canary
// file outside every target is checked after each case.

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
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace instrument;

namespace fs = std::filesystem;
using instrumenttest::ScopedCommandTimeout;
using vexhaul::test::TempTree;
using vexsrvtest::WorldScope;

namespace {

const char *const kJobVariable = "VEXHAUL_TEST_DOWNLOAD_CHILD";
/// The user a child becomes when this test runs as root.
constexpr uid_t kOtherUser = 65534;

/// Every regular file below @p folder with its content, by relative path; links not followed,
/// hidden entries left out.
std::map<std::string, std::string> ReadTree(const std::string &folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string()[0] == '.') {
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && !it->is_symlink())
            files[fs::relative(it->path(), folder).string()] = TempTree::read(it->path().string());
    }
    return files;
}

/// Waits up to a minute for @p condition.
template <typename Condition> bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Touch(const std::string &path)
{
    std::ofstream(path).put('x');
}

FILE_ID Item(uint32_t flags, const std::string &path)
{
    FILE_ID id;
    id.m_Flags = flags;
    id.m_Path = path;
    return id;
}

/// A child's job: "key=value" lines.
using Job = std::map<std::string, std::string>;

Job ReadJob(const char *text)
{
    Job job;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            job[line.substr(0, equals)] = line.substr(equals + 1);
    return job;
}

/// One download in a process of its own. The job: "instrument", "folder", "item", "flags",
/// "overwrite" (1: replace), "user" (1: become another user first when root), "hold" (a file:
/// the request is held until it exists; "HOLD.sent" is made once the request reached the
/// instrument), "stay" (a file: after the download "STAY.done" is made, and once the file exists
/// the exit clean-up runs), "result" (the file that gets "ok" or "failed", the arrived paths and
/// the messages shown).
TEST(DownloadChild, Run)
{
    const char *text = std::getenv(kJobVariable);
    if (text == nullptr)
        GTEST_SKIP() << "a child process of the tests below";
    Job job = ReadJob(text);
    if (job["user"] == "1" && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0))
        ::_exit(3);
    vexhaul::test::ScopedPrompter prompter;
    CVexInstrument instrument(WorldScope::connection(job["instrument"]));
    std::thread releaser;
    if (!job["hold"].empty()) {
        vexsrv::FaultPlan plan;
        plan.command = "getfile";
        plan.hold = true;
        vexsrv::SetFaults(job["instrument"], plan);
        releaser = std::thread([&job] {
            WaitFor([&] { return !vexsrvtest::SentLines(job["instrument"], "getfile ").empty(); });
            Touch(job["hold"] + ".sent");
            WaitFor([&] { return fs::exists(job["hold"]); });
            vexsrv::ReleaseHeldReplies(job["instrument"]);
        });
    }
    DownloadOptions options;
    options.transferFolder = job["folder"];
    options.overwrite = job["overwrite"] == "1";
    const DownloadResult result = DownloadInstrumentFiles(
        instrument, {Item(static_cast<uint32_t>(std::stoul(job["flags"], nullptr, 16)), job["item"])}, {},
        options);
    if (releaser.joinable())
        releaser.join();
    {
        std::ofstream out(job["result"]);
        out << (result ? "ok" : "failed") << "\n";
        for (const FILE_ID &id : result.arrived)
            out << UnescapeListText(id.m_Path) << "\n";
        for (const std::string &told : prompter->texts())
            out << "told: " << told << "\n";
    }
    if (!job["stay"].empty()) {
        Touch(job["stay"] + ".done");
        WaitFor([&] { return fs::exists(job["stay"]); });
        RemoveRememberedDownloads(job["folder"]);
    }
}

/// Starts DownloadChild.Run with @p job in a new process of this program; with @p prefix, that
/// process is started through the program and arguments it names (found on the PATH).
pid_t StartChild(const Job &job, const std::vector<std::string> &prefix = {})
{
    std::string text;
    for (const auto &[key, value] : job)
        text += key + "=" + value + "\n";
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind(std::string(kJobVariable) + "=", 0) != 0)
            environment.emplace_back(*entry);
    environment.push_back(std::string(kJobVariable) + "=" + text);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = prefix;
    arguments.push_back(fs::read_symlink("/proc/self/exe").string());
    arguments.push_back("--gtest_filter=DownloadChild.Run");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

/// The command that starts a program in a PID namespace of its own (killed with the command);
/// empty, with @p why, where this test may not make one.
std::vector<std::string> OwnPidNamespace(std::string &why)
{
    std::vector<std::string> prefix = {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child=SIGKILL"};
    if (::geteuid() != 0)
        prefix.insert(prefix.begin() + 1, {"--user", "--map-root-user"});
    std::vector<std::string> probe = prefix;
    probe.push_back("true");
    std::vector<char *> argv;
    for (std::string &argument : probe)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "unshare cannot start a process in a PID namespace of its own here (it needs root, or user "
              "namespaces)";
        return {};
    }
    return prefix;
}

/// The arrival folders in @p transfer, by name.
std::set<std::string> ArrivalFolders(const std::string &transfer)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(transfer, error))
        if (entry.path().filename().string().rfind(".vexhaul-arriving-", 0) == 0)
            names.insert(entry.path().filename().string());
    return names;
}

/// The exit code of child @p pid; -1 when it crashed or did not end within a minute.
int WaitChild(pid_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DownloadProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForgetRememberedDownloads();
        m_options.transferFolder = m_world.tree().path("transfer");
        m_canary = m_world.tree().write("outside/canary.vbf", "mine");
        instrumenttest::WriteTestInstrument(m_world, "meter", "vex412", "VEX412");
    }
    void TearDown() override
    {
        m_instrument.reset();
        ForgetRememberedDownloads();
    }

    std::string Transfer(const std::string &relative) const
    {
        return m_options.transferFolder + "/" + relative;
    }
    DownloadResult Run(const FileIdList &items)
    {
        if (!m_instrument)
            m_instrument = std::make_unique<CVexInstrument>(WorldScope::connection("meter"));
        return DownloadInstrumentFiles(*m_instrument, items, {}, m_options);
    }
    /// The job of a child that downloads @p item of "meter" into the transfer folder.
    Job ChildJob(const std::string &item, uint32_t flags, const std::string &name)
    {
        std::ostringstream hex;
        hex << std::hex << flags;
        return {{"instrument", "meter"},
                {"folder", m_options.transferFolder},
                {"item", item},
                {"flags", hex.str()},
                {"overwrite", m_options.overwrite ? "1" : "0"},
                {"result", m_world.tree().path(name + ".result")}};
    }
    /// The lines of the result of the child @p job.
    static std::vector<std::string> ChildResult(const Job &job)
    {
        std::vector<std::string> lines;
        std::istringstream text(TempTree::read(job.at("result")));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    void ExpectCanary() const { EXPECT_EQ(TempTree::read(m_canary), "mine"); }

    /// Where the other user of a child process may reach it, whatever folder the temporary
    /// folder lies in.
    WorldScope m_world{vexhaul::test::TempTree::Reach::OtherUsers};
    vexhaul::test::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_world.tree().mkdir("data")};
    vexhaul::test::ScopedPrompter m_prompter;
    std::unique_ptr<CVexInstrument> m_instrument;
    DownloadOptions m_options;
    std::string m_canary;
};

/// A transfer folder below a folder its user may pass through but not list (mode 0711, another
/// user's; the test's own with mode 0311 when it does not run as root): downloads work there.
TEST_F(DownloadProcesses, ATransferFolderBelowAFolderThatCannotBeListedTakesDownloads)
{
    const bool root = ::geteuid() == 0;
    instrumenttest::WriteTestInstrument(m_world, "file", "vex575", "VEX575_FILE");
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
    m_world.tree().write("world/file/Internal/P1/M001/a.vbf", "a");
    const std::string shared = m_world.tree().mkdir("shared");
    const std::string home = m_world.tree().mkdir("shared/user");
    const std::string transfer = home + "/transfer";
    if (root) {
        // The other user passes through the test's folders and reads the world.
        ASSERT_EQ(::chmod(m_world.tree().root().c_str(), 0711), 0);
        for (const auto &entry : fs::recursive_directory_iterator(m_world.world()))
            fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
        fs::permissions(m_world.world(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        ASSERT_EQ(::chown(home.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    }
    ASSERT_EQ(::chmod(shared.c_str(), root ? 0711 : 0311), 0);
    // The test's tree can be listed and removed again afterwards.
    struct Listable {
        std::string folder;
        ~Listable() { ::chmod(folder.c_str(), 0755); }
    } listable{shared};
    struct Case {
        const char *instrument, *item;
        uint32_t flags;
        const char *arrives; ///< below the transfer folder
    } cases[] = {
        {"meter", "{Internal,MEAS}", 0x12, "VEX412/Internal/MEAS/x.vbf"},
        {"meter", "{Internal,MEAS,x.vbf}", 0x22, "VEX412/Internal/MEAS/x.vbf"},
        {"file", "{Internal,P1,M001}", 0x22, "VEX575_XFILE/Internal/P1/M001/a.vbf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        Job job = ChildJob(c.item, c.flags, "child");
        job["instrument"] = c.instrument;
        job["folder"] = transfer;
        job["user"] = "1";
        job["result"] = home + "/child.result";
        ASSERT_EQ(WaitChild(StartChild(job)), 0);
        const std::vector<std::string> result = ChildResult(job);
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(result[0], "ok") << ::testing::PrintToString(result);
        EXPECT_TRUE(fs::is_regular_file(transfer + "/" + c.arrives)) << ::testing::PrintToString(result);
        ExpectCanary();
    }
}

/// Three processes share the transfer folder: A downloads "A:1" and stays; B starts a download
/// of "A:1"; A's exit clean-up keeps what B uses, so the local folder of "A:1" keeps its record,
/// and a later download of "A?1" gets a folder of its own with its own files.
TEST_F(DownloadProcesses, ACleanUpKeepsThePlacesAnotherProcessUses)
{
    m_world.tree().write("world/meter/Internal/A:1/m.vbf", "A:1 m");
    m_world.tree().write("world/meter/Internal/A:1/n.vbf", "A:1 n");
    m_world.tree().write("world/meter/Internal/A?1/m.vbf", "A?1 m");
    const std::map<std::string, std::string> a1 = {{"m.vbf", "A:1 m"}, {"n.vbf", "A:1 n"}};
    for (const bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite ? "replacing" : "keeping existing files");
        fs::remove_all(m_options.transferFolder);
        m_options.overwrite = overwrite;
        const std::string aGo = m_world.tree().path("a.go"), bGo = m_world.tree().path("b.go");
        for (const std::string &signal : {aGo, aGo + ".done", bGo, bGo + ".sent"})
            fs::remove(signal);

        Job a = ChildJob("{Internal,A:1}", 0x12, "a");
        a["stay"] = aGo;
        const pid_t processA = StartChild(a);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(aGo + ".done"); }));
        ASSERT_EQ(ChildResult(a).at(0), "ok");
        Job b = ChildJob("{Internal,A:1}", 0x12, "b");
        b["hold"] = bGo;
        const pid_t processB = StartChild(b);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(bGo + ".sent"); }));
        // A ends while B's request is under way.
        Touch(aGo);
        EXPECT_EQ(WaitChild(processA), 0);
        Touch(bGo);
        EXPECT_EQ(WaitChild(processB), 0);
        const std::vector<std::string> theirs = ChildResult(b);
        ASSERT_EQ(theirs.size(), 2u) << ::testing::PrintToString(theirs);
        EXPECT_EQ(theirs[0], "ok");
        EXPECT_EQ(theirs[1], Transfer("VEX412/Internal/A_1"));
        EXPECT_EQ(ReadTree(Transfer("VEX412/Internal/A_1")), a1);

        const DownloadResult result = Run({Item(0x12, "{Internal,A?1}")});
        ASSERT_TRUE(result);
        ASSERT_EQ(result.arrived.size(), 1u);
        const std::string mine = UnescapeListText(result.arrived.front().m_Path);
        EXPECT_NE(mine, Transfer("VEX412/Internal/A_1"));
        EXPECT_EQ(ReadTree(mine), (std::map<std::string, std::string>{{"m.vbf", "A?1 m"}}));
        EXPECT_EQ(ReadTree(Transfer("VEX412/Internal/A_1")), a1);
        ExpectCanary();
    }
}

/// A copy of the program in a PID namespace of its own (a sandbox, a container) shares the
/// transfer folder with this one. Whichever of the two runs its exit clean-up, it keeps the
/// download of the place that the other, still running, uses.
TEST_F(DownloadProcesses, ACopyInItsOwnPidNamespaceAndThisOneKeepWhatTheOtherUses)
{
    std::string why;
    const std::vector<std::string> pidNamespace = OwnPidNamespace(why);
    if (pidNamespace.empty())
        GTEST_SKIP() << why;
    m_world.tree().write("world/meter/Internal/MEAS/m.vbf", "m");
    const std::string download = Transfer("VEX412/Internal/MEAS/m.vbf");

    {
        SCOPED_TRACE("the copy in its own namespace cleans up while this process uses the place");
        fs::remove_all(m_options.transferFolder);
        ASSERT_TRUE(Run({Item(0x12, "{Internal,MEAS}")}));
        Job job = ChildJob("{Internal,MEAS}", 0x12, "inside");
        job["stay"] = m_world.tree().path("inside.go");
        Touch(job["stay"]); // its clean-up runs as soon as its download is done
        ASSERT_EQ(WaitChild(StartChild(job, pidNamespace)), 0);
        ASSERT_EQ(ChildResult(job).at(0), "ok");
        EXPECT_EQ(TempTree::read(download), "m") << "the download this process uses stays";
        RemoveRememberedDownloads(m_options.transferFolder);
    }
    {
        SCOPED_TRACE("this process cleans up while the copy in its own namespace uses the place");
        fs::remove_all(m_options.transferFolder);
        const std::string go = m_world.tree().path("stays.go");
        Job job = ChildJob("{Internal,MEAS}", 0x12, "stays");
        job["stay"] = go;
        const pid_t child = StartChild(job, pidNamespace);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(go + ".done"); }));
        ASSERT_EQ(ChildResult(job).at(0), "ok");
        ASSERT_TRUE(Run({Item(0x12, "{Internal,MEAS}")}));
        RemoveRememberedDownloads(m_options.transferFolder);
        EXPECT_EQ(TempTree::read(download), "m") << "the download the other copy uses stays";
        Touch(go);
        EXPECT_EQ(WaitChild(child), 0);
    }
    ExpectCanary();
}

/// A download in a PID namespace of its own is killed (SIGKILL) while its request is under way;
/// another one, in a namespace of its own too, is still waiting for its answer. The clean-up of
/// this process removes the arrival folder of the killed one and keeps the other's, whose
/// download then arrives whole.
TEST_F(DownloadProcesses, ACleanUpRemovesTheArrivalFolderOfAKilledDownloadAndKeepsALiveOnes)
{
    std::string why;
    const std::vector<std::string> pidNamespace = OwnPidNamespace(why);
    if (pidNamespace.empty())
        GTEST_SKIP() << why;
    m_world.tree().write("world/meter/Internal/MEAS/m.vbf", "m");
    fs::remove_all(m_options.transferFolder);

    const std::string killedHold = m_world.tree().path("killed.hold");
    Job killed = ChildJob("{Internal,MEAS}", 0x12, "killed");
    killed["hold"] = killedHold;
    const pid_t killedChild = StartChild(killed, pidNamespace);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(killedHold + ".sent"); }));
    const std::set<std::string> killedFolders = ArrivalFolders(m_options.transferFolder);
    ASSERT_EQ(killedFolders.size(), 1u);

    const std::string liveHold = m_world.tree().path("live.hold");
    Job live = ChildJob("{Internal,MEAS}", 0x12, "live");
    live["hold"] = liveHold;
    const pid_t liveChild = StartChild(live, pidNamespace);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(liveHold + ".sent"); }));
    std::set<std::string> liveFolders = ArrivalFolders(m_options.transferFolder);
    for (const std::string &name : killedFolders)
        liveFolders.erase(name);
    ASSERT_EQ(liveFolders.size(), 1u);

    ASSERT_EQ(::kill(killedChild, SIGKILL), 0);
    EXPECT_EQ(WaitChild(killedChild), -1);
    // The namespace's processes end with it; its arrival folder is then held by nobody.
    const std::string killedFolder = m_options.transferFolder + "/" + *killedFolders.begin();
    ASSERT_TRUE(WaitFor([&] {
        const int fd = ::open(killedFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    }));

    RemoveRememberedDownloads(m_options.transferFolder);
    EXPECT_FALSE(fs::exists(killedFolder)) << "the killed download's arrival folder goes";
    EXPECT_TRUE(fs::is_directory(m_options.transferFolder + "/" + *liveFolders.begin()))
        << "a running download's arrival folder stays";

    Touch(liveHold);
    EXPECT_EQ(WaitChild(liveChild), 0);
    const std::vector<std::string> result = ChildResult(live);
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result[0], "ok") << ::testing::PrintToString(result);
    EXPECT_EQ(TempTree::read(Transfer("VEX412/Internal/MEAS/m.vbf")), "m");
    EXPECT_TRUE(ArrivalFolders(m_options.transferFolder).empty());
    ExpectCanary();
}

/// The transfer folder lies on a read-only mount: the message names the hidden record folder and
/// says what to do, whether the record folder is still to be made or stands there already.
TEST_F(DownloadProcesses, ARecordFolderOnAReadOnlyMountIsNamedWithWhatToDo)
{
    // A process of its own with the transfer folder mounted read-only for it alone.
    std::vector<std::string> readOnly = {
        "unshare", "--mount", "sh", "-c",
        "mount --bind \"$VEXHAUL_TEST_RO\" \"$VEXHAUL_TEST_RO\" && "
        "mount -o remount,bind,ro \"$VEXHAUL_TEST_RO\" \"$VEXHAUL_TEST_RO\" && "
        "exec \"$0\" \"$@\""};
    if (::geteuid() != 0)
        readOnly.insert(readOnly.begin() + 1, {"--user", "--map-root-user"});
    vexhaul::test::ScopedEnv folder("VEXHAUL_TEST_RO", m_options.transferFolder);
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "the record folder stands" : "no record folder yet");
        fs::remove_all(m_options.transferFolder);
        ASSERT_EQ(::mkdir(m_options.transferFolder.c_str(), 0700), 0);
        if (recorded) {
            ASSERT_TRUE(Run({Item(0x22, "{Internal,MEAS,x.vbf}")}));
            RemoveRememberedDownloads(m_options.transferFolder);
            ASSERT_TRUE(Run({Item(0x22, "{Internal,MEAS,x.vbf}")})); // the records stand
            ForgetRememberedDownloads();
        }
        const Job job = ChildJob("{Internal,MEAS,x.vbf}", 0x22, "readonly");
        fs::remove(job.at("result"));
        const int code = WaitChild(StartChild(job, readOnly));
        if (code != 0 && !fs::exists(job.at("result")))
            GTEST_SKIP() << "no read-only mount can be made here (it needs root, or user namespaces)";
        const std::vector<std::string> result = ChildResult(job);
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(result[0], "failed");
        std::string told;
        for (const std::string &line : result)
            told += line + "\n";
        EXPECT_NE(told.find(m_options.transferFolder + "/.vexhaul-places"), std::string::npos) << told;
        EXPECT_NE(told.find("Read-only file system"), std::string::npos) << told;
        EXPECT_NE(told.find("Choose a transfer folder that can be written to"), std::string::npos) << told;
        EXPECT_EQ(told.find("Remove it or move it away"), std::string::npos) << told;
    }
    ExpectCanary();
}

/// A folder that stands without a record (an earlier version's, or made by hand) is never taken
/// for the place whose local name it has.
TEST_F(DownloadProcesses, AFolderWithoutARecordIsNeverTakenForAPlace)
{
    m_world.tree().write("world/meter/Internal/A?1/m.vbf", "A?1 m");
    m_world.tree().write("world/meter/Internal/B/b.vbf", "b");
    for (const bool outerRecorded : {false, true}) {
        SCOPED_TRACE(outerRecorded ? "only the last level unrecorded" : "no level recorded");
        fs::remove_all(m_options.transferFolder);
        // A download of another place records the outer levels.
        if (outerRecorded) {
            ASSERT_TRUE(Run({Item(0x12, "{Internal,B}")}));
        }
        m_world.tree().write("transfer/VEX412/Internal/A_1/n.vbf", "left behind");
        const DownloadResult result = Run({Item(0x12, "{Internal,A?1}")});
        ASSERT_TRUE(result);
        ASSERT_EQ(result.arrived.size(), 1u);
        const std::string mine = UnescapeListText(result.arrived.front().m_Path);
        EXPECT_NE(mine, Transfer("VEX412/Internal/A_1"));
        EXPECT_EQ(ReadTree(mine), (std::map<std::string, std::string>{{"m.vbf", "A?1 m"}}));
        EXPECT_EQ(TempTree::read(Transfer("VEX412/Internal/A_1/n.vbf")), "left behind");
        ExpectCanary();
    }
}

/// The late answer of a request given up in this process comes after another process downloaded
/// the same file: the other download stays as it was, also through this process's exit
/// clean-up.
TEST_F(DownloadProcesses, ALateAnswerNeverReplacesAnotherProcesssLaterDownload)
{
    const std::string target = Transfer("VEX412/Internal/F0/x.vbf");
    for (const bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite ? "replacing" : "keeping existing files");
        vexsrv::ClearFaults();
        m_instrument.reset();
        fs::remove_all(m_options.transferFolder);
        m_options.overwrite = overwrite;
        m_world.tree().write("world/meter/Internal/F0/x.vbf", "first");
        m_instrument = std::make_unique<CVexInstrument>(WorldScope::connection("meter"));
        ASSERT_EQ(m_instrument->Command("getid"), "VEX412");
        {
            // The held request alone waits for the short bound; "getid" before it has the long
            // one.
            ScopedCommandTimeout bound(std::chrono::seconds(1));
            bound.Restore();
            instrumenttest::LowerBoundAtRequest lowering(bound);
            m_options.progress = &lowering;
            vexsrv::FaultPlan plan;
            plan.command = "getfile";
            plan.hold = true;
            vexsrv::SetFaults("meter", plan);
            EXPECT_FALSE(Run({Item(0x22, "{Internal,F0,x.vbf}")}));
            m_options.progress = nullptr;
        }
        ASSERT_EQ(vexsrvtest::SentLines("meter", "getfile ").size(), 1u)
            << "the request was given up, not left unasked";
        // The other process downloads the file meanwhile.
        m_world.tree().write("world/meter/Internal/F0/x.vbf", "theirs");
        const Job other = ChildJob("{Internal,F0,x.vbf}", 0x22, "other");
        ASSERT_EQ(WaitChild(StartChild(other)), 0);
        ASSERT_EQ(ChildResult(other).at(0), "ok");
        ASSERT_EQ(TempTree::read(target), "theirs");

        // Then the instrument answers the request given up here.
        m_world.tree().write("world/meter/Internal/F0/x.vbf", "late");
        const int asked = vexsrvtest::CountSent("meter", "GetMsg");
        vexsrv::ReleaseHeldReplies("meter");
        ASSERT_TRUE(WaitFor([&] { return vexsrvtest::CountSent("meter", "GetMsg") > asked; }))
            << "the instrument answers late";
        EXPECT_TRUE(WaitFor([&] {
            std::error_code error;
            for (const auto &entry : fs::directory_iterator(m_options.transferFolder, error))
                if (entry.path().filename().string().rfind(".vexhaul-arriving-", 0) == 0)
                    return false;
            return true;
        })) << "the late answer's folder goes";
        EXPECT_EQ(TempTree::read(target), "theirs");
        RemoveRememberedDownloads(m_options.transferFolder);
        EXPECT_EQ(TempTree::read(target), "theirs");
        ExpectCanary();
    }
}

/// A record folder that cannot serve is set right where that loses nothing; else the message
/// names it and says what to do, and nothing is downloaded.
TEST_F(DownloadProcesses, ADamagedRecordFolderIsSetRightOrNamed)
{
    m_world.tree().write("world/meter/Internal/MEAS/x.vbf", "x");
    const std::string records = Transfer(".vexhaul-places");
    struct Case {
        const char *label;
        bool setRight;
        std::function<bool()> damage;
    } cases[] = {
        {"a link to another folder", true,
         [&] { return ::symlink(m_world.tree().path("outside").c_str(), records.c_str()) == 0; }},
        {"a dangling link", true, [&] { return ::symlink("nowhere", records.c_str()) == 0; }},
        {"an empty file", true,
         [&] { return m_world.tree().write("transfer/.vexhaul-places", "") == records; }},
        {"a pipe", true, [&] { return ::mkfifo(records.c_str(), 0600) == 0; }},
        {"a folder others can write to", true,
         [&] { return ::mkdir(records.c_str(), 0700) == 0 && ::chmod(records.c_str(), 0777) == 0; }},
        {"a folder without permissions", true,
         [&] { return ::mkdir(records.c_str(), 0700) == 0 && ::chmod(records.c_str(), 0) == 0; }},
        {"a file with content", false,
         [&] { return m_world.tree().write("transfer/.vexhaul-places", "notes") == records; }},
        {"another user's folder", false,
         [&] {
             return ::geteuid() == 0 && ::mkdir(records.c_str(), 0700) == 0 &&
                    ::chown(records.c_str(), 1, 1) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_instrument.reset();
        fs::remove_all(m_options.transferFolder);
        ASSERT_EQ(::mkdir(m_options.transferFolder.c_str(), 0700), 0);
        if (!c.damage()) {
            ASSERT_EQ(std::string(c.label), "another user's folder");
            continue; // needs root
        }
        const size_t shownBefore = m_prompter->texts().size();
        const DownloadResult result = Run({Item(0x22, "{Internal,MEAS,x.vbf}")});
        if (c.setRight) {
            EXPECT_TRUE(result) << ::testing::PrintToString(m_prompter->texts());
            EXPECT_EQ(TempTree::read(Transfer("VEX412/Internal/MEAS/x.vbf")), "x");
            struct stat st {};
            ASSERT_EQ(::lstat(records.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_FALSE(result);
            EXPECT_TRUE(result.arrived.empty());
            ASSERT_EQ(m_prompter->texts().size(), shownBefore + 1);
            const std::string told = m_prompter->texts().back();
            EXPECT_NE(told.find(records), std::string::npos) << told;
            EXPECT_NE(told.find("Remove it or move it away"), std::string::npos) << told;
            EXPECT_FALSE(fs::exists(Transfer("VEX412/Internal/MEAS/x.vbf")));
            if (fs::is_regular_file(records)) {
                EXPECT_EQ(TempTree::read(records), "notes");
            }
        }
        ExpectCanary();
        EXPECT_EQ(TempTree::files(m_world.tree().path("outside")), std::vector<std::string>{"canary.vbf"});
    }
}

} // namespace
