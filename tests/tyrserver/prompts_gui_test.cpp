// The transfer engine answering the script engine's questions: uploads to quayfsd that meet
// folders on both sides, missing sources and directory/file mismatches, answered by a scripted
// prompter; the engine's own rules on prompt packets; a link lost while a question is open.
#include "transferwindow_helper.h"
#include "tyrserver/choicedialogs.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <functional>

using namespace tyrserver;
using vexhaul::test::Quayfsd;
using vexhaul::test::TempTree;
using vexhaul::test::WindowFixture;

namespace {

// The position in this list is the choice index the prompter returns: 0 Skip, 1 Skip All, 2
// Transfer, 3 Transfer All. Numbers passed to PushChoice below refer to it when a question offers
// all four.
const std::vector<std::string> kFourChoices = {"Skip", "Skip All", "Transfer", "Transfer All"};

// Builds the form in which the scripted prompter records a question: the caption first, then the
// choices in order.
std::vector<std::string> withCaption(const std::string &caption, std::vector<std::string> choices)
{
    choices.insert(choices.begin(), caption);
    return choices;
}

// An upload of the PC folder "up" into B:\MEAS, where "up" and its subfolders exist already:
// every folder is asked about; its files are not (missing on the peer, so always copied).
class PromptFixture : public WindowFixture {
protected:
    // The base SetUp runs first because the tree belongs to the instrument it provides. The peer's
    // s1 and s2 are created empty, so each file found there later was put there by an upload.
    void SetUp() override
    {
        WindowFixture::SetUp();
        instrument.tree().write("pc/up/new.txt", "N");
        instrument.tree().write("pc/up/s1/x.txt", "X");
        instrument.tree().write("pc/up/s2/y.txt", "Y");
        instrument.tree().mkdir("root/B/MEAS/up/s1");
        instrument.tree().mkdir("root/B/MEAS/up/s2");
        connectPeer();
    }
    // Unlike GetFile, which answers "{wait}" at once, this call returns after its questions are
    // dealt with, so answers have to be queued before it.
    std::string upload() { return tyr.TransferFile(instrument.scratch() + "/up", "B:\\MEAS", 0); }
    /// Which of the upload's files reached the peer, as "new x y" with "-" for one missing.
    std::string uploaded() const
    {
        // Looks at the served folder on disk, so the result does not depend on what the program
        // reports.
        const std::string up = instrument.root() + "/B/MEAS/up/";
        auto has = [&](const std::string &file, const char *name) {
            return std::filesystem::exists(up + file) ? std::string(name) : std::string("-");
        };
        return has("new.txt", "new") + " " + has("s1/x.txt", "x") + " " + has("s2/y.txt", "y");
    }
};

// One row of the table below: the answers given, then what they must lead to. The files use the
// format of uploaded(), result is what upload() returns and status is the final text of the status
// line.
struct FolderAnswerCase {
    const char *name;
    std::vector<int> answers; // choice indexes in the order asked; -1 = Cancel
    // Can be smaller than the number of folders, since an "All" answer or a skipped parent saves
    // the later questions.
    size_t asked;
    const char *files;
    const char *result;
    const char *status;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const FolderAnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class FolderUploadAnswers : public PromptFixture, public testing::WithParamInterface<FolderAnswerCase> {};

} // namespace

TEST_P(FolderUploadAnswers, TheChoiceDecidesWhatReachesThePeer)
{
    const FolderAnswerCase &c = GetParam();
    for (int a : c.answers)
        answers->PushChoice(a);
    EXPECT_EQ(upload(), c.result);
    // The files and the status line are final only once the transfer has ended, so this comes
    // before the checks on them.
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(uploaded(), c.files);
    ASSERT_EQ(answers->Asked().size(), c.asked);
    EXPECT_EQ(answers->Asked().front(), withCaption("up exists on both", kFourChoices));
    // The subfolders may be asked about in either order, so just the first four characters are
    // compared, which fit both "up\s1" and "up\s2".
    if (c.asked > 1) {
        EXPECT_EQ(answers->Asked()[1][0].substr(0, 4), "up\\s") << answers->Asked()[1][0];
    }
    EXPECT_EQ(window.StatusText(), c.status);
    // Compares two truth values: the log line has to be there for a cancelled case and has to be
    // absent for a finished one.
    EXPECT_EQ(engine.LogText().find("Transfer cancelled") != std::string::npos,
              std::string(c.status) == "CANCELLED");
}

// Skipping "up" leaves out everything below it, hence one question and no files. With {2, 0, 0}
// the folder "up" is transferred, which copies new.txt, and then s1 and s2 are each asked about
// and skipped: three questions, "new - -". With {3} the first answer covers the subfolders too. A
// cancel after a Transfer does not take back new.txt, which has already been copied. The lambda
// makes the case name the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Uploads, FolderUploadAnswers,
    testing::Values(FolderAnswerCase{"Skip", {0}, 1, "- - -", "NoRetry", "FINISHED"},
                    FolderAnswerCase{"SkipAll", {1}, 1, "- - -", "NoRetry", "FINISHED"},
                    FolderAnswerCase{"TransferThenSkipEach", {2, 0, 0}, 3, "new - -", "NoRetry", "FINISHED"},
                    FolderAnswerCase{"TransferThenSkipAll", {2, 1}, 2, "new - -", "NoRetry", "FINISHED"},
                    FolderAnswerCase{"TransferEach", {2, 2, 2}, 3, "new x y", "NoRetry", "FINISHED"},
                    FolderAnswerCase{"TransferAll", {3}, 1, "new x y", "NoRetry", "FINISHED"},
                    FolderAnswerCase{"Cancel", {-1}, 1, "- - -", "Retry", "CANCELLED"},
                    FolderAnswerCase{"TransferThenCancel", {2, -1}, 2, "new - -", "Retry", "CANCELLED"}),
    [](const testing::TestParamInfo<FolderAnswerCase> &info) { return std::string(info.param.name); });

