#include "platform/profile/profile.h"
#include "support/temptree.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using profile::Profile;
using vexhaul::test::TempTree;

namespace {

/// The file's inode: a rewrite replaces the file, so a new inode means it was written.
ino_t inodeOf(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void storeAll(Profile &p, const std::string &home)
{
    p.setString("Settings", "HomeFolder", home);
    p.setString("Settings", "Decimals", "default");
    p.setString("Settings", "Empty", "");
    p.setInt("Settings", "Separate", 1);
    p.setInt("Settings", "Delim", -20);
    p.remove("Settings", "Gone");
    p.sync();
}

} // namespace

TEST(Profile, WritesTheFileOnlyWhenAValueChanges)
{
    TempTree tree;
    const std::string path = tree.path("Vexmoor/VexHaul.ini");
    {
        Profile first(path);
        storeAll(first, "/data/a, b");
    }
    const ino_t written = inodeOf(path);
    ASSERT_NE(written, 0u);
    const std::string bytes = TempTree::read(path);

    // The same values again, read from the file by a new profile and set again in the run that
    // wrote them: nothing is written.
    Profile again(path);
    storeAll(again, "/data/a, b");
    storeAll(again, "/data/a, b");
    EXPECT_EQ(inodeOf(path), written);
    EXPECT_EQ(TempTree::read(path), bytes);

    // Each kind of change is written, and read back as set.
    struct Change {
        const char *what;
        void (*apply)(Profile &);
        void (*check)(const Profile &);
    };
    const Change changes[] = {
        {"a text", [](Profile &p) { p.setString("Settings", "Decimals", "2"); },
         [](const Profile &p) { EXPECT_EQ(p.getString("Settings", "Decimals", ""), "2"); }},
        {"a number", [](Profile &p) { p.setInt("Settings", "Separate", 0); },
         [](const Profile &p) { EXPECT_EQ(p.getInt("Settings", "Separate", 7), 0); }},
        {"a text that reads as the number", [](Profile &p) { p.setString("Settings", "Separate", "00"); },
         [](const Profile &p) { EXPECT_EQ(p.getString("Settings", "Separate", ""), "00"); }},
        {"a new value", [](Profile &p) { p.setInt("Settings", "New", 0); },
         [](const Profile &p) { EXPECT_TRUE(p.contains("Settings", "New")); }},
        {"a removed value", [](Profile &p) { p.remove("Settings", "HomeFolder"); },
         [](const Profile &p) { EXPECT_FALSE(p.contains("Settings", "HomeFolder")); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        const ino_t before = inodeOf(path);
        change.apply(again);
        again.sync();
        EXPECT_NE(inodeOf(path), before);
        change.check(Profile(path));
    }
}
