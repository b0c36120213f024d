// Small files written to a folder of this PC by BackgroundWrites: whole, in the order given, each
// with its own outcome; a file that fails leaves nothing behind and the file it was to replace
// as it was.

#include "platform/quaylink/scriptwrites_p.h"
#include "quaylinktest.h"
#include "support/filesizelimit.h"
#include "support/smalldisk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Quaylink;
using vexhaul::test::TempTree;

namespace {

BackgroundWrites::Job jobFor(const std::string &path, const std::string &bytes)
{
    BackgroundWrites::Job job;
    job.dstPath = path;
    job.size = bytes.size();
    job.modified = 1700000000;
    // The bytes live in a packet, as they do when they come with a file's open.
    job.source = Packet(PtReadBlock, PacketSize::Large);
    job.source.WriteBytes(bytes.data(), bytes.size());
    Packet reading = Packet::FromWire(PtReadBlock, 0, job.source.Payload());
    size_t length = 0;
    reading.ReadBytes(job.data, length);
    job.source = reading; // keeps job.data alive
    job.relName = path;
    return job;
}

/// Temporary files a writer left in @p folder.
std::vector<std::string> temporaries(const TempTree &tree, const std::string &folder)
{
    std::vector<std::string> out;
    for (const std::string &name : tree.list(folder))
        if (name.find("quaypart") != std::string::npos)
            out.push_back(name);
    return out;
}

} // namespace

TEST(BackgroundWrites, EveryFileIsWrittenWholeAndTakenBackInTheOrderGiven)
{
    TempTree tree;
    tree.mkdir("pc");
    tree.write("pc/f3.bin", "an earlier copy");
    constexpr int kFiles = 60;
    std::vector<std::string> contents;
    {
        BackgroundWrites writes(2);
        for (int i = 0; i < kFiles; ++i) {
            contents.push_back(vexhaul::test::randomBytes(1 + static_cast<size_t>(i) * 97, static_cast<unsigned>(i)));
            writes.submit(jobFor(tree.path("pc/f" + std::to_string(i) + ".bin"), contents.back()));
        }
        std::vector<std::string> order;
        while (order.size() < kFiles) {
            for (const auto &job : writes.take(1)) {
                EXPECT_EQ(job->openError, ErrOk) << job->dstPath;
                EXPECT_EQ(job->failure, ErrOk) << job->dstPath;
                EXPECT_FALSE(job->linkLost);
                order.push_back(job->dstPath);
            }
        }
        EXPECT_EQ(writes.pending(), 0u);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(order[static_cast<size_t>(i)], tree.path("pc/f" + std::to_string(i) + ".bin"));
    }
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = tree.path("pc/f" + std::to_string(i) + ".bin");
        EXPECT_EQ(TempTree::read(path), contents[static_cast<size_t>(i)]) << path;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1700000000);
    }
    EXPECT_TRUE(temporaries(tree, "pc").empty());
}

// Each file has its own outcome: one that cannot be opened or written fails alone, between
// files that are written, and leaves nothing of itself (an earlier file it was to replace
// stays as it was).
TEST(BackgroundWrites, AFileThatFailsFailsAloneAndLeavesNothing)
{
    TempTree tree;
    tree.mkdir("pc");
    tree.write("pc/big.bin", "the earlier big file");
    const std::string small = "small file";
    const std::string big(64 * 1024, 'b'); // beyond the size limit set below
    std::vector<std::unique_ptr<BackgroundWrites::Job>> done;
    {
        // Every file this process writes is held to 16 KB meanwhile, as a full disk would
        // cut a write short.
        vexhaul::test::ScopedFileSizeLimit limit(16 * 1024);
        if (!limit.isSet())
            GTEST_SKIP() << "no file size limit can be set here";
        BackgroundWrites writes(2);
        writes.submit(jobFor(tree.path("pc/a.bin"), small));
        writes.submit(jobFor(tree.path("pc/missing/b.bin"), small)); // no such folder
        writes.submit(jobFor(tree.path("pc/big.bin"), big));          // cut short
        writes.submit(jobFor(tree.path("pc/c.bin"), small));
        done = writes.take(SIZE_MAX);
    }
    ASSERT_EQ(done.size(), 4u);
    struct Expected {
        int32_t openError;
        bool failed;
    };
    const Expected expected[] = {{ErrOk, false}, {ErrNotFound, false}, {ErrOk, true}, {ErrOk, false}};
    for (size_t i = 0; i < done.size(); ++i) {
        SCOPED_TRACE(done[i]->dstPath);
        EXPECT_EQ(done[i]->openError, expected[i].openError);
        EXPECT_EQ(done[i]->failure != ErrOk, expected[i].failed) << done[i]->failure;
        EXPECT_FALSE(done[i]->linkLost);
    }
    EXPECT_EQ(TempTree::read(tree.path("pc/a.bin")), small);
    EXPECT_EQ(TempTree::read(tree.path("pc/c.bin")), small);
    EXPECT_EQ(TempTree::read(tree.path("pc/big.bin")), "the earlier big file");
    EXPECT_EQ(tree.list("pc"), (std::vector<std::string>{"a.bin", "big.bin", "c.bin"}));
}

TEST(BackgroundWrites, AFileForAFullDiskIsRefusedAndLeavesNothing)
{
    TempTree tree;
    const std::string disk = tree.mkdir("disk");
    const int result = vexhaul::test::OnASmallDisk(disk, "64k", [&] {
        const std::string fits = "fits";
        const std::string tooBig(200 * 1024, 'x');
        BackgroundWrites writes(2);
        writes.submit(jobFor(disk + "/big.bin", tooBig));
        writes.submit(jobFor(disk + "/small.bin", fits));
        const auto done = writes.take(SIZE_MAX);
        if (done.size() != 2)
            return 1;
        if (done[0]->openError == ErrOk && done[0]->failure == ErrOk)
            return 2; // a file that cannot fit reported written
        if (done[1]->openError != ErrOk || done[1]->failure != ErrOk)
            return 3;
        if (tree.list("disk") != std::vector<std::string>{"small.bin"})
            return 4; // something of the big one left
        return TempTree::read(disk + "/small.bin") == fits ? 0 : 5;
    });
    if (result == vexhaul::test::kNoSmallDisk)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(result, 0);
}