using TransferQuestions = PromptFixture;

TEST_F(TransferQuestions, AnAllAnswerHoldsForTheRestOfItsUploadOnly)
{
    answers->PushChoice(1); // Skip All
    EXPECT_EQ(upload(), "NoRetry");
    ASSERT_TRUE(transferEnds());
    // The script can still be read after its transfer has ended, and the Skip All answer is found
    // there as the option for folders on both sides.
    ASSERT_NE(engine.Lists().RunningScript(), nullptr);
    EXPECT_EQ(engine.Lists().RunningScript()->PromptOption(Quaylink::PtDirBoth), Quaylink::ToSkip);
    // The next upload asks again.
    answers->PushChoice(3); // Transfer All
    EXPECT_EQ(upload(), "NoRetry");
    ASSERT_TRUE(transferEnds());
    // Asked() adds up over both uploads: one question from the first and one from the second,
    // which shows that the stored option did not carry over.
    EXPECT_EQ(answers->Asked().size(), 2u);
    EXPECT_EQ(uploaded(), "new x y");
}

// With no source there is nothing to transfer, so the question offers two choices and index 1 is
// still Skip All. The call returns "Retry" although the list itself runs to its end and the status
// line says FINISHED.
TEST_F(TransferQuestions, AMissingSourceAsksWithTwoChoicesAndSkipAllSetsTheOption)
{
    const std::string pc = instrument.scratch();
    answers->PushChoice(1);
    EXPECT_EQ(tyr.TransferFile(pc + "/missing.txt", "B:\\MEAS", 1), "Retry");
    ASSERT_TRUE(transferEnds());
    ASSERT_EQ(answers->Asked().size(), 1u);
    EXPECT_EQ(answers->Asked()[0], (std::vector<std::string>{"\"missing.txt\" Error getting source fileInfo",
                                                             "Skip", "Skip All"}));
    // The question shows the bare file name, while the log line shows the whole path, with a
    // backslash before the name even though the caller passed a slash.
    EXPECT_NE(engine.LogText().find("No source file: " + pc + "\\missing.txt, dstFileName: missing.txt"),
              std::string::npos)
        << engine.LogText();
    EXPECT_EQ(engine.Lists().RunningScript()->PromptOption(Quaylink::PtFileErrorPrompt), Quaylink::ToSkip);
    EXPECT_EQ(window.StatusText(), "FINISHED");
}

