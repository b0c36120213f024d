// The transfer window against quayfsd serving a fixture instrument over a Unix socket.
#include "transferwindow_helper.h"
#include "tyrserver/bracetext.h"

using namespace tyrserver;
using vexhaul::test::Quayfsd;
using vexhaul::test::TempTree;

namespace {

// Exercises the transfer window's calls and checks four things together: return codes, brace-text
// answers, the log and the status line. A request that finishes later answers {wait} or 0 at once,
// and the test then runs events until Busy() falls to 0 before it reads results. The catalogue
// tests keep a fixed order: connect, drive list, index copies, then queries by medium. In brace
// text the first group names the columns and each later group is one row.
const std::string kDrives = "{name,description,type,iconindex},{B:,Internal Flash (B:),3,1},{D:,CF Card (D:),3,2}";

using TransferWindow = vexhaul::test::WindowFixture;

} // namespace

TEST_F(TransferWindow, ConnectDescribesTheLinkAndAFailedConnectSaysWhy)
{
    // Set before connecting, because the status line written on connect quotes this directory.
    engine.m_LocalMeasDir = "B:\\MEAS";
    connectPeer();
    EXPECT_NE(window.StatusText().find("Vex-423 connected to "), std::string::npos) << window.StatusText();
    EXPECT_NE(window.StatusText().find(", Pipe name: " + instrument.socketPath() + ", Remote meas. dir.: B:\\MEAS"),
              std::string::npos)
        << window.StatusText();
    // The number in the second group follows the connection type: 1 for this pipe, 2 in the socket
    // test, 0 for a local connection.
    EXPECT_EQ(engine.LogText(), "{OK},{1," + instrument.socketPath() + "}");

    // Nobody listens on this path. The caller gets only -1; the reason goes to the log, a message
    // box and the status line, and the busy flag must be free again afterwards.
    EXPECT_EQ(tyr.SetConnection(CtNamedPipe, instrument.tree().path("nobody.sock")), -1);
    EXPECT_EQ(engine.LogText(), "{error},{Could not connect}");
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Error -63001 connecting interface"});
    EXPECT_EQ(window.StatusText(), "Error -63001 connecting interface\r\nInstrument disconnected");
    EXPECT_EQ(tyr.Busy(), 0);
}

TEST_F(TransferWindow, SocketStatusLineNamesAddressAndPort)
{
    const int port = vexhaul::test::freeTcpPort();
    // Serves the same instrument tree as the fixture, but over TCP. The port is picked first so
    // that the server and the connection text agree on it.
    Quayfsd tcpPeer(instrument, port);
    tyr.SetLocalMeasDir("D:\\MEAS");
    const std::string text = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(tyr.SetConnection(CtSocket, text), 0);
    // The status line splits address and port, while the log and Connection() keep the text as it
    // was passed in.
    EXPECT_EQ(window.StatusText(), "Vex-423 connected to 127.0.0.1, Port: " + std::to_string(port) +
                                       ", Remote meas. dir.: D:\\MEAS");
    EXPECT_EQ(engine.LogText(), "{OK},{2," + text + "}");
    EXPECT_EQ(tyr.Connection(), text);
}

