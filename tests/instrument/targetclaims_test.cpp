// The place records of a transfer folder on their own, without a download: which local name
// each instrument place gets, and which places a clean-up keeps because another running process
// uses them. The downloads through them, across processes and with a damaged record folder, are
// tested in downloadprocesses_test.cpp and downloadrace_test.cpp.

#include "instrument/targetclaims.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace instrument;

namespace fs = std::filesystem;
using vexhaul::test::TempTree;

namespace {

/// The levels of a download from folder @p name ("A:1") of the internal memory of a Vex412:
/// the plain local name of each level and the place it stands for.
std::vector<TargetLevel> Levels(const std::string &name)
{
    std::string local = name;
    for (char &c : local)
        if (c == ':' || c == '?' || c == '*')
            c = '_';
    return {{"VEX412", "VEX412"}, {"Internal", "VEX412\nInternal"}, {local, "VEX412\nInternal," + name}};
}

/// The local folder (relative to @p folder) ClaimTarget gives @p levels; "failed: WHY" when it
/// gives none.
std::string Claim(const std::string &folder, const std::vector<TargetLevel> &levels)
{
    std::string problem;
    const std::string target = ClaimTarget(folder, levels, problem);
    if (target.empty())
        return "failed: " + problem;
    return target.rfind(folder + "/", 0) == 0 ? target.substr(folder.size() + 1) : target;
}

TEST(TargetClaims, PlacesThatComeToOneLocalNameAreNumberedApart)
{
    struct Step {
        const char *place; ///< instrument folder below "Internal"; "mkdir X": a folder made by hand
        const char *local; ///< the local folder it gets, below the transfer folder
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"one place keeps its name", {{"A:1", "VEX412/Internal/A_1"}, {"A:1", "VEX412/Internal/A_1"}}},
        {"later places get the next numbers",
         {{"A:1", "VEX412/Internal/A_1"},
          {"A?1", "VEX412/Internal/A_1_2"},
          {"A*1", "VEX412/Internal/A_1_3"},
          {"A?1", "VEX412/Internal/A_1_2"},
          {"A:1", "VEX412/Internal/A_1"}}},
        {"a folder without a record is never taken for a place",
         {{"B", "VEX412/Internal/B"},
          {"mkdir VEX412/Internal/A_1", ""},
          {"A:1", "VEX412/Internal/A_1_2"},
          {"A?1", "VEX412/Internal/A_1_3"}}},
        {"an outer level without a record numbers the whole target",
         {{"mkdir VEX412", ""}, {"A:1", "VEX412_2/Internal/A_1"}, {"B", "VEX412_2/Internal/B"}}},
        {"a recorded folder that stands is its place's own",
         {{"A:1", "VEX412/Internal/A_1"}, {"mkdir VEX412/Internal/A_1", ""}, {"A:1", "VEX412/Internal/A_1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        const std::string folder = tree.mkdir("transfer");
        for (const Step &step : c.steps) {
            const std::string place = step.place;
            if (place.rfind("mkdir ", 0) == 0) {
                tree.mkdir("transfer/" + place.substr(6));
                continue;
            }
            SCOPED_TRACE(place);
            EXPECT_EQ(Claim(folder, Levels(place)), step.local);
        }
    }
}

/// Another process that claimed a place and runs on, until the object goes.
class ClaimingProcess {
public:
    ClaimingProcess(const std::string &folder, const std::vector<TargetLevel> &levels)
    {
        int claimed[2] = {-1, -1};
        if (::pipe(claimed) != 0 || ::pipe(m_release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only the test's end of the release pipe may hold it open.
            ::close(m_release[1]);
            ::close(claimed[0]);
            std::string problem;
            const char done = ClaimTarget(folder, levels, problem).empty() ? 'n' : 'y';
            char ignored = 0;
            if (::write(claimed[1], &done, 1) == 1)
                static_cast<void>(::read(m_release[0], &ignored, 1));
            ::_exit(0);
        }
        ::close(claimed[1]);
        ::close(m_release[0]);
        char done = 0;
        m_claimed = m_pid > 0 && ::read(claimed[0], &done, 1) == 1 && done == 'y';
        ::close(claimed[0]);
    }
    ~ClaimingProcess() { End(); }
    ClaimingProcess(const ClaimingProcess &) = delete;
    ClaimingProcess &operator=(const ClaimingProcess &) = delete;

    bool claimed() const { return m_claimed; }
    /// Lets the process end and waits for it.
    void End()
    {
        if (m_pid <= 0)
            return;
        ::close(m_release[1]);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_claimed = false;
};

TEST(TargetClaims, ACleanUpKeepsWhatAnotherRunningProcessUses)
{
    TempTree tree;
    const std::string folder = tree.mkdir("transfer");
    // This process's own place and the other process's, side by side.
    ASSERT_EQ(Claim(folder, Levels("B")), "VEX412/Internal/B");
    ClaimingProcess other(folder, Levels("A:1"));
    ASSERT_TRUE(other.claimed());
    tree.write("transfer/VEX412/Internal/A_1/m.vbf", "theirs");
    tree.write("transfer/VEX412/Internal/B/n.vbf", "mine");
    tree.write("transfer/VEX412/Internal/loose.vbf", "loose");
    struct Case {
        const char *path; ///< below the transfer folder
        bool used;
    } cases[] = {
        {"VEX412/Internal/A_1", true},       // the place itself
        {"VEX412/Internal/A_1/m.vbf", true}, // a file of the place
        {"VEX412/Internal", true},           // what holds the place
        {"VEX412", true},                    //
        {"VEX412/Internal/B", false},        // this process's own place
        {"VEX412/Internal/B/n.vbf", false},  //
        {"VEX412/Internal/loose.vbf", true}, // a file in a folder they use
        {"VEX412/Internal/A_1_2", false},    // a name that only begins like theirs
    };
    {
        PlaceRecords records(folder);
        for (const Case &c : cases)
            EXPECT_EQ(records.UsedElsewhere(folder + "/" + c.path), c.used) << c.path;
        EXPECT_FALSE(records.UsedElsewhere(tree.path("elsewhere/VEX412"))) << "outside the transfer folder";
        records.ReleaseOwnClaims();
    }
    // Its folders stand and it still uses them: a later place with their local name is numbered.
    EXPECT_EQ(Claim(folder, Levels("A?1")), "VEX412/Internal/A_1_2");

    // Once it has ended nothing counts as used elsewhere.
    other.End();
    PlaceRecords records(folder);
    for (const Case &c : cases)
        EXPECT_FALSE(records.UsedElsewhere(folder + "/" + c.path)) << c.path;
}

TEST(TargetClaims, ReleasingKeepsTheRecordsOfFoldersThatStand)
{
    TempTree tree;
    const std::string folder = tree.mkdir("transfer");
    const std::string records = folder + "/.vexhaul-places";
    {
        // Without a claim there is no record folder, and a clean-up makes none.
        PlaceRecords none(folder);
        EXPECT_FALSE(none.UsedElsewhere(folder + "/VEX412"));
        none.ReleaseOwnClaims();
        EXPECT_FALSE(fs::exists(records));
    }
    ASSERT_EQ(Claim(folder, Levels("A:1")), "VEX412/Internal/A_1");
    tree.write("transfer/VEX412/Internal/A_1/m.vbf", "m");
    PlaceRecords(folder).ReleaseOwnClaims();
    // The folder stands: its record stays, so it is still not another place's.
    EXPECT_EQ(Claim(folder, Levels("A?1")), "VEX412/Internal/A_1_2");

    // Gone folders take their records along, and the last record the record folder.
    fs::remove_all(folder + "/VEX412");
    PlaceRecords(folder).ReleaseOwnClaims();
    EXPECT_FALSE(fs::exists(records)) << ::testing::PrintToString(tree.list("transfer/.vexhaul-places"));
    EXPECT_EQ(Claim(folder, Levels("A?1")), "VEX412/Internal/A_1");
}

} // namespace