TEST_F(TransferQuestions, AMismatchAsksTheWholeQuestionAndCancelStopsTheList)
{
    // A plain file on the PC gets the name of a folder that exists in B:\MEAS on the peer, which
    // is what makes the mismatch.
    const std::string file = instrument.tree().write("pc/M0001", "not a folder");
    answers->PushConfirm(true);
    EXPECT_EQ(tyr.TransferFile(file, "B:\\MEAS", 1), "NoRetry") << "OK skips the entry and goes on";
    ASSERT_TRUE(transferEnds());
    ASSERT_EQ(answers->Asked().size(), 1u);
    EXPECT_EQ(answers->Asked()[0], std::vector<std::string>{"Directory/file mismatch, continue ?"});

    // The one confirmation was used up by the first call, so this time the question is declined.
    // That stops the list with an error code instead of skipping the entry.
    EXPECT_EQ(tyr.TransferFile(file, "B:\\MEAS", 1), "Retry");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(tyr.LastResult(), "Scriptlist completed with errorcode -63000");
    // The peer's folder must still hold its own file, since neither answer may replace a folder by
    // a file of the same name.
    EXPECT_EQ(instrument.tree().list("root/B/MEAS/M0001"), std::vector<std::string>{"S0001.VBF"});

    // A new engine serves the next transfer.
    EXPECT_EQ(tyr.GetFile("B:\\MEAS\\M0001\\S0001.VBF", instrument.scratch() + "/after", 0), "{wait}");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(TempTree::read(instrument.scratch() + "/after/S0001.VBF"), std::string(1024, 'a'));
}

// Headless every question gets the safe answer; whichever kind is asked, the transfer ends,
// the server is free and the next transfer runs.
TEST_F(TransferQuestions, EveryKindOfQuestionUnansweredEndsTheTransfer)
{
    // A file that exists just on the peer brings up the destination-only question once the folders
    // around it are transferred.
    instrument.tree().write("root/B/MEAS/up/extra.txt", "E");
    const std::string pc = instrument.scratch();
    const std::string mismatch = instrument.tree().write("pc/M0002", "x");
    // The start is kept as a function because each transfer may begin only after its own prompter
    // is installed. The lastAsked text tells which question was left without an answer.
    struct Kind {
        const char *name;
        std::function<std::string()> start;
        std::vector<int> answersFirst;
        const char *lastAsked;
    };
    // In the "file" case the three Transfer answers are spent on up, s1 and s2, so the question on
    // extra.txt is the first to find the queue empty. The other cases have no answers queued, so
    // their first question is also their last.
    const std::vector<Kind> kinds = {
        {"directory", [&] { return upload(); }, {}, "up exists on both"},
        {"file", [&] { return upload(); }, {2, 2, 2}, "extra.txt exists only on destination"},
        {"file error",
         [&] { return tyr.TransferFile(pc + "/none", "B:\\MEAS", 0); },
         {},
         "\"none\" Error getting source fileInfo"},
        {"mismatch",
         [&] { return tyr.TransferFile(mismatch, "B:\\MEAS", 0); },
         {},
         "Directory/file mismatch, continue ?"},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // A new prompter for each kind starts with an empty record and no leftover answers.
        // Ownership moves to the engine, and the plain pointer is kept to queue answers and to
        // read the record while that prompter is installed.
        auto fresh = std::make_unique<ScriptedChoicePrompter>();
        ScriptedChoicePrompter *asked = fresh.get();
        for (int a : kind.answersFirst)
            asked->PushChoice(a);
        engine.Questions().SetChoicePrompter(std::move(fresh));
        EXPECT_EQ(kind.start(), "Retry");
        ASSERT_TRUE(transferEnds());
        ASSERT_FALSE(asked->Asked().empty());
        EXPECT_EQ(asked->Asked().back().front(), kind.lastAsked);
        // A reply of "{wait}" means the server accepted a new transfer, so the unanswered question
        // has not left it busy.
        EXPECT_EQ(tyr.GetFile("B:\\MEAS\\INDEX.DDT", pc + "/next", 1), "{wait}");
        ASSERT_TRUE(transferEnds());
        EXPECT_EQ(window.StatusText(), "FINISHED");
    }
    // Leaving the destination-only question unanswered must not delete the peer's file.
    EXPECT_TRUE(std::filesystem::exists(instrument.root() + "/B/MEAS/up/extra.txt"));
}

