// The clean-up of the transfer cache at exit: only what this process downloaded and still
// finds there as it left it.

#include "instrument/transfercache.h"
#include "support/scopedenv.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace instrument;

namespace fs = std::filesystem;
using vexhaul::test::TempTree;

namespace {

class TransferCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetRememberedDownloads(); }
    void TearDown() override { ForgetRememberedDownloads(); }

    TempTree m_tree;
    vexhaul::test::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_tree.mkdir("data")};
    std::string m_cache = m_tree.mkdir("cache/vxr.tmp");
};

TEST_F(TransferCacheTest, RemovesOnlyRememberedItemsThatStillStandAsDownloaded)
{
    const std::string mine = m_tree.write("cache/vxr.tmp/VEX412/Internal/MEAS/a.vbf", "a");
    const std::string folder = m_tree.mkdir("cache/vxr.tmp/VEX415/Internal/P1");
    m_tree.write("cache/vxr.tmp/VEX415/Internal/P1/b.vbf", "b");
    RememberDownload(mine);
    RememberDownload(folder);
    // Downloaded again by another program meanwhile: another file now stands there.
    const std::string replaced = m_tree.write("cache/vxr.tmp/VEX412/Internal/LOG/c.txt", "c");
    RememberDownload(replaced);
    fs::remove(replaced);
    m_tree.write("cache/vxr.tmp/VEX412/Internal/LOG/c.txt", "another program's");
    // Never downloaded by this program.
    m_tree.write("cache/vxr.tmp/OTHER/d.vbf", "d");

    RemoveRememberedDownloads(m_cache);
    EXPECT_EQ(TempTree::files(m_cache), (std::vector<std::string>{"OTHER/d.vbf", "VEX412/Internal/LOG/c.txt"}));
    // Folders the removal left empty went too.
    EXPECT_FALSE(fs::exists(m_cache + "/VEX415"));
    EXPECT_FALSE(fs::exists(m_cache + "/VEX412/Internal/MEAS"));
    EXPECT_EQ(TempTree::read(m_cache + "/VEX412/Internal/LOG/c.txt"), "another program's");
}

TEST_F(TransferCacheTest, NoLinkIsFollowedAndAnEmptyCacheGoes)
{
    m_tree.write("outside/MEAS/a.vbf", "mine");
    RememberDownload(m_tree.path("outside/MEAS/a.vbf"));
    ASSERT_EQ(::symlink(m_tree.path("outside").c_str(), (m_cache + "/VEX412").c_str()), 0);
    RememberDownload(m_cache + "/VEX412/MEAS/a.vbf");
    RemoveRememberedDownloads(m_cache);
    EXPECT_EQ(TempTree::read(m_tree.path("outside/MEAS/a.vbf")), "mine");
    EXPECT_TRUE(fs::is_symlink(m_cache + "/VEX412"));

    fs::remove(m_cache + "/VEX412");
    RemoveRememberedDownloads(m_cache);
    EXPECT_FALSE(fs::exists(m_cache));
}

} // namespace
