/*
 * Checks that message texts reach the box, the application's last result, the log and any living
 * message record in the right form, and that answers come back as the expected codes. The fixture
 * swaps a scripted prompter in for the process-wide one, so ShowMessage ends at an object that
 * records the box and returns a queued answer or a default. The last result and the prompter are
 * shared state, so both are set before each fixture test, and the earlier prompter is put back
 * afterwards. The closing tests need no fixture: they look up string table entries and check the
 * shape of the version stamp.
 */
#include "common/appservices.h"
#include "common/messagerecord.h"
#include "common/messages.h"
#include "platform/ui/ui.h"
#include "support/scopedprocesslog.h"

#include <gtest/gtest.h>

#include <memory>

using namespace common;

namespace {

// Records the last result text as it was when each box appeared.
class ObservingPrompter : public ui::ScriptedPrompter {
public:
    // The sample is taken before the base class handles the box, so it holds what a user would
    // find in the last result while the box is open. Entry i belongs to box i of shown(), and the
    // tests use the same index for both.
    ui::Answer show(const ui::Message &message) override
    {
        lastResultAtShow.push_back(App().m_LastResult);
        return ScriptedPrompter::show(message);
    }
    std::vector<std::string> lastResultAtShow;
};

class Messages : public testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<ObservingPrompter>();
        prompter = p.get();
        // The raw pointer has to be taken before this move, which leaves p empty. The prompter
        // being replaced comes back and is kept for TearDown.
        previous = ui::setPrompter(std::move(p));
        App().m_LastResult = "OK";
    }
    void TearDown() override { ui::setPrompter(std::move(previous)); }

    // Borrowed, not owned: the object was handed to setPrompter, so the pointer is good only until
    // TearDown swaps it out.
    ObservingPrompter *prompter = nullptr;
    std::unique_ptr<ui::Prompter> previous;
};

TEST_F(Messages, ShowMessageSetsLastResultBeforeTheBox)
{
    EXPECT_EQ(ShowMessage("Error 5 getting function", MB_ICONERROR), IDOK);
    // An ASSERT, since the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(prompter->shown().size(), 1u);
    const ui::Message &m = prompter->shown()[0];
    EXPECT_EQ(m.text, "Error 5 getting function");
    EXPECT_EQ(m.title, "VexHaul");
    EXPECT_EQ(m.icon, ui::Icon::Error);
    EXPECT_EQ(m.buttons, ui::Buttons::Ok);
    // Already the new text and not the "OK" from SetUp, which shows that the result is stored
    // before the box opens.
    EXPECT_EQ(prompter->lastResultAtShow[0], "Error 5 getting function");
    EXPECT_EQ(App().m_LastResult, "Error 5 getting function");
}

// A file name in a message may hold bytes that are no UTF-8: they are shown escaped, in the box
// and in the last result; the message's own line breaks stay.
TEST_F(Messages, BytesThatAreNoTextAreShownEscaped)
{
    // The escape ends at the s, which is no hex digit, so this is the single byte 0xE9. UTF-8
    // would need a continuation byte after it, and s is none, so the byte comes out as the four
    // characters \xE9.
    ShowMessage("Cannot open /d/M\xe9sure.vbf:\nno such file");
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].text, "Cannot open /d/M\\xE9sure.vbf:\nno such file");
    EXPECT_EQ(App().m_LastResult, "Cannot open /d/M\\xE9sure.vbf:\nno such file");
}