namespace {

// Answers by running a function, as a user would while the dialog is open.
class ActingPrompter : public ChoicePrompter {
public:
    explicit ActingPrompter(std::function<int()> act) : m_act(std::move(act)) {}
    // The index returned by the function becomes the answer. The function runs inside the engine's
    // call, so whatever it does happens while the question counts as open.
    int Select(const std::vector<std::string> &, const StillAsked &) override { return m_act(); }
    bool Confirm(const std::string &, const StillAsked &) override { return false; }

private:
    std::function<int()> m_act;
};

} // namespace

TEST_F(TransferQuestions, ALinkLostWhileAQuestionIsOpenFreesTheServerForTheNextTransfer)
{
    // Comparing rfind at position 0 with 0 is a test for the beginning of the reply; the drives
    // after it are not checked here.
    ASSERT_EQ(tyr.DriveList().rfind("{name,", 0), 0u);
    const std::string copies = instrument.scratch() + "/copies";
    std::string during;
    // Everything in this function happens while upload() is still waiting further up the call
    // stack. The old peer dies, the server becomes free, a new peer and link are set up and a
    // catalogue copy starts, all before the old question returns its answer.
    engine.Questions().SetChoicePrompter(std::make_unique<ActingPrompter>([&] {
        peer->kill();
        EXPECT_TRUE(processUntil([&] { return tyr.Busy() == 0; }));
        // A killed process cannot remove its socket file, and binding a Unix socket to an existing
        // path fails, so the file goes before the new peer starts.
        std::filesystem::remove(instrument.socketPath());
        // The new process is started before the old object is destroyed. That order works because
        // kill() has already waited for the old process, so the old destructor sends no signals.
        peer = std::make_unique<Quayfsd>(instrument);
        EXPECT_EQ(tyr.SetConnection(tyrserver::CtNamedPipe, instrument.socketPath()), 0);
        during = tyr.GetIndexDDT(copies);
        // The new copy has to be running already when the stale answer is returned, or the test
        // would not show that the two are kept apart.
        EXPECT_EQ(tyr.Busy(), 1);
        return 2; // too late: nobody waits for it
    }));
    EXPECT_EQ(upload(), "Retry");
    EXPECT_EQ(during, "{wait}");
    ASSERT_TRUE(transferEnds());
    // This is the result of the catalogue copy, so the end of the abandoned upload has not
    // overwritten it.
    EXPECT_EQ(tyr.LastResult(), "{name},{internal flash},{removable}");
    EXPECT_EQ(TempTree::read(copies + "/Internal Flash.tmp/INDEX.DDT"),
              TempTree::read(instrument.root() + "/B/MEAS/INDEX.DDT"));
    // The late answer was Transfer, yet nothing may be copied: it belongs to a list that no longer
    // runs.
    EXPECT_EQ(uploaded(), "- - -");
    EXPECT_EQ(tyr.GetFile("B:\\MEAS\\INDEX.DDT", instrument.scratch() + "/next", 1), "{wait}");
    ASSERT_TRUE(transferEnds());
}

