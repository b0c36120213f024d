// Libraries opened on first use: a present one gives its functions, a missing one a reason that
// names it, the same for every later call.

#include "platform/ondemand/ondemand.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using ondemand::SharedLibrary;

TEST(OnDemand, APresentLibraryOpensOnceAndGivesItsFunctions)
{
    SharedLibrary zlib(ZLIB_SONAME);
    // One int per thread: the threads write their own elements at the same time, which the packed
    // bits of std::vector<bool> would not allow without a race.
    std::vector<int> opened(8, 0);
    std::vector<std::thread> threads;
    for (int &result : opened)
        threads.emplace_back([&zlib, &result] {
            std::string error;
            result = zlib.Load(error) && error.empty() ? 1 : 0;
        });
    // Joined before opened is compared, since until then the threads may still write through their
    // references into it.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(opened, std::vector<int>(8, 1));
    using Version = const char *(*)();
    const auto version = reinterpret_cast<Version>(zlib.Function("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()).substr(0, 1), "1");
}

TEST(OnDemand, AMissingLibraryIsReportedByNameEveryTime)
{
    SharedLibrary missing("libvexhaul-no-such-library.so.7");
    EXPECT_EQ(missing.Soname(), "libvexhaul-no-such-library.so.7");
    // The second round shows that a load that failed once fails again, with the name and the
    // reason filled in anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        EXPECT_FALSE(missing.Load(error));
        EXPECT_EQ(error.rfind("libvexhaul-no-such-library.so.7 cannot be opened: ", 0), 0u) << error;
        EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    }
    // EXPECT_DEATH makes the call in a child process and matches what that prints, so the end of
    // the program there does not end the test run.
    EXPECT_DEATH(missing.Function("anything"),
                 "libvexhaul-no-such-library.so.7 cannot be opened.*calling anything");
}

TEST(OnDemand, AFunctionTheLibraryLacksEndsTheProgramWithItsName)
{
    SharedLibrary zlib(ZLIB_SONAME);
    std::string error;
    ASSERT_TRUE(zlib.Load(error)) << error;
    EXPECT_DEATH(zlib.Function("vexhaul_no_such_function"), "has no function vexhaul_no_such_function");
}
