/*
 * Checks the log file class and the process-wide log by reading back what was written. The file
 * test points XDG_STATE_HOME at a temporary tree, so that the path and the exact size of the text
 * can be compared. The process log tests each hold a scoped log while they write, and read the
 * lines back through it. The environment variable belongs to the whole process, so the first test
 * puts it back at its end.
 */
#include "platform/log/log.h"
#include "support/scopedprocesslog.h"
#include "support/temptree.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using vexhaul::test::TempTree;

TEST(LogFile, OpensUnderTheStateFolderAndAppendsLines)
{
    TempTree tree;
    const char *old = std::getenv("XDG_STATE_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned; later,
    // old only tells a set variable from an unset one.
    const std::string saved = old ? old : "";
    setenv("XDG_STATE_HOME", tree.path("state").c_str(), 1);

    vexlog::LogFile log;
    EXPECT_FALSE(log.WriteLine("before open"));
    ASSERT_TRUE(log.Open("VexHaul"));
    EXPECT_EQ(log.Path(), tree.path("state/VexHaul/VexHaul.log"));
    EXPECT_TRUE(log.WriteLine("Regserver start"));
    vexlog::LogFile second;
    ASSERT_TRUE(second.Open("VexHaul"));
    EXPECT_TRUE(second.WriteLine("again"));
    // The expected size is 62: two stamps of 20, texts of 15 and 5, and two newlines. The line
    // refused before Open therefore left nothing, and the second LogFile did not truncate the
    // file.
    const std::string text = TempTree::read(log.Path());
    // "yyyy-mm-dd hh:mm:ss text\n", appended.
    ASSERT_EQ(text.size(), 20 + 15 + 1 + 20 + 5 + 1);
    EXPECT_EQ(text.substr(20, 16), "Regserver start\n");
    EXPECT_EQ(text.substr(text.size() - 6), "again\n");

    // The product name never steers the path.
    for (const char *bad : {"../evil", "a/b", "", ".hidden"})
        EXPECT_FALSE(vexlog::LogFile().Open(bad)) << bad;

    if (old)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

namespace {

using ProcessLogFixture = vexhaul::test::ScopedProcessLog;

// Neither a std::exception nor an int, so it reaches the wording for unknown types.
struct OddThrowable {};

} // namespace

TEST(ProcessLog, StaysOpenUntilClosedAndWritesPrefixedLines)
{
    std::vector<std::string> expected;
    {
        ProcessLogFixture log;
        EXPECT_EQ(vexlog::ProcessLogPath(), log.path());
        EXPECT_TRUE(vexlog::Write("convert", "\"/data/m.vbf\" to text sheets: nothing written"));
        EXPECT_TRUE(vexlog::WriteLine("Regserver start"));
        expected = {"convert: \"/data/m.vbf\" to text sheets: nothing written", "Regserver start"};
        EXPECT_EQ(log.lines(), expected);
    }
    // Closed: lines go nowhere, and nothing fails.
    EXPECT_EQ(vexlog::ProcessLogPath(), "");
    EXPECT_FALSE(vexlog::Write("convert", "after the end"));
}

TEST(ProcessLog, CaughtExceptionsAreNamed)
{
    ProcessLogFixture log;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { throw std::runtime_error("disk full"); }, "convert: saving \"m.xlsx\": caught disk full"},
        {[] { throw 7; }, "convert: saving \"m.xlsx\": caught error code 7"},
        {[] { throw OddThrowable{}; }, "convert: saving \"m.xlsx\": caught an exception of unknown type"},
    };
    std::vector<std::string> expected;
    for (const auto &[thrower, line] : cases) {
        try {
            thrower();
        } catch (...) {
            // The exception is not passed along, so the call must stand inside the handler, while
            // there still is a current exception to name.
            vexlog::WriteCaught("convert", "saving \"m.xlsx\"");
        }
        expected.push_back(line);
    }
    EXPECT_EQ(log.lines(), expected);
}

TEST(ProcessLog, WorkersWriteWholeLines)
{
    ProcessLogFixture log;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([w] {
            for (int i = 0; i < 50; ++i)
                vexlog::Write("instrument", "worker " + std::to_string(w) + " line " + std::to_string(i));
        });
    for (std::thread &worker : workers)
        worker.join();
    // Read only after all joins: 4 workers times 50 lines make 200. The order between workers is
    // left open, since the scheduler decides it.
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 200u);
    for (const std::string &line : lines)
        EXPECT_EQ(line.rfind("instrument: worker ", 0), 0u) << line;
}