namespace {

/// Watches for the question dialog: runs @p onOpen once when it appears, and closes it after
/// @p giveUpMs should nothing else close it (so a question left open fails a test, not hangs it).
class QuestionWatch {
public:
    QuestionWatch(std::function<void()> onOpen, int giveUpMs) : m_onOpen(std::move(onOpen)), m_giveUpMs(giveUpMs)
    {
        // A modal dialog runs its own event loop, in which this timer keeps firing, so the watch
        // works although the test function itself is blocked in the call that asked.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
        m_timer.start();
    }
    bool opened() const { return m_opened; }
    /// The dialog had to be closed here: nothing else closed it.
    bool forced() const { return m_forced; }

private:
    void check()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The flag is set before the function runs, so a tick that arrives while the function
        // handles events does not run it again. The time limit counts from this moment, not from
        // the construction of the watch.
        if (!m_opened) {
            m_opened = true;
            m_since.start();
            if (m_onOpen)
                m_onOpen();
        } else if (m_since.elapsed() > m_giveUpMs) {
            // The flag lets the test tell this closing from one done by the program; rejecting the
            // dialog then lets the blocked call return.
            m_forced = true;
            dialog->reject();
        }
    }
    std::function<void()> m_onOpen;
    int m_giveUpMs;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_opened = false;
    bool m_forced = false;
};

} // namespace

TEST_F(TransferQuestions, AnOpenQuestionClosesWhenItsLinkDropsAndTheNextListStartsClean)
{
    // Here the real dialog is used instead of the scripted prompter, so its closing is tested too.
    engine.Questions().SetChoicePrompter(std::make_unique<DialogChoicePrompter>(&window));
    // The watch gives up after 8 seconds, later than the 5 seconds allowed below. A dialog that
    // stays open therefore fails the checks instead of blocking the run.
    QuestionWatch watch([&] { peer->kill(); }, 8000);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(upload(), "Retry");
    EXPECT_TRUE(watch.opened());
    EXPECT_FALSE(watch.forced()) << "the question stayed on screen after its link dropped";
    EXPECT_LT(took.elapsed(), 5000);
    ASSERT_TRUE(transferEnds());

    // The next client, on a new link, gets a list of its own.
    std::filesystem::remove(instrument.socketPath());
    peer = std::make_unique<Quayfsd>(instrument);
    // The upload that follows uses a file name the peer does not have, so it needs no answer and
    // must finish without a question on the new link.
    ASSERT_EQ(tyr.SetConnection(tyrserver::CtNamedPipe, instrument.socketPath()), 0);
    const std::string file = instrument.tree().write("pc/next.txt", "next");
    EXPECT_EQ(tyr.TransferFile(file, "B:\\MEAS", 1), "NoRetry");
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(TempTree::read(instrument.root() + "/B/MEAS/next.txt"), "next");
}

TEST_F(TransferQuestions, AnUploadAnswersInItsTimeThoughItsQuestionIsNotAnswered)
{
    engine.Questions().SetChoicePrompter(std::make_unique<DialogChoicePrompter>(&window));
    // One second is far below the 8 seconds of the watch, so the upload's own time limit has to be
    // what closes the dialog.
    engine.Lists().SetUploadTimeout(1000);
    // An empty function: nothing happens when the dialog appears, and it just stays unanswered.
    QuestionWatch watch(nullptr, 8000);
    QElapsedTimer took;
    took.start();
    // The empty reply marks a call that ran out of time, unlike "Retry", which is returned when a
    // question is cancelled or the link drops.
    EXPECT_EQ(upload(), "");
    EXPECT_TRUE(watch.opened());
    EXPECT_FALSE(watch.forced()) << "the question outlived its call";
    EXPECT_LT(took.elapsed(), 5000);
    // Its list stops, and the server is free again.
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(window.StatusText(), "CANCELLED");
    EXPECT_EQ(uploaded(), "- - -");
}

