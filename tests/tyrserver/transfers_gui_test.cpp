// Script transfers of the transfer engine against quayfsd: downloads with and without
// overwrite, uploads and their retry answers, refused measurement deletions, a lost link.
#include "transferwindow_helper.h"
#include "tyrserver/bracetext.h"

#include <filesystem>
#include <functional>

using namespace tyrserver;
using vexhaul::test::Quayfsd;
using vexhaul::test::TempTree;
using vexhaul::test::WindowFixture;

namespace {

struct DownloadCase {
    const char *name;
    bool measurement; // GetMeasurement of M0002, else GetFile of its S0001.VBF
    int overwrite;
    bool targetDiffers; // the target file exists beforehand and differs from the source
    bool replaced;      // whether the source ends up in the target file
};

void PrintTo(const DownloadCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadOverwrite : public WindowFixture, public testing::WithParamInterface<DownloadCase> {};

} // namespace

TEST_P(DownloadOverwrite, MissingFilesAreCopiedAndDifferingOnesOnlyWithOverwrite)
{
    const DownloadCase &c = GetParam();
    connectPeer();
    const std::string source = TempTree::read(instrument.root() + "/B/MEAS/M0002/S0001.VBF");
    const std::string folder = instrument.scratch() + "/target";
    const std::string target = folder + (c.measurement ? "/M0002/S0001.VBF" : "/S0001.VBF");
    if (c.targetDiffers)
        instrument.tree().write(target.substr(instrument.tree().root().size() + 1), "old");

    if (c.measurement) {
        ASSERT_EQ(tyr.DriveList().rfind("{name,", 0), 0u);
        EXPECT_EQ(tyr.GetMeasurement("internal flash", "M0002", folder, c.overwrite), 0);
        EXPECT_EQ(tyr.LastResult(), "{name},{" + EscapeBraceText(folder + "/M0002") + "}");
    } else {
        EXPECT_EQ(tyr.GetFile("B:\\MEAS\\M0002\\S0001.VBF", folder, c.overwrite), "{wait}");
        EXPECT_EQ(tyr.LastResult(), "{name, srcdir, dstdir},{S0001.VBF,B:\\MEAS\\M0002," + folder + "}");
    }
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(TempTree::read(target), c.replaced ? source : "old");
    EXPECT_EQ(window.StatusText(), "FINISHED");
    EXPECT_NE(engine.LogText().find("Scriptlist completed"), std::string::npos) << engine.LogText();
}

INSTANTIATE_TEST_SUITE_P(Downloads, DownloadOverwrite,
                         testing::Values(DownloadCase{"FileMissingNoOverwrite", false, 0, false, true},
                                         DownloadCase{"FileDiffersNoOverwrite", false, 0, true, false},
                                         DownloadCase{"FileDiffersOverwrite", false, 1, true, true},
                                         DownloadCase{"MeasurementMissingNoOverwrite", true, 0, false, true},
                                         DownloadCase{"MeasurementDiffersNoOverwrite", true, 0, true, false},
                                         DownloadCase{"MeasurementDiffersOverwrite", true, 1, true, true}),
                         [](const testing::TestParamInfo<DownloadCase> &info) {
                             return std::string(info.param.name);
                         });

using ScriptTransfers = WindowFixture;

TEST_F(ScriptTransfers, UploadsCopyOnlyTheirOwnFileAndAnswerRetryOnErrors)
{
    connectPeer();
    const std::string a = instrument.tree().write("pc/up/a.txt", "A");
    const std::string b = instrument.tree().write("pc/up/b.txt", "B");

    // Two uploads in a row, each without overwrite into a folder that lacks the file.
    EXPECT_EQ(tyr.TransferFile(a, "B:\\MEAS", 0), "NoRetry");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(tyr.TransferFile(b, "B:\\MEAS", 0), "NoRetry");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(TempTree::read(instrument.root() + "/B/MEAS/a.txt"), "A");
    EXPECT_EQ(TempTree::read(instrument.root() + "/B/MEAS/b.txt"), "B");
    EXPECT_EQ(instrument.tree().list("root/B/MEAS"),
              (std::vector<std::string>{"INDEX.DDT", "M0001", "M0002", "M0003", "a.txt", "b.txt",
                                        "notes,{1}.txt"}));

    // A target that differs is kept without overwrite and replaced with it.
    instrument.tree().write("pc/up/a.txt", "AA");
    EXPECT_EQ(tyr.TransferFile(a, "B:\\MEAS", 0), "NoRetry");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(TempTree::read(instrument.root() + "/B/MEAS/a.txt"), "A");
    EXPECT_EQ(tyr.TransferFile(a, "B:\\MEAS", 1), "NoRetry");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(TempTree::read(instrument.root() + "/B/MEAS/a.txt"), "AA");

    // A remote folder that is a file: the script fails with -63005.
    EXPECT_EQ(tyr.TransferFile(a, "B:\\MEAS\\INDEX.DDT", 1), "Retry");
    ASSERT_TRUE(transferEnds());
    EXPECT_TRUE(answers->Asked().empty());
}

TEST_F(ScriptTransfers, DeleteMeasurementRefusesNamesThatLeaveTheMeasurement)
{
    connectPeer();
    ASSERT_EQ(tyr.DriveList().rfind("{name,", 0), 0u);
    const std::vector<std::string> before = instrument.tree().list("root/B/MEAS");
    for (const std::string name : {"", ".", "..", "M0001\\S0001.VBF", "M0001/S0001.VBF", "..\\D", "\\"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tyr.DeleteMeasurement("internal flash", name), -1);
        EXPECT_EQ(tyr.LastResult(), "{name,error},{" + EscapeBraceText(name) + ",Invalid measurement name}");
        EXPECT_EQ(tyr.Busy(), 0);
    }
    EXPECT_EQ(instrument.tree().list("root/B/MEAS"), before);
    EXPECT_EQ(instrument.tree().list("root/B/MEAS/M0001"), std::vector<std::string>{"S0001.VBF"});
    EXPECT_EQ(instrument.tree().list("root/D"), std::vector<std::string>{"MEAS"});
    // The names refused are not taken as deleted.
    EXPECT_EQ(tyr.DeleteMeasurement("internal flash", "M0002"), 0);
    EXPECT_EQ(tyr.LastResult(), "{name,error},{B:\\\\MEAS\\\\M0002,OK}");
}

TEST_F(ScriptTransfers, ALostLinkEndsTheTransferAndTheNextOneRuns)
{
    connectPeer();
    ASSERT_EQ(tyr.DriveList().rfind("{name,", 0), 0u);
    const std::string copies = instrument.scratch() + "/copies";
    peer->pause();
    EXPECT_EQ(tyr.GetIndexDDT(copies), "{wait}");
    EXPECT_EQ(tyr.Busy(), 1);
    peer->kill();
    ASSERT_TRUE(transferEnds());
    // The list's end and the link's loss come as two notifications in either order; the status
    // line settles on the loss.
    processUntil([&] { return window.StatusText() == "CONNECTION DROPPED"; });
    EXPECT_EQ(window.StatusText(), "CONNECTION DROPPED");

    std::filesystem::remove(instrument.socketPath());
    peer = std::make_unique<Quayfsd>(instrument);
    connectPeer();
    EXPECT_EQ(tyr.GetIndexDDT(copies), "{wait}");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(window.StatusText(), "FINISHED");
    EXPECT_EQ(TempTree::read(copies + "/Internal Flash.tmp/INDEX.DDT"),
              TempTree::read(instrument.root() + "/B/MEAS/INDEX.DDT"));
}

// A medium may have several MEAS folders (hard disks C: and G: here), and a measurement lies in
// one of them: the others lack it, and the copy is still whole and reported so.
TEST_F(ScriptTransfers, AMeasurementIsCopiedFromWhicheverMeasFolderHoldsIt)
{
    struct Case {
        const char *what;
        bool secondFolder;       // G:\MEAS exists besides C:\MEAS
        const char *measurement; // copied from the hard disk
        const char *holder;      // the folder that holds it below root/, null: none
        bool failed;
    };
    const Case cases[] = {
        {"in the first of two folders", true, "H0001", "C/MEAS", false},
        {"in the second of two folders", true, "H0002", "G/MEAS", false},
        {"in neither of two folders", true, "H0009", nullptr, true},
        {"in the one folder", false, "H0001", "C/MEAS", false},
        {"not in the one folder", false, "H0009", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TempTree &files = instrument.tree();
        std::filesystem::remove_all(instrument.root() + "/C");
        std::filesystem::remove_all(instrument.root() + "/G");
        files.write("root/C/MEAS/INDEX.DDT", TempTree::read(instrument.root() + "/D/MEAS/INDEX.DDT"));
        files.write("root/C/MEAS/H0001/S0001.VBF", std::string(3000, 'h'));
        if (c.secondFolder)
            files.write("root/G/MEAS/H0002/S0001.VBF", std::string(4000, 'g'));
        connectPeer();
        ASSERT_EQ(tyr.DriveList().rfind("{name,", 0), 0u);
        const std::string folder = instrument.scratch() + "/meas-" + std::to_string(&c - cases);
        EXPECT_EQ(tyr.GetMeasurement("hdd", c.measurement, folder, 1), 0);
        ASSERT_TRUE(transferEnds());
        const std::string copy = folder + "/" + c.measurement + "/S0001.VBF";
        if (c.failed) {
            EXPECT_EQ(tyr.LastResult(), std::string("{error},{Failed files: 1},{") + c.measurement +
                                            ",Error getting source fileInfo}");
            EXPECT_FALSE(std::filesystem::exists(copy));
        } else {
            EXPECT_EQ(tyr.LastResult(), "{name},{" + EscapeBraceText(folder + "/" + c.measurement) + "}");
            EXPECT_EQ(TempTree::read(copy), TempTree::read(instrument.root() + "/" + c.holder + "/" +
                                                           c.measurement + "/S0001.VBF"));
        }
        EXPECT_EQ(window.StatusText(), "FINISHED");
    }
}

// The peer closes a link that stays idle (half a second here): every member opens it again
// from the connection made, instead of answering "Not connected" until the next SetConnection.
TEST_F(ScriptTransfers, ALinkClosedForBeingIdleIsOpenedAgainForTheNextRequest)
{
    peer.reset();
    peer = std::make_unique<Quayfsd>(instrument, 0, QStringList{"--idle-time", "500"});
    connectPeer();
    int32_t size = 0, time = 0, attributes = 0;
    struct Call {
        const char *name;
        std::function<bool()> works;
    };
    const Call calls[] = {
        {"FileList", [&] { return tyr.FileList("B:\\MEAS").rfind("{name},{INDEX.DDT}", 0) == 0; }},
        {"DriveList", [&] { return tyr.DriveList().rfind("{name,description,type,iconindex},{B:", 0) == 0; }},
        {"GetFileInfo", [&] { return tyr.GetFileInfo("B:\\MEAS\\INDEX.DDT", size, time, attributes) == 0; }},
        {"RenameFile", [&] { return tyr.RenameFile("B:\\MEAS\\notes,{1}.txt", "B:\\MEAS\\n.txt") == 0; }},
        {"DeleteFile", [&] { return tyr.DeleteFile("B:\\MEAS\\n.txt") == 0; }},
        {"GetFile",
         [&] {
             return tyr.GetFile("B:\\MEAS\\INDEX.DDT", instrument.scratch() + "/idle", 1) == "{wait}" &&
                    transferEnds() && tyr.LastResult().rfind("{name, srcdir, dstdir}", 0) == 0;
         }},
        {"TransferFile",
         [&] {
             return tyr.TransferFile(instrument.tree().write("pc/up.txt", "u"), "B:\\MEAS", 1) == "NoRetry";
         }},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        ASSERT_TRUE(processUntil([&] { return window.StatusText() == "CONNECTION DROPPED"; }))
            << "the peer kept the idle link";
        EXPECT_TRUE(call.works());
        ASSERT_TRUE(transferEnds());
    }
    EXPECT_FALSE(std::filesystem::exists(instrument.root() + "/B/MEAS/n.txt"));
    EXPECT_EQ(TempTree::read(instrument.root() + "/B/MEAS/up.txt"), "u");

    // A link closed on request stays closed.
    tyr.Disconnect();
    EXPECT_EQ(tyr.FileList("B:\\MEAS"), "{error,name},{Not connected}");
}
