// Named pipes and devices handed to every opener of the program: each refuses them at once, as
// it refuses a file it cannot read, instead of waiting for a writer or reading without end.

#include "browser/templates/connectiontemplate.h"
#include "browser/models/listmodel.h"
#include "browser/models/pclisting.h"
#include "browser/views/vexrpreview.h"
#include "common/fileops.h"
#include "common/regularfile.h"
#include "convert/fileconverter.h"
#include "overview/setup/vexsetup.h"
#include "platform/measreader/measreader.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <future>

using common::OpenRegularFile;
using common::kNotRegularFile;
using convert::FileConverter;
using namespace browser;
using vexhaul::test::TempTree;

namespace {

/// One opener and what it answers for a path it must refuse.
struct Opener {
    const char *name;
    std::function<bool(const std::string &path)> refuses;
};

const Opener kOpeners[] = {
    {"connection template",
     [](const std::string &path) {
         ConnectionTemplate content;
         return ReadConnectionTemplate(path, content) == TemplateStatus::CannotOpen;
     }},
    {"preview", [](const std::string &path) { return CVexRPreview::FileHeadText(path).rfind("Cannot open ", 0) == 0; }},
    {"conversion", [](const std::string &path) { return FileConverter().ConvertFile(path, false).empty(); }},
    {"measurement reader",
     [](const std::string &path) {
         try {
             FileInterface_T reader(path, nullptr, false);
         } catch (int) {
             return true;
         }
         return false;
     }},
    {"overview setup file",
     [](const std::string &path) {
         overview::CVexSetup setup;
         return setup.Load(path, false).status == overview::SetupFileStatus::OpenFailed;
     }},
    {"paste source",
     [](const std::string &path) {
         // A link is copied as a link (nothing read); anything else must be refused.
         TempTree target;
         const std::string copy = target.path("copy.vbf");
         struct stat st {};
         const bool linked = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
         const int error = CopyPath(path, copy, true);
         return linked ? error == 0 && ::lstat(copy.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                       : error != 0 && ::lstat(copy.c_str(), &st) != 0;
     }},
    {"regular-file open", [](const std::string &path) { return OpenRegularFile(path) < 0 && errno == kNotRegularFile; }},
};

/// Runs @p work with a bound; a FIFO reader still blocked is released by a writer that opens
/// and closes the pipe, so a failure shows as a failure rather than a hung test.
bool FinishesInTime(const std::function<bool()> &work, const std::string &fifo, bool &result)
{
    auto future = std::async(std::launch::async, work);
    if (future.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        result = future.get();
        return true;
    }
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    future.wait();
    return false;
}

class NonRegularFiles : public ::testing::TestWithParam<Opener> {
protected:
    void SetUp() override
    {
        auto prompter = std::make_unique<ui::ScriptedPrompter>();
        m_previous = ui::setPrompter(std::move(prompter));
        m_fifo = m_tree.path("pipe.vbf");
        ASSERT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
    }
    void TearDown() override { ui::setPrompter(std::move(m_previous)); }

    TempTree m_tree;
    std::string m_fifo;
    std::unique_ptr<ui::Prompter> m_previous;
};

TEST_P(NonRegularFiles, RefusedWithoutWaiting)
{
    const Opener &opener = GetParam();
    // Devices are reached through links named like measurement files: the file system, not
    // the name, decides.
    const std::string zero = m_tree.path("zero.vbf"), random = m_tree.path("random.vxr");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", random.c_str()), 0);
    for (const std::string &path : {m_fifo, zero, random, std::string("/dev/zero")}) {
        bool refused = false;
        ASSERT_TRUE(FinishesInTime([&] { return opener.refuses(path); }, m_fifo, refused))
            << opener.name << " waited on " << path;
        EXPECT_TRUE(refused) << opener.name << " took " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOpener, NonRegularFiles, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<Opener> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST(NonRegularFilesListing, PipesAndDevicesInAFolderAreListedWithoutBeingRead)
{
    TempTree tree;
    const std::string project = tree.path("Project");
    ASSERT_EQ(::mkdir(project.c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((project + "/VEX-423.VPF").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(tree.path("pipe.vbf").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", tree.path("zero.vbf").c_str()), 0);
    bool listed = false;
    CListModel model;
    PcListing listing;
    ASSERT_TRUE(FinishesInTime(
        [&] {
            listing = ListPcFolder(model, tree.root());
            return listing.ok;
        },
        project + "/VEX-423.VPF", listed));
    EXPECT_TRUE(listed) << listing.error;
    EXPECT_TRUE(FindProjectFile(project).empty()); // a pipe is no project file
    for (int row = 0; row < model.GetCount(); ++row) {
        if (model.Text(row, 0) == "Project") {
            EXPECT_EQ(model.Text(row, 2), "File Folder");
        }
    }
}

} // namespace