namespace {

// Builds a prompt as the script engine would send it. The two flags follow from the type: a
// destination-only prompt has no source, a source-only prompt has no destination, and the other
// types have both.
Quaylink::Packet promptPacket(uint16_t packetType, Quaylink::PromptType type, const std::string &src,
                              const std::string &dst)
{
    Quaylink::Packet p(packetType);
    const bool hasSource = type != Quaylink::PtDirDestinationOnly && type != Quaylink::PtFileDestinationOnly;
    const bool hasDestination = type != Quaylink::PtDirSourceOnly && type != Quaylink::PtFileSourceOnly;
    // The order of the fields is the packet's format, so it must match the order in which the
    // engine reads them. File information follows just for the sides whose flag is true, source
    // before destination.
    p << type << src << dst << ("B:\\MEAS\\" + src) << hasSource << hasDestination;
    if (hasSource)
        Quaylink::WriteFileInfoToPacket(p, Quaylink::FileInfo(src, 0x80, 10, 1), true);
    if (hasDestination)
        Quaylink::WriteFileInfoToPacket(p, Quaylink::FileInfo(dst, 0x80, 20, 2), true);
    // The packet is made anew from its payload, so the engine reads from wire data and not from
    // the object that was written to.
    return Quaylink::Packet::FromWire(packetType, 0, p.Payload());
}

// PtFileError is a packet type of its own, with an error code and no file information. It is not
// PtFileErrorPrompt, which is a prompt type inside a prompt packet and the key of the option for
// such errors.
Quaylink::Packet fileErrorPacket(uint32_t error, bool sourceMissing, const std::string &src,
                                 const std::string &dst)
{
    Quaylink::Packet p(Quaylink::PtFileError);
    p << error << sourceMissing << src << dst;
    return Quaylink::Packet::FromWire(Quaylink::PtFileError, 0, p.Payload());
}

struct PromptRule {
    const char *name;
    Quaylink::Packet packet;
    std::vector<std::string> asked; // empty: answered without a dialog
    const char *logged;             // a log line it adds, or null
};

} // namespace