TEST_F(TransferWindow, LocalConnectionTakesTheDriveLettersAndWaitsForNothing)
{
    // Empty text selects the default letters, C to Z. Given letters replace that list and are
    // stored in upper case, so "cd" becomes "CD".
    EXPECT_EQ(engine.SetConnection(CtLocal, ""), "{OK},{0,}");
    EXPECT_EQ(engine.Catalogue().LocalDriveLetters(), "CDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(engine.SetConnection(CtLocal, "cd"), "{OK},{0,cd}");
    EXPECT_EQ(engine.Catalogue().LocalDriveLetters(), "CD");
    // One letter means a range up to Z: "x" gives XYZ. A digit is refused with -1 and the previous
    // list stays.
    EXPECT_EQ(tyr.SetFirstMeasPartition("x"), 0);
    EXPECT_EQ(engine.Catalogue().LocalDriveLetters(), "XYZ");
    EXPECT_EQ(tyr.SetFirstMeasPartition("1"), -1);
    EXPECT_EQ(engine.Catalogue().LocalDriveLetters(), "XYZ");
}

TEST_F(TransferWindow, DriveListSortsMeasFoldersIntoMedia)
{
    connectPeer();
    EXPECT_EQ(tyr.DriveList(), kDrives);
    // The media table is filled as a side effect of DriveList(). Both rows of kDrives carry type
    // 3, so that number alone cannot tell internal flash from removable.
    EXPECT_EQ(engine.Catalogue().Media().Count(SmInternalFlash), 1);
    EXPECT_EQ(engine.Catalogue().Media().GetMeasDir(0, SmInternalFlash), "B:\\MEAS");
    EXPECT_EQ(engine.Catalogue().Media().Count(SmRemovable), 1);
    EXPECT_EQ(engine.Catalogue().Media().GetMeasDir(0, SmRemovable), "D:\\MEAS");
    EXPECT_EQ(engine.Catalogue().Media().Count(SmHdd), 0);
    EXPECT_EQ(engine.Catalogue().Drives().availableCount, 2);
    // A third drive is counted as unavailable and has no row in the answer.
    EXPECT_EQ(engine.Catalogue().Drives().unavailableCount, 1);
    EXPECT_EQ(engine.LogText(), kDrives);
}

TEST_F(TransferWindow, FileRequestsAnswerInBraceTextAndCodes)
{
    connectPeer();
    // The file on disk is called notes,{1}.txt. Its comma and braces come back escaped in the
    // list, whereas the rename below takes the plain name.
    EXPECT_EQ(tyr.FileList("B:\\MEAS"), "{name},{INDEX.DDT},{M0001},{M0002},{M0003},{notes\\,\\{1\\}.txt}");
    // rfind with position 0 is a starts-with check, so the rest of the error row is left open.
    EXPECT_EQ(tyr.FileList("B:\\NOWHERE").rfind("{error,name},{Error changing directory,", 0), 0u);

    // Distinct non-zero start values show which outputs a call writes. For a folder only the
    // attributes change, gaining bit 0x10; size and time keep 7 and 8.
    int32_t size = 7, time = 8, attr = 9;
    EXPECT_EQ(tyr.GetFileInfo("B:\\MEAS\\M0001", size, time, attr), 0);
    EXPECT_EQ(attr & 0x10, 0x10);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(time, 8);
    attr = 9;
    EXPECT_NE(tyr.GetFileInfo("B:\\MEAS\\missing", size, time, attr), 0);
    EXPECT_EQ(attr, 9) << "an error leaves the attributes alone";

    EXPECT_EQ(tyr.RenameFile("B:\\MEAS\\notes,{1}.txt", "B:\\MEAS\\notes.txt"), 0);
    EXPECT_EQ(tyr.LastResult(), "{name,error}");
    EXPECT_EQ(TempTree::read(instrument.root() + "/B/MEAS/notes.txt"), "n");

    EXPECT_EQ(tyr.DeleteFile("B:\\MEAS\\notes.txt"), 0);
    // A successful rename leaves just the header, but a delete adds a row for the item, with each
    // backslash of its path doubled by the escaping.
    EXPECT_EQ(tyr.LastResult(), "{name,error},{B:\\\\MEAS\\\\notes.txt,OK}");
    EXPECT_NE(engine.LogText().find("Removing file: B:\\MEAS\\notes.txt"), std::string::npos);
    EXPECT_EQ(tyr.DeleteFile("B:\\MEAS\\M0003"), 0);
    EXPECT_NE(engine.LogText().find("Removing directory: B:\\MEAS\\M0003"), std::string::npos);
    // Looks at the disk itself: five entries less notes.txt and M0003 leave three.
    EXPECT_EQ(instrument.tree().list("root/B/MEAS"), (std::vector<std::string>{"INDEX.DDT", "M0001", "M0002"}));
    EXPECT_NE(tyr.DeleteFile("B:\\MEAS\\M0003"), 0);
}

TEST_F(TransferWindow, ALateReplyNeverAnswersTheNextRequest)
{
    connectPeer();
    // The second value bounds the wait for a reply. It is short here so the paused peer soon
    // causes a timeout, and is raised again before the request that must succeed.
    engine.Link().SetTimeouts(2000, 300);
    peer->pause();
    int32_t size = 0, time = 0, attr = 0;
    EXPECT_EQ(tyr.GetFileInfo("B:\\MEAS\\INDEX.DDT", size, time, attr), -1);
    EXPECT_EQ(engine.LogText(), "{error, name},{Timeout getting fileinfo,B:\\MEAS\\INDEX.DDT}");
    peer->resume();
    engine.Link().SetTimeouts(2000, 5000);
    // The folder's reply, not the file's late one, answers this request.
    attr = 0;
    EXPECT_EQ(tyr.GetFileInfo("B:\\MEAS\\M0001", size, time, attr), 0);
    // INDEX.DDT is a plain file, so its late reply would not set this bit; attr was reset to 0 to
    // make that visible.
    EXPECT_EQ(attr & 0x10, 0x10);
    EXPECT_NE(engine.LogText().find("OnFileInfo: M0001"), std::string::npos) << engine.LogText();
}

TEST_F(TransferWindow, BusyIsOneFlagAndRefusalsChangeNothing)
{
    connectPeer();
    // Takes the flag by hand, so the server looks busy although no request is running. Nothing
    // else will release it, hence the ClearBusy() further down.
    ASSERT_TRUE(engine.Link().TryBeginRequest());
    EXPECT_EQ(tyr.Busy(), 1);
    // A refusal has the form of the method's normal result: "{busy}" for text, -333 for codes.
    // TransferFile instead returns an empty string and leaves LastResult() empty.
    EXPECT_EQ(tyr.DriveList(), "{busy}");
    EXPECT_EQ(tyr.FileList("B:\\MEAS"), "{busy}");
    EXPECT_EQ(tyr.GetIndexDDT(instrument.scratch()), "{busy}");
    EXPECT_EQ(tyr.GetFile("B:\\MEAS\\INDEX.DDT", instrument.scratch(), 1), "{busy}");
    EXPECT_EQ(tyr.Disconnect(), "{busy}");
    int32_t size = 0, time = 0, attr = 0;
    EXPECT_EQ(tyr.GetFileInfo("B:\\MEAS", size, time, attr), -333);
    EXPECT_EQ(tyr.DeleteFile("B:\\MEAS\\M0001"), -333);
    EXPECT_EQ(tyr.RenameFile("B:\\MEAS\\M0001", "B:\\MEAS\\X"), -333);
    EXPECT_EQ(tyr.SetConnection(CtLocal, ""), -333);
    EXPECT_EQ(tyr.GetMeasurement("internal flash", "M0001", instrument.scratch(), 1), -333);
    EXPECT_EQ(tyr.DeleteMeasurement("internal flash", "M0001"), -333);
    EXPECT_EQ(tyr.TransferFile(instrument.scratch() + "/x", "B:\\MEAS", 1), "");
    EXPECT_EQ(tyr.LastResult(), "");
    EXPECT_EQ(instrument.tree().list("root/B/MEAS").size(), 5u);
    // Members without a busy rule still run.
    EXPECT_EQ(tyr.Version(), "1.00 beta");
    EXPECT_EQ(tyr.SetText("hello", 0), "");
    // The last 7 characters are the line break (2) and "hello" (5), which shows that the text is
    // appended on a line of its own.
    EXPECT_EQ(engine.LogText().substr(engine.LogText().size() - 7), "\r\nhello");
    engine.Link().ClearBusy();
    EXPECT_EQ(tyr.Busy(), 0);
}

TEST_F(TransferWindow, CatalogueCopiesAnswerTheQueries)
{
    connectPeer();
    ASSERT_EQ(tyr.DriveList(), kDrives);
    EXPECT_EQ(tyr.GroupList("internal flash"), "{error},{No INDEX.DDT}") << "no copies before GetIndexDDT";

    const std::string copies = instrument.scratch() + "/copies";
    EXPECT_EQ(tyr.GetIndexDDT(copies + "/"), "{wait}");
    // The media are named at once, while the index files are still being copied; the queries below
    // must wait for Busy() to reach 0.
    EXPECT_EQ(tyr.LastResult(), "{name},{internal flash},{removable}");
    EXPECT_EQ(tyr.Volumes(), "{name},{internal flash},{removable}");
    EXPECT_EQ(tyr.Busy(), 1);
    ASSERT_TRUE(processUntil([&] { return tyr.Busy() == 0; }));
    EXPECT_EQ(window.StatusText(), "FINISHED");
    EXPECT_EQ(tyr.LastResult(), "{name},{internal flash},{removable}");

    EXPECT_EQ(tyr.GroupList("Internal Flash"), "{name},{Traffic},{Site\\,A}");
    // The medium name matches in any case, and the group is passed in the escaped form that
    // GroupList returned.
    EXPECT_EQ(tyr.TitleList("internal flash", "Site\\,A"), "{name},{Morning}");
    EXPECT_EQ(tyr.IndexList("internal flash", "Traffic", "Night"),
              "{name,size},{3_2010-06-04_13.37.05,1024},{4_2010-06-04_13.40.05,512}");
    // An index row such as 3_2010-06-04_13.37.05 is passed here as two arguments, index and date,
    // to find the folder name. MeasName goes the other way and shortens the time to 13.37.
    EXPECT_EQ(tyr.CrypticalName("internal flash", "Traffic", "Night", "3", "2010-06-04_13.37.05"), "M0001");
    EXPECT_EQ(tyr.MeasName("internal flash", "M0002"), "{name},{Site,A_Morning_1_2010-06-04_13.37}");
    std::string g, t, i, d;
    EXPECT_EQ(tyr.GetGroupTitleIndexDate("internal flash", "M0001", g, t, i, d), 0);
    EXPECT_EQ(g + "|" + t + "|" + i + "|" + d, "Traffic|Night|3|2010-06-04_13.37");
    EXPECT_EQ(tyr.GroupList("removable"), "{name},{Road}");
    EXPECT_EQ(tyr.IndexList("removable", "Road", "Day"), "{name,size},{7_2010-06-04_13.37.05,4096}");
    // "hdd" is a known medium without a drive here, so its index copy cannot be opened. An unknown
    // name like "floppy" below raises a message box as well.
    EXPECT_EQ(tyr.GroupList("hdd"), "Could not open " + copies + "/HDD.tmp/INDEX.DDT");

    // A deleted measurement leaves the index list but is still found by name.
    EXPECT_EQ(tyr.DeleteMeasurement("internal flash", "M0003"), 0);
    EXPECT_EQ(tyr.LastResult(), "{name,error},{B:\\\\MEAS\\\\M0003,OK}");
    // Index 4 was M0003; it disappears without another GetIndexDDT.
    EXPECT_EQ(tyr.IndexList("internal flash", "Traffic", "Night"), "{name,size},{3_2010-06-04_13.37.05,1024}");
    EXPECT_EQ(tyr.MeasName("internal flash", "M0003"), "{name},{Traffic_Night_4_2010-06-04_13.40}");

    EXPECT_EQ(tyr.GroupList("floppy"), "{error},{No INDEX.DDT}");
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Unknown storage medium"});
}

TEST_F(TransferWindow, MeasurementCopyMovesTheBarsAndEndsFinished)
{
    connectPeer();
    ASSERT_EQ(tyr.DriveList(), kDrives);
    ASSERT_EQ(tyr.GetIndexDDT(instrument.scratch() + "/copies"), "{wait}");
    ASSERT_TRUE(processUntil([&] { return tyr.Busy() == 0; }));

    const std::string target = instrument.scratch() + "/meas";
    // Returns 0 when the copy has started, and LastResult() already names the target folder. The
    // file is complete only after Busy() drops.
    EXPECT_EQ(tyr.GetMeasurement("internal flash", "M0001", target, 1), 0);
    EXPECT_EQ(tyr.LastResult(), "{name},{" + EscapeBraceText(target + "/M0001") + "}");
    ASSERT_TRUE(processUntil([&] { return tyr.Busy() == 0; }));
    EXPECT_EQ(TempTree::read(target + "/M0001/S0001.VBF"), std::string(1024, 'a'));

    // One file of 1024 bytes counts as a whole 16384-byte block of the 1024 the catalogue
    // states: the total bar is full, not past full.
    int32_t file = -1, total = -1;
    tyr.GetProgress(file, total);
    // Uncapped, 16384 of 1024 would give 1600 per cent. GetProgress reports whole per cents,
    // GetTransferProgress shares where 1.0 is full.
    EXPECT_EQ(file, 100);
    EXPECT_EQ(total, 100);
    float fileShare = 0, totalShare = 0;
    EXPECT_EQ(tyr.GetTransferProgress(fileShare, totalShare), "S0001.VBF");
    EXPECT_FLOAT_EQ(fileShare, 1.0f);
    EXPECT_FLOAT_EQ(totalShare, 1.0f);
    EXPECT_EQ(window.StatusText(), "FINISHED");
    EXPECT_NE(engine.LogText().find("Completed script (1 of 1)"), std::string::npos) << engine.LogText();
    EXPECT_NE(engine.LogText().find("EndFileTransfer: OK"), std::string::npos) << engine.LogText();

    EXPECT_EQ(tyr.GetMeasurement("hdd", "M0001", target, 1), 0);
    EXPECT_EQ(tyr.LastResult(), "{error},{No meas directories found}");
    EXPECT_TRUE(processUntil([&] { return tyr.Busy() == 0; })) << "an empty list also frees the server";
}

TEST_F(TransferWindow, ADroppedConnectionEndsTheBusyState)
{
    connectPeer();
    // No request is under way that could end and clear the flag, so only the handling of the
    // dropped connection can do it.
    ASSERT_TRUE(engine.Link().TryBeginRequest());
    peer->kill();
    ASSERT_TRUE(processUntil([&] { return tyr.Busy() == 0; }));
    EXPECT_EQ(window.StatusText(), "CONNECTION DROPPED");
    EXPECT_NE(engine.LogText().find("connection dropped"), std::string::npos) << engine.LogText();
}