TEST_F(Messages, ButtonsAndAnswersKeepTheirCodes)
{
    // One answer is queued for two boxes: the first takes Yes, the second finds the queue empty
    // and gets Cancel.
    prompter->push(ui::Answer::Yes);
    EXPECT_EQ(ShowMessage("Overwrite ?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(prompter->shown()[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(prompter->shown()[0].icon, ui::Icon::Question);
    // Unanswered questions get the safe answer.
    EXPECT_EQ(ShowMessage("Retry ?", MB_RETRYCANCEL | MB_ICONWARNING), IDCANCEL);
    EXPECT_EQ(prompter->shown()[1].icon, ui::Icon::Warning);
}

TEST_F(Messages, ShowMessageIdUsesTheStringTable)
{
    ShowMessageId(IDS_FILE_SAVE_ERROR);
    EXPECT_EQ(App().m_LastResult, "File save error");
    ShowMessageId(IDS_DELETE_PERMANENTLY, MB_YESNO);
    EXPECT_EQ(prompter->shown()[1].text, "Delete files permanently ?");

    // An id without a string still shows a box: the fallback text takes the same way as a normal
    // message, into the last result first.
    ShowMessageId(4242);
    EXPECT_EQ(prompter->shown()[2].text, "Unknown error resource string");
    EXPECT_EQ(prompter->lastResultAtShow[2], "Unknown error resource string");
    EXPECT_EQ(App().m_LastResult, "Unknown error resource string");
}

TEST_F(Messages, EveryBoxAndItsAnswerGoToTheLog)
{
    // Opened before the first box, so that all six lines are caught.
    vexhaul::test::ScopedProcessLog log;
    ShowMessage("The folder /data does not exist.\nChoose an existing folder.", MB_OK);
    prompter->push(ui::Answer::Yes);
    ShowMessageId(IDS_DELETE_PERMANENTLY, MB_YESNO);
    // This box bypasses ShowMessage and is logged all the same. No answer is queued for it, hence
    // Cancel.
    ui::prompter().show({"Overwrite m.xlsx?", "VexHaul", ui::Icon::Question, ui::Buttons::YesNoCancel});
    // A line break in a message becomes a blank here, which keeps each box on one log line.
    const std::vector<std::string> expected = {
        "ui: message box \"The folder /data does not exist. Choose an existing folder.\"",
        "ui: answer OK",
        "ui: message box \"Delete files permanently ?\"",
        "ui: answer Yes",
        "ui: message box \"Overwrite m.xlsx?\"",
        "ui: answer Cancel",
    };
    EXPECT_EQ(log.lines(), expected);
    // The boxes themselves are unchanged.
    EXPECT_EQ(prompter->shown()[0].text, "The folder /data does not exist.\nChoose an existing folder.");
}

// A record keeps what ShowMessage showed while it lived, as shown, and the boxes still reach the
// prompter and their answers come back.
TEST_F(Messages, ARecordKeepsTheShownTextsAndPassesEveryBoxOn)
{
    ShowMessage("before the record");
    std::vector<std::string> kept;
    {
        const MessageRecord record;
        prompter->push(ui::Answer::Yes);
        EXPECT_EQ(ShowMessage("Overwrite ?", MB_YESNO | MB_ICONQUESTION), IDYES);
        ShowMessage("Cannot open /d/M\xe9sure.vbf");
        // Taken while the record is alive; the copy outlives it and is compared after a later
        // message.
        kept = record.Texts();
    }
    ShowMessage("after the record");
    EXPECT_EQ(kept, (std::vector<std::string>{"Overwrite ?", "Cannot open /d/M\\xE9sure.vbf"}));
    EXPECT_EQ(prompter->texts(), (std::vector<std::string>{"before the record", "Overwrite ?",
                                                           "Cannot open /d/M\\xE9sure.vbf", "after the record"}));
}

// Records nest, each keeping what was shown while it lived; a box shown other than through
// ShowMessage (a held-back box shown after its call) is nobody's message.
TEST_F(Messages, RecordsNestAndKeepOnlyShowMessagesBoxes)
{
    const MessageRecord outer;
    ShowMessage("outer one");
    std::vector<std::string> inner;
    {
        const MessageRecord record;
        ShowMessage("inner");
        // Counts among the four boxes of the prompter but appears in neither record.
        ui::prompter().show({"held back before", kAppTitle, ui::Icon::Error, ui::Buttons::Ok});
        inner = record.Texts();
    }
    ShowMessage("outer two");
    EXPECT_EQ(inner, std::vector<std::string>{"inner"});
    // The outer record goes on collecting while the inner one lives, so "inner" is in both.
    EXPECT_EQ(outer.Texts(), (std::vector<std::string>{"outer one", "inner", "outer two"}));
    EXPECT_EQ(prompter->shown().size(), 4u);
    EXPECT_EQ(JoinedMessages(outer.Texts()), "outer one\ninner\nouter two");
}

TEST(StringTable, LookupAndMissingEntry)
{
    // A failed lookup leaves the argument as it was, so a caller can preset its own default text.
    std::string text = "unchanged";
    EXPECT_FALSE(LoadStringId(1, text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(LoadStringId(IDS_CONVERTING_FILES, text));
    EXPECT_EQ(text, "Converting files ...");
    // The entry comes back raw: the %s is not filled in and the line breaks are kept.
    EXPECT_TRUE(LoadStringId(10126, text));
    EXPECT_EQ(text, "Invalid file: %s\nQuit program and restart instrument\nto regenerate the file");
}

TEST(VersionStamp, IsFixedPrefixAndVersionText)
{
    EXPECT_EQ(GetFileVersionStamp(), "v1.0/" + App().m_VersionText);
    // Three dots mean a version text of four parts.
    EXPECT_EQ(std::count(App().m_VersionText.begin(), App().m_VersionText.end(), '.'), 3);
}

} // namespace