// The engine's own rules, on prompt packets that reach it while a catalogue copy waits for a
// paused peer: what it answers by itself, what it asks and with which texts.
TEST_F(TransferQuestions, PromptPacketsGetTheirCaptionsChoicesAndLogLines)
{
    using namespace Quaylink;
    ASSERT_EQ(tyr.DriveList().rfind("{name,", 0), 0u);
    // The peer is frozen before the copy is requested, so the copy cannot finish and its script
    // stays the running one while the packets are delivered.
    peer->pause();
    ASSERT_EQ(tyr.GetIndexDDT(instrument.scratch() + "/copies"), "{wait}");
    // The checks below read the running script, so the test first waits until the log shows that
    // it has started.
    ASSERT_TRUE(processUntil([&] { return engine.LogText().find("Starting script") != std::string::npos; }));
    // Fixes the starting value: the option found as ToSkip after the loop must then come from the
    // Skip All answer given in between.
    ASSERT_EQ(engine.Lists().RunningScript()->PromptOption(PtFileBoth), ToTransfer);

    // Each row pairs a packet with the question and the log line expected for it. The catalogue
    // name is recognised in either case and below a folder, so "sub\index.ddt" raises no question,
    // while "sub\a.vbf" does and is shown as "a.vbf". Size and age differences are logged without
    // asking. A folder prompt carrying a file type has no texts of its own and shows the
    // placeholders. A null log text means that the row makes no claim about the log.
    const std::vector<PromptRule> rules = {
        {"catalogue",
         promptPacket(PtFilePrompt, PtFileBoth, "INDEX.DDT", "INDEX.DDT"),
         {},
         "\"INDEX.DDT\" exists on both"},
        {"catalogue lower case",
         promptPacket(PtFilePrompt, PtFileBoth, "sub\\index.ddt", "sub\\index.ddt"),
         {},
         nullptr},
        {"size",
         promptPacket(PtFilePrompt, PtFileSizeDiffers, "a.vbf", "a.vbf"),
         {},
         "a.vbf: Different file size"},
        {"newer",
         promptPacket(PtFilePrompt, PtFileSourceNewer, "a.vbf", "a.vbf"),
         {},
         "a.vbf: Source file is newer"},
        {"older",
         promptPacket(PtFilePrompt, PtFileSourceOlder, "a.vbf", "a.vbf"),
         {},
         "a.vbf: Source file is older"},
        {"source only",
         promptPacket(PtFilePrompt, PtFileSourceOnly, "a.vbf", "a.vbf"),
         {},
         "a.vbf exists only on source"},
        {"file both", promptPacket(PtFilePrompt, PtFileBoth, "sub\\a.vbf", "sub\\a.vbf"),
         withCaption("\"a.vbf\" exists on both", kFourChoices), "\"a.vbf\" exists on both"},
        {"destination only", promptPacket(PtFilePrompt, PtFileDestinationOnly, "b.vbf", "b.vbf"),
         withCaption("b.vbf exists only on destination", {"Skip", "Skip All"}), nullptr},
        {"file other", promptPacket(PtFilePrompt, PtFileErrorPrompt, "s", "d"),
         withCaption("\"s\" -> \"d\" (File error)", {"Skip"}), nullptr},
        {"dir both", promptPacket(PtDirPrompt, PtDirBoth, "m", "m"),
         withCaption("m exists on both", kFourChoices), nullptr},
        {"dir source only", promptPacket(PtDirPrompt, PtDirSourceOnly, "m", "m"),
         withCaption("m exists only on source", kFourChoices), nullptr},
        {"dir destination only", promptPacket(PtDirPrompt, PtDirDestinationOnly, "s", "d"),
         withCaption("d exists only on destination", {"Skip", "Skip All"}), nullptr},
        {"dir other", promptPacket(PtDirPrompt, PtFileBoth, "m", "m"),
         withCaption("[Title placeholder]", std::vector<std::string>(7, "Place holder")), nullptr},
        // GetIndexDDT skips file errors without asking.
        {"error source missing",
         fileErrorPacket(static_cast<uint32_t>(ErrSourceFileInfo), true, "x", "y"),
         {},
         "No source file: B:\\MEAS\\x, dstFileName: y"},
        {"error destination",
         fileErrorPacket(static_cast<uint32_t>(ErrIo), false, "s", "d"),
         {},
         "Failed, Destination error, srcFileName: s, dstFileName: d\r\n"},
    };
    PacketHandler injector(&engine, TransferEngine::kBaseMessage);
    for (const PromptRule &rule : rules) {
        SCOPED_TRACE(rule.name);
        // Skip, except "Skip All" for the one file prompt on both sides. A dialog nobody
        // expects gets Cancel, which the status line would show.
        if (!rule.asked.empty())
            answers->PushChoice(std::string(rule.name) == "file both" ? 1 : 0);
        const size_t before = answers->Asked().size();
        // The search starts at the old end of the log, so a similar line from an earlier row
        // cannot satisfy this one.
        const size_t logBefore = engine.LogText().size();
        injector.Deliver(rule.packet);
        // Handles the events queued for the engine at once, including any question they raise, so
        // the checks can follow directly.
        QCoreApplication::sendPostedEvents(&engine);
        if (rule.asked.empty()) {
            EXPECT_EQ(answers->Asked().size(), before);
        } else {
            ASSERT_EQ(answers->Asked().size(), before + 1);
            EXPECT_EQ(answers->Asked().back(), rule.asked);
        }
        if (rule.logged) {
            // The line break in front makes sure the text begins a line of the log and is not
            // merely part of another one.
            EXPECT_NE(engine.LogText().find(std::string("\r\n") + rule.logged, logBefore), std::string::npos)
                << engine.LogText().substr(logBefore);
        }
    }
    EXPECT_EQ(engine.Lists().RunningScript()->PromptOption(PtFileBoth), ToSkip)
        << "Skip All on a file both sides";
    // A question nobody expected would have been cancelled and would show up here, even if its row
    // had passed.
    EXPECT_EQ(window.StatusText().find("CANCELLED"), std::string::npos);
    EXPECT_TRUE(engine.Lists().IsTransferRunning()) << "the copy waited for the peer all along";
    // The copy still waits for the frozen peer, so it can end only after the peer goes on.
    peer->resume();
    ASSERT_TRUE(transferEnds());
}

