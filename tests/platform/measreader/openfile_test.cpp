// Opening a file once: the reader built on a descriptor its caller opened, and the path
// constructor, which opens every kind of file once.

#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measreader.h"
#include "support/opencounter.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

using vexhaul::test::OpenCounter;
using vexhaul::test::TempTree;

namespace {

/// Closes a descriptor when the test leaves its scope.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string RawHeader(unsigned mode, unsigned dataKind, unsigned familyTag, std::size_t size)
{
    std::string bytes(size, '\0');
    bytes[0] = char(size / 128);
    bytes[2] = char(mode);
    bytes[3] = char(dataKind);
    bytes[6] = char(familyTag);
    return bytes;
}

struct KindCase {
    const char *name;
    /// Writes the file "m.vbf" of the tree.
    std::function<void(const TempTree &)> write;
    int type;
    int mode;
};

void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpenOnce : public testing::TestWithParam<KindCase> {
protected:
    TempTree tree;
};

// Built on an open descriptor, the reader says what the path constructor says of the file, opens
// nothing itself and leaves the descriptor open and usable to its owner.
TEST_P(OpenOnce, ReaderOnADescriptorOpensNothingAndLeavesItToItsOwner)
{
    const KindCase &c = GetParam();
    const std::string path = tree.path("m.vbf");
    c.write(tree);
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(file.fd, 0);
    OpenCounter counter(path);
    ASSERT_TRUE(counter.IsWatching());
    {
        FileInterface_T reader(file.fd, nullptr, false);
        int type = 0, mode = 0;
        reader.GetInstrumentType(type);
        reader.GetMeasMode(mode);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(mode, c.mode);
    }
    EXPECT_EQ(counter.Opens(), 0);
    char first = 0;
    EXPECT_EQ(::pread(file.fd, &first, 1, 0), 1) << "the reader closed its owner's descriptor";
}

// The path constructor opens the file once, a raw file too: it is typed through that open.
TEST_P(OpenOnce, PathConstructorOpensTheFileOnce)
{
    const KindCase &c = GetParam();
    const std::string path = tree.path("m.vbf");
    c.write(tree);
    OpenCounter counter(path);
    ASSERT_TRUE(counter.IsWatching());
    FileInterface_T reader(path, nullptr, false);
    int type = 0;
    reader.GetInstrumentType(type);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(counter.Opens(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OpenOnce,
    testing::Values(KindCase{"OurFormat",
                             [](const TempTree &tree) {
                                 measreader::MeasFile file;
                                 file.info.instrumentType = 12;
                                 file.info.mode = 1;
                                 file.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {71.5f});
                                 file.write(tree.path("m.vbf"));
                             },
                             12, 1},
                    KindCase{"RawVex407",
                             [](const TempTree &tree) { tree.write("m.vbf", RawHeader(6, 3, 151, 256)); }, 1,
                             6},
                    KindCase{"RawVex412",
                             [](const TempTree &tree) { tree.write("m.vbf", RawHeader(3, 1, 156, 256)); }, 2,
                             3}),
    [](const testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

// What is no open regular file is refused as a path naming it is refused.
TEST(OpenOnceRefusals, DescriptorsOfNoRegularFileThrowOpenFailed)
{
    TempTree tree;
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    Fd readEnd{pipeEnds[0]}, writeEnd{pipeEnds[1]};
    Fd folder{::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(folder.fd, 0);
    struct Case {
        const char *name;
        int fd;
    } cases[] = {{"none", -1}, {"pipe", readEnd.fd}, {"folder", folder.fd}};
    for (const Case &c : cases) {
        try {
            FileInterface_T reader(c.fd, nullptr, false);
            ADD_FAILURE() << c.name << " opened";
        } catch (int code) {
            EXPECT_EQ(code, kMeasOpenFailed) << c.name;
        }
    }
}

// The file a path stands for: a project folder's project file in any case, else the path.
TEST(OpenOnceRefusals, MeasurementFileOfAFolderIsItsProjectFile)
{
    TempTree tree;
    const std::string project = tree.write("prj/Vex-423.vpf", "x");
    tree.mkdir("empty");
    EXPECT_EQ(MeasurementFileOf(tree.path("prj")), project);
    EXPECT_EQ(MeasurementFileOf(tree.path("m.vbf")), tree.path("m.vbf"));
    try {
        MeasurementFileOf(tree.path("empty"));
        ADD_FAILURE() << "a folder without a project file named one";
    } catch (int code) {
        EXPECT_EQ(code, kMeasOpenFailed);
    }
}

} // namespace
