// Connection templates: the archive text form, the compound-file container and the reading
// rules for accepted, unsupported, damaged and foreign files.
#include "browser/templates/compoundfile.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/templates/reporttemplates.h"
#include "browser/templates/templatefilechooser.h"
#include "common/appservices.h"
#include "browser/templates/vxrarchive.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using common::AppServices;
using common::SetApp;
using namespace browser;

// Records the largest single allocation made through operator new while enabled, so a test can
// show that a damaged length is never allocated.
namespace {
// Tests switch this on just around the call they measure, so the strings and checks of the test
// itself are not counted. Both values are atomic because operator new can be entered from several
// threads.
std::atomic<bool> g_trackAllocations{false};
std::atomic<size_t> g_largestAllocation{0};
} // namespace

// Replaces the global operator new for the whole test program, so allocations by std::string and
// std::vector inside the tested code pass through here. The tracking must not allocate, or it
// would call itself.
void *operator new(size_t size)
{
    if (g_trackAllocations.load(std::memory_order_relaxed) && size > g_largestAllocation.load())
        g_largestAllocation.store(size);
    // malloc may return null for a size of 0, which would look like a failure; asking for one byte
    // keeps null to mean out of memory.
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The nothrow forms (std::stable_sort's buffer, for one) must come from the same heap as the
// replaced delete, since this program's other tests share these replacements.
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    // Going through the throwing form keeps these allocations counted too. The exception has to
    // stop here, because leaving a noexcept function with one ends the program.
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Memory from the replaced operator new comes from malloc, so the matching forms of delete have to
// end in free.
void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

namespace {

using vexhaul::test::TempTree;

// Joins the texts with no count or separator, since each carries its own length prefix. The tests
// use the result both as input and as expected bytes.
std::string archive(const std::vector<std::string> &texts)
{
    std::string stream;
    for (const std::string &text : texts)
        WriteArchiveText(stream, text);
    return stream;
}

/// A template whose Contents stream is exactly @p stream.
std::string writeStream(const TempTree &tree, const std::string &name, const std::string &stream)
{
    std::string path = tree.path(name);
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed write is reported
    // here and the path is returned all the same.
    EXPECT_EQ(WriteContentsStream(path, stream), CompoundResult::Ok);
    return path;
}

/// Runs a command and returns its standard output.
std::string run(const std::string &command)
{
    // Stays empty both when the command cannot be started and when it prints nothing. Appending by
    // count keeps zero bytes, which binary output can contain.
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

} // namespace

TEST(VxrArchive, LengthPrefixFormsRoundTrip)
{
    struct Case {
        size_t length;
        std::string prefix;
    };
    // The lengths sit on both sides of each change of form: one byte up to 254, then 0xFF and a
    // little-endian word up to 0xFFFD, then three 0xFF bytes and a dword. 70000 is 0x00011170,
    // hence 70 11 01 00. 0xFFFE already needs the dword, since as a word it would read FF FE FF,
    // the wide-text marker. Prefixes holding a zero byte state their size, or the literal would
    // end at it.
    const std::vector<Case> cases = {
        {0, std::string("\x00", 1)},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {0xFFFD, "\xFF\xFD\xFF"},
        {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        std::string stream;
        WriteArchiveText(stream, text);
        EXPECT_EQ(stream.substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(stream.size(), c.prefix.size() + c.length);
        ArchiveTextReader reader(stream);
        std::string read;
        EXPECT_EQ(reader.Next(read), ArchiveRead::Text);
        EXPECT_EQ(read, text);
        // Finding the end on the second read shows that the first consumed exactly the prefix and
        // the text.
        EXPECT_EQ(reader.Next(read), ArchiveRead::End);
    }
}

TEST(VxrArchive, DamagedPrefixesStopWithoutAllocating)
{
    // The streams promise more than they hold, such as a word of 0x1000 = 4096 with 3 bytes after
    // it, or break off inside the length itself. Literals are split before "abc" because a hex
    // escape takes in all the hex digits that follow it.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"byte length past the end", std::string("\x05" "abc", 4)},
        {"word length cut", std::string("\xFF\x01", 2)},
        {"word length past the end", std::string("\xFF\x00\x10" "abc", 6)},
        {"wide-text marker", std::string("\xFF\xFE\xFF\x01" "a", 5)},
        {"dword length cut", std::string("\xFF\xFF\xFF\x01\x00", 5)},
        {"dword length of 4 GB", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF" "abc", 10)},
    };
    for (const auto &[name, stream] : cases) {
        SCOPED_TRACE(name);
        ArchiveTextReader reader(stream);
        std::string text = "kept";
        g_largestAllocation = 0;
        g_trackAllocations = true;
        ArchiveRead result = reader.Next(text);
        // Tracking ends before the checks, whose own allocations could otherwise raise the
        // maximum.
        g_trackAllocations = false;
        EXPECT_EQ(result, ArchiveRead::Damaged);
        EXPECT_EQ(text, "kept");
        EXPECT_LE(g_largestAllocation.load(), stream.size());
    }
}

TEST(ConnectionTemplateFile, WrittenTemplateReadsBackAndIsAValidCompoundFile)
{
    TempTree tree;
    const std::string path = tree.path("site.vxr");
    // One text of ordinary length, one of 300 characters that needs the word prefix, and an empty
    // one, which has to come back as a connection and not be taken for the end.
    const std::vector<std::string> connections = {"vex575,usb,{1234}", std::string(300, 'x'), ""};
    ASSERT_TRUE(WriteConnectionTemplate(path, connections));

    ConnectionTemplate read;
    EXPECT_EQ(ReadConnectionTemplate(path, read), TemplateStatus::Ok);
    EXPECT_EQ(read.header, "VexHaul 5.0");
    EXPECT_EQ(read.connections, connections);

    // A second, independent reader sees one stream "Contents" holding the archive bytes.
    if (run("command -v gsf").empty())
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    EXPECT_NE(run("gsf list '" + path + "'").find("Contents"), std::string::npos);
    EXPECT_EQ(run("gsf cat '" + path + "' Contents"), archive({"VexHaul 5.0", connections[0], connections[1], ""}));
}

TEST(ConnectionTemplateFile, EveryAcceptedHeaderLoadsAndOthersAreUnsupported)
{
    TempTree tree;
    struct Case {
        std::string header;
        TemplateStatus status;
    };
    // The header must match exactly: a newer number, other case, a trailing space or no characters
    // at all make the file unsupported.
    const std::vector<Case> cases = {
        {"VexHaul 3.1", TemplateStatus::Ok},          {"VexHaul 3.2", TemplateStatus::Ok},
        {"VexHaul 4.6", TemplateStatus::Ok},          {"VexHaul 4.7", TemplateStatus::Ok},
        {"VexHaul 5.0", TemplateStatus::Ok},          {"VexHaul 5.1", TemplateStatus::Unsupported},
        {"vexhaul 5.0", TemplateStatus::Unsupported}, {"VexHaul 5.0 ", TemplateStatus::Unsupported},
        {"", TemplateStatus::Unsupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        std::string path = writeStream(tree, "h.vxr", archive({c.header, "vex575,usb,1", "vex952,tcp,2"}));
        ConnectionTemplate read;
        EXPECT_EQ(ReadConnectionTemplate(path, read), c.status);
        // The header is filled in even when the file is refused, because the message quotes it.
        // The connections stay empty then, although the stream holds two good ones.
        EXPECT_EQ(read.header, c.header);
        if (c.status == TemplateStatus::Ok)
            EXPECT_EQ(read.connections, (std::vector<std::string>{"vex575,usb,1", "vex952,tcp,2"}));
        else
            EXPECT_TRUE(read.connections.empty());
    }
    EXPECT_EQ(TemplateMessage(TemplateStatus::Unsupported, "/x.vxr", "VexHaul 5.1"),
              "The format of this file is not supported.\r\nThis file was generated with: VexHaul 5.1");
    // Header bytes above 0x7F are single-byte characters: they show as their Latin-1 letters,
    // never as replacement characters.
    const std::string message =
        TemplateMessage(TemplateStatus::Unsupported, "/x.vxr", std::string("VexHaul 5.1 \xe9t\xe9 \xff", 17));
    EXPECT_EQ(message, "The format of this file is not supported.\r\nThis file was generated with: "
                       "VexHaul 5.1 \u00e9t\u00e9 \u00ff");
}

TEST(ConnectionTemplateFile, StreamCutAnywhereKeepsTheTextsBeforeTheCut)
{
    TempTree tree;
    const std::vector<std::string> texts = {"VexHaul 4.7", "vex575,usb,1", std::string(400, 'c'), "vex952"};
    const std::string whole = archive(texts);
    // Offsets where a whole text ends: a cut there is a clean end.
    std::vector<size_t> ends;
    // Running end offset, counting a one-byte prefix for texts below 255 characters and a
    // three-byte one for the text of 400. The ends come to 12, 25, 428 and 435.
    size_t at = 0;
    for (const std::string &text : texts)
        ends.push_back(at += (text.size() < 255 ? 1 : 3) + text.size());

    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string path = writeStream(tree, "cut.vxr", whole.substr(0, cut));
        ConnectionTemplate read;
        TemplateStatus status = ReadConnectionTemplate(path, read);
        size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut)
            ++complete;
        // Cuts 0 to 11 leave no whole header, so there is nothing to keep. Skipping them also
        // keeps the index complete - 1 below from going under zero.
        if (complete == 0) {
            EXPECT_EQ(status, TemplateStatus::HeaderDamaged);
            continue;
        }
        // A cut at 25 falls between two texts and reads as a shorter but good file; a cut at 26
        // leaves a text that has only begun, which is Damaged.
        const bool clean = cut == ends[complete - 1];
        EXPECT_EQ(status, clean ? TemplateStatus::Ok : TemplateStatus::Damaged);
        // The count in complete includes the header, so the expected connections start at the
        // second text: at cut 300 complete is 2 and just "vex575,usb,1" is expected.
        EXPECT_EQ(read.connections, std::vector<std::string>(texts.begin() + 1, texts.begin() + complete));
    }
}

TEST(ConnectionTemplateFile, ForeignAndBrokenFilesGiveTheirMessage)
{
    TempTree tree;
    const std::string good = tree.path("good.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(good, {"vex575,usb,1"}));
    struct Case {
        const char *name;
        std::string path;
        TemplateStatus status;
        const char *message;
    };
    // The text file begins with an accepted header yet is refused, since the header counts only
    // inside the container. The 512-byte file has a genuine compound header but none of the
    // sectors it refers to.
    const std::vector<Case> cases = {
        {"missing file", tree.path("none.vxr"), TemplateStatus::CannotOpen, "cannot be opened"},
        {"empty file", tree.write("empty.vxr", ""), TemplateStatus::NotCompoundFile, "not a compound file"},
        {"text file", tree.write("text.vxr", "VexHaul 5.0\r\nvex575\r\n"), TemplateStatus::NotCompoundFile,
         "not a compound file"},
        {"compound header only", tree.write("head.vxr", TempTree::read(good).substr(0, 512)),
         TemplateStatus::NotCompoundFile, "not a compound file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionTemplate read;
        EXPECT_EQ(ReadConnectionTemplate(c.path, read), c.status);
        EXPECT_NE(TemplateMessage(c.status, c.path, "").find(c.message), std::string::npos);
        EXPECT_NE(TemplateMessage(c.status, c.path, "").find(c.path), std::string::npos);
    }
}

TEST(ConnectionTemplateFile, FileCutAtEveryFewBytesNeverCrashesOrInventsTexts)
{
    TempTree tree;
    const std::vector<std::string> connections = {"vex575,usb,1", "vex952,tcp,2", "vex421,com,3"};
    const std::string good = tree.path("good.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(good, connections));
    const std::string bytes = TempTree::read(good);
    // 7 shares no factor with the powers of two that compound files are laid out in, so the cuts
    // fall at changing places inside the sectors.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        std::string path = tree.write("cut.vxr", bytes.substr(0, cut));
        ConnectionTemplate read;
        g_largestAllocation = 0;
        g_trackAllocations = true;
        TemplateStatus status = ReadConnectionTemplate(path, read);
        g_trackAllocations = false;
        EXPECT_NE(status, TemplateStatus::Ok);
        EXPECT_LE(read.connections.size(), connections.size());
        // Texts read before the damage may be kept, but they must be the original ones in the
        // original order.
        for (size_t i = 0; i < read.connections.size(); ++i)
            EXPECT_EQ(read.connections[i], connections[i]);
        EXPECT_LE(g_largestAllocation.load(), bytes.size());
    }
}

TEST(ConnectionTemplateFile, StreamSizePastTheEndOfTheFileIsNotAllocated)
{
    TempTree tree;
    const std::string good = tree.path("good.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(good, {"vex575,usb,1"}));
    std::string bytes = TempTree::read(good);
    // The directory entry of "Contents": its name in UTF-16, its stream size 120 bytes further.
    const std::string name("C\0o\0n\0t\0e\0n\0t\0s\0", 16);
    size_t entry = bytes.find(name);
    ASSERT_NE(entry, std::string::npos);
    // The stream really holds 25 bytes, 12 for the header and 13 for the connection. The claimed
    // sizes run from 4096 to just under 2 GiB.
    for (uint32_t size : {0x1000u, 0x100000u, 0x7FFFFFF0u}) {
        SCOPED_TRACE(size);
        std::string patched = bytes;
        // Writes the size low byte first, as the format stores it: 0x1000 becomes 00 10 00 00.
        for (int i = 0; i < 4; ++i)
            patched[entry + 120 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        std::string path = tree.write("big.vxr", patched);
        ConnectionTemplate read;
        g_largestAllocation = 0;
        g_trackAllocations = true;
        TemplateStatus status = ReadConnectionTemplate(path, read);
        g_trackAllocations = false;
        EXPECT_NE(status, TemplateStatus::Ok);
        EXPECT_LE(g_largestAllocation.load(), patched.size());
    }
}

TEST(ConnectionTemplateFile, CompoundFileWithoutContentsIsRefused)
{
    TempTree tree;
    // A compound file holding another stream name only: made by patching the name of ours.
    const std::string good = tree.path("good.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(good, {"vex575,usb,1"}));
    std::string bytes = TempTree::read(good);
    size_t entry = bytes.find(std::string("C\0o\0n\0t\0e\0n\0t\0s\0", 16));
    ASSERT_NE(entry, std::string::npos);
    // One byte turns the name into "Xontents". Its length is unchanged, so the rest of the
    // directory entry still fits and the result is NoContents, not NotCompoundFile.
    bytes[entry] = 'X';
    std::string path = tree.write("other.vxr", bytes);
    ConnectionTemplate read;
    EXPECT_EQ(ReadConnectionTemplate(path, read), TemplateStatus::NoContents);
}

TEST(ConnectionTemplateFile, SavingReplacesWholeAndAFailedSaveLeavesNothingBehind)
{
    TempTree tree;
    const std::string path = tree.path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(path, {"old", "older"}));
    ASSERT_TRUE(WriteConnectionTemplate(path, {"new"}));
    ConnectionTemplate read;
    EXPECT_EQ(ReadConnectionTemplate(path, read), TemplateStatus::Ok);
    EXPECT_EQ(read.connections, std::vector<std::string>{"new"});

    // A folder in the way: the save fails and no temporary file stays.
    tree.mkdir("taken.vxr");
    EXPECT_FALSE(WriteConnectionTemplate(tree.path("taken.vxr"), {"x"}));
    EXPECT_FALSE(WriteConnectionTemplate(tree.path("missing/site.vxr"), {"x"}));
    // The full listing is compared, so a leftover under any name fails the test, as would a
    // "missing" folder created by the save.
    EXPECT_EQ(tree.list(), (std::vector<std::string>{"site.vxr", "taken.vxr"}));
}

namespace {

class TemplateFolderApp : public AppServices {
public:
    std::string home;
    std::string GetHomeFolder() override { return home; }
};

class FixedTemplates : public ReportTemplates {
public:
    std::string folder;
    std::string TemplateFolder() const override { return folder; }
    bool HasRecentTemplates() const override { return false; }
    std::string GetRecentTemplate(int) const override { return {}; }
    void AddToTop(const std::string &) override {}
    std::vector<std::string> RecentMenuTexts() const override { return {}; }
};

} // namespace

TEST(TemplateDialogs, StartInTheTemplateFolderNeverTheCurrentOne)
{
    TemplateFolderApp app;
    app.home = "/home/u/Measurements";
    SetApp(&app);
    FixedTemplates templates;
    // An absolute suggestion is taken as it is, and a bare name is put in the template folder. The
    // home folder takes over when that folder is empty or relative, or when there are no templates
    // at all.
    const struct {
        const char *folder; // nullptr: no application templates
        const char *suggested;
        const char *start;
    } cases[] = {
        {"/home/u/Templates", "", "/home/u/Templates"},
        {"/home/u/Templates", "VexHaul #1.vxr", "/home/u/Templates/VexHaul #1.vxr"},
        {"/home/u/Templates", "/data/site.vxr", "/data/site.vxr"},
        {"", "VexHaul #1.vxr", "/home/u/Measurements/VexHaul #1.vxr"},
        {"relative/dir", "", "/home/u/Measurements"},
        {nullptr, "a.vxr", "/home/u/Measurements/a.vxr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suggested);
        if (c.folder != nullptr) {
            templates.folder = c.folder;
            SetReportTemplates(&templates);
        } else {
            SetReportTemplates(nullptr);
        }
        EXPECT_EQ(TemplateDialogStart(c.suggested), c.start);
    }
    // Both globals point at locals of this test, so they must be cleared before it returns, or
    // later tests would reach dead objects.
    SetReportTemplates(nullptr);
    SetApp(nullptr);
}

// Without the compound-file library, the user's message names the library and why it is missing
// after the usual sentence; with it, the message is the usual one alone.
TEST(ConnectionTemplateFile, AMissingLibraryIsNamedInTheMessage)
{
    // Passing the problem in lets the wording be checked although this program has the library.
    // The text carries no final full stop; the message adds it.
    const std::string problem =
        "libgsf-1.so.114 cannot be opened: libgsf-1.so.114: cannot open shared object file: No such file or directory";
    EXPECT_EQ(TemplateMessage(TemplateStatus::CannotOpen, "/t/none.vxr", "", problem),
              "The connection template /t/none.vxr cannot be opened. The library " + problem + ".");
    EXPECT_EQ(TemplateWriteMessage("/t/new.vxr", problem),
              "The connection template /t/new.vxr cannot be written. The library " + problem + ".");
    EXPECT_EQ(TemplateWriteMessage("/t/new.vxr", ""), "The connection template /t/new.vxr cannot be written.");
    // This test program has the library: nothing is added.
    EXPECT_EQ(CompoundFileLibraryProblem(), "");
    EXPECT_EQ(TemplateMessage(TemplateStatus::CannotOpen, "/t/none.vxr", ""),
              "The connection template /t/none.vxr cannot be opened.");
}