// A peer's names with line breaks or a right-to-left override are shown escaped in the captions
// and log lines, so that they can neither break nor reverse the program's own words.
TEST_F(TransferQuestions, NamesThatWouldBreakOrReverseACaptionAreShownEscaped)
{
    using namespace Quaylink;
    ASSERT_EQ(tyr.DriveList().rfind("{name,", 0), 0u);
    peer->pause();
    ASSERT_EQ(tyr.GetIndexDDT(instrument.scratch() + "/copies"), "{wait}");
    ASSERT_TRUE(processUntil([&] { return engine.LogText().find("Starting script") != std::string::npos; }));
    // Printed as it is, the part after the line break would look like a log line of the program's
    // own.
    const std::string broken = "a\r\nOK: nothing was copied";
    // The three bytes are U+202E in UTF-8, which makes the text after it run from right to left:
    // the name would be displayed as "reportexe.txt". The letter t is no hex digit, so the escape
    // ends after AE.
    const std::string reversed = "report\xE2\x80\xAEtxt.exe";
    // The doubled backslashes in the expected texts stand for one visible backslash, so a line
    // break has to appear as the characters \r\n. The last three packets are filled inside lambdas
    // called on the spot, because their fields are written by separate statements.
    const std::vector<PromptRule> rules = {
        {"file both", promptPacket(PtFilePrompt, PtFileBoth, broken, broken),
         withCaption("\"a\\r\\nOK: nothing was copied\" exists on both", kFourChoices),
         "\"a\\r\\nOK: nothing was copied\" exists on both"},
        {"dir both", promptPacket(PtDirPrompt, PtDirBoth, reversed, reversed),
         withCaption("report\\u202Etxt.exe exists on both", kFourChoices), nullptr},
        {"dir destination only", promptPacket(PtDirPrompt, PtDirDestinationOnly, "s", reversed),
         withCaption("report\\u202Etxt.exe exists only on destination", {"Skip", "Skip All"}), nullptr},
        {"file other", promptPacket(PtFilePrompt, PtFileErrorPrompt, broken, reversed),
         withCaption("\"a\\r\\nOK: nothing was copied\" -> \"report\\u202Etxt.exe\" (File error)", {"Skip"}),
         nullptr},
        {"error source missing",
         fileErrorPacket(static_cast<uint32_t>(ErrSourceFileInfo), true, broken, reversed),
         {},
         "No source file: B:\\MEAS\\a\\r\\nOK: nothing was copied, dstFileName: report\\u202Etxt.exe"},
        // The log lines of the transfer itself show the names escaped too.
        {"begin file", [&] {
             Packet p(PtBeginFile);
             // The width of each number is part of the packet's format, hence the explicit 64-bit
             // type; the 7 comes back in the log as "7 bytes transferred".
             p << "B:\\MEAS\\" + broken << uint64_t(7);
             return p;
         }(), {}, "B:\\MEAS\\a\\r\\nOK: nothing was copied, 7 bytes transferred, "},
        {"created", [&] {
             Packet p(PtCreated);
             p << "/pc/" + broken;
             return p;
         }(), {}, "/pc/a\\r\\nOK: nothing was copied"},
        {"file deleted", [&] {
             Packet p(PtFileDeleted);
             // The code comes before the name, and with 0 the engine logs the file as deleted.
             p << uint32_t(0) << broken;
             return p;
         }(), {}, "Deleted file: a\\r\\nOK: nothing was copied"},
    };
    PacketHandler injector(&engine, TransferEngine::kBaseMessage);
    for (const PromptRule &rule : rules) {
        SCOPED_TRACE(rule.name);
        // Plain Skip settles one question without setting an option, so later rows are still
        // asked.
        if (!rule.asked.empty())
            answers->PushChoice(0);
        const size_t before = answers->Asked().size();
        const size_t logBefore = engine.LogText().size();
        injector.Deliver(rule.packet);
        QCoreApplication::sendPostedEvents(&engine);
        if (rule.asked.empty()) {
            EXPECT_EQ(answers->Asked().size(), before);
        } else {
            ASSERT_EQ(answers->Asked().size(), before + 1);
            EXPECT_EQ(answers->Asked().back(), rule.asked);
        }
        if (rule.logged) {
            EXPECT_NE(engine.LogText().find(std::string("\r\n") + rule.logged, logBefore), std::string::npos)
                << engine.LogText().substr(logBefore);
        }
        // Checked for each row, asked or not: the raw name must not have started a log line of its
        // own.
        EXPECT_EQ(engine.LogText().find("\r\nOK: nothing", logBefore), std::string::npos);
    }
    peer->resume();
    ASSERT_TRUE(transferEnds());
}
