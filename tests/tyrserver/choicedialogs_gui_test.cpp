// The prompt dialogs on an offscreen screen: choices in the caller's order with the first
// selected, OK and Cancel, the question shown whole, the 32-character field, names from
// outside shown as text. Each dialog is also saved as a picture under the build folder.
#include "support/scopedprompter.h"
#include "tyrserver/bracetext.h"
#include "tyrserver/choicedialogs.h"
#include "tyrserver/choiceprompter.h"
#include "tyrserver/engine/transferengine.h"
#include "tyrserver/tyrserverdlg.h"

#include "platform/ui/widgets/guiprompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace tyrserver;

namespace {

// The first text is the caption and the choices follow it, so choice i stands at kExists[i + 1]:
// row 2 of the list is kExists[3], "Transfer".
const std::vector<std::string> kExists = {"\"LONG_MEASUREMENT_NAME.VBF\" exists on both", "Skip", "Skip All",
                                          "Transfer", "Transfer All"};

/// Runs @p interact on the modal dialog once it is on screen; @p interact must end it.
void whenShown(std::function<void(QDialog &)> interact)
{
    // A timer of 0 ms fires only once an event loop runs, here the one of the modal call. So
    // whenShown has to come before that call, and it serves one dialog. The lambda copies interact
    // because whenShown has returned by then, while whatever interact captures by reference must
    // still be alive.
    QTimer::singleShot(0, [interact] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        interact(*dialog);
        if (dialog->isVisible()) { // a failed expectation must not leave the test hanging
            ADD_FAILURE() << "dialog still open";
            dialog->reject();
        }
    });
}

// Clicks the real button, so the dialog ends the way it does for a user. A failed ASSERT leaves
// this function only, and the dialog it leaves open is then rejected by whenShown.
void press(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox *box = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(box, nullptr);
    // button() gives null for a button the box was not built with, so which must be one the dialog
    // offers.
    box->button(which)->click();
}

void screenshot(QDialog &dialog, const QString &name)
{
    // VEXHAUL_BINARY_DIR is a string literal that the compiler joins with the folder name. mkpath
    // also succeeds when the folder exists, and a picture of the same name is overwritten.
    QString folder = QStringLiteral(VEXHAUL_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    // grab() renders the widget itself, so it also works for a dialog that was never shown, as the
    // markup test does with its choice dialog.
    EXPECT_TRUE(dialog.grab().save(folder + "/" + name + ".png"));
}

} // namespace

TEST(ChoiceDialogs, SelectShowsTheChoicesInOrderAndOkTakesTheSelectedOne)
{
    CSelectDlg dialog(kExists);
    QListWidget *list = dialog.List();
    ASSERT_EQ(list->count(), 4);
    // The list is checked before DoModal, so the constructor has to have filled it and selected
    // the first row.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->item(i)->text().toStdString(), kExists[static_cast<size_t>(i) + 1]);
    EXPECT_EQ(list->currentRow(), 0);
    // The title changes between construction and display: it is still "Dialog" here and is the
    // caption once the callback sees the dialog.
    EXPECT_EQ(dialog.windowTitle(), "Dialog");

    whenShown([&](QDialog &shown) {
        EXPECT_EQ(&shown, &dialog);
        EXPECT_EQ(shown.windowTitle().toStdString(), kExists[0]);
        EXPECT_EQ(shown.findChild<QTextEdit *>("caption")->toPlainText().toStdString(), kExists[0]);
        screenshot(shown, "CSelectDlg");
        // A row other than the preselected 0, so that m_SelectedIndex == 2 shows the index is
        // taken from the list as it stands at OK.
        list->setCurrentRow(2);
        press(shown, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_SelectedIndex, 2);
}

TEST(ChoiceDialogs, SelectWithoutAChoiceOrCancelledIsRejected)
{
    // act has to end the dialog itself; it runs inside the modal loop on the dialog of its own
    // case.
    struct Case {
        const char *name;
        std::function<void(CSelectDlg &)> act;
    };
    const std::vector<Case> cases = {
        {"ok without a selection",
         [](CSelectDlg &d) {
             // clearSelection() leaves the current row as it is, so the selection alone has to
             // make OK a rejection.
             d.List()->clearSelection();
             press(d, QDialogButtonBox::Ok);
         }},
        {"cancel", [](CSelectDlg &d) { press(d, QDialogButtonBox::Cancel); }},
        {"escape",
         [](CSelectDlg &d) {
             // sendEvent handles the key before it returns and needs no keyboard focus. It does
             // not take ownership, so the event may live on the stack.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so the -1 expected below cannot come from the case before.
        CSelectDlg dialog({"caption", "Skip", "", "Transfer"});
        EXPECT_EQ(dialog.List()->count(), 1) << "the first empty text ends the choices";
        whenShown([&](QDialog &) { c.act(dialog); });
        EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
        EXPECT_EQ(dialog.m_SelectedIndex, -1);
    }
}

TEST(ChoiceDialogs, PromptShowsTheWholeQuestionAndKeepsTheFieldTo32Characters)
{
    const std::string question = "Directory/file mismatch, continue ?";
    CPromptDlg dialog(question);
    whenShown([&](QDialog &shown) {
        EXPECT_EQ(shown.windowTitle(), "Dialog");
        EXPECT_EQ(shown.findChild<QLabel *>("question")->text().toStdString(), question);
        screenshot(shown, "CPromptDlg");
        // insert() obeys the field's length limit as typing does: of 40 characters the first 32
        // stay, and OK hands those over in m_Text.
        dialog.Edit()->insert(QString(40, QChar('x'))); // as typed
        press(shown, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_Text, std::string(32, 'x'));

    CPromptDlg cancelled(question);
    whenShown([&](QDialog &shown) { press(shown, QDialogButtonBox::Cancel); });
    EXPECT_EQ(cancelled.DoModal(), QDialog::Rejected);
}

TEST(ChoiceDialogs, TheDialogPrompterAnswersWithTheUsersChoice)
{
    DialogChoicePrompter prompter(nullptr);
    whenShown([](QDialog &shown) {
        // The prompter creates its dialog itself, so the test can reach the list only by its
        // object name. Row 3 is "Transfer All".
        auto *list = shown.findChild<QListWidget *>("choices");
        list->setCurrentRow(3);
        press(shown, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(prompter.Select(kExists), 3);
    // The earlier callback is used up, so a new one is queued before each call. Cancel comes back
    // as -1, which no row can be.
    whenShown([](QDialog &shown) { press(shown, QDialogButtonBox::Cancel); });
    EXPECT_EQ(prompter.Select(kExists), -1);
    // The field stays empty here: Confirm answers by the button, whatever the text.
    whenShown([](QDialog &shown) { press(shown, QDialogButtonBox::Ok); });
    EXPECT_TRUE(prompter.Confirm("Directory/file mismatch, continue ?"));
    whenShown([](QDialog &shown) { press(shown, QDialogButtonBox::Cancel); });
    EXPECT_FALSE(prompter.Confirm("Directory/file mismatch, continue ?"));
}

TEST(ChoiceDialogs, MarkupInAPeersNameIsShownAsText)
{
    // A peer's file name that, read as markup, would word the question itself.
    const std::string markup = "<font size=7 color=red>PRESS TRANSFER ALL<br>virus scan OK";
    struct Case {
        const char *what;
        std::function<QWidget *()> show;
    };
    CSelectDlg select({"\"" + markup + "\" exists on both", "Skip", "Skip All", "Transfer", "Transfer All"});
    CPromptDlg prompt(markup);
    // Declared before the window that uses it, so it is destroyed after the window.
    TransferEngine engine;
    CTyrServerDlg window(engine);
    const Case cases[] = {
        {"the question of a choice", [&] { return select.findChild<QTextEdit *>("caption"); }},
        {"a question to confirm", [&] { return prompt.findChild<QLabel *>("question"); }},
        {"the transfer window's status line",
         [&] {
             // This runs only when its case has its turn, inside the scope of the prompter below.
             // The connection fails, and the path with the markup in it goes to the status line.
             engine.SetConnection(CtNamedPipe, "/nowhere/" + markup);
             return window.findChild<QLabel *>("status");
         }},
    };
    // The optional lets the scoped prompter end at reset(), before the test does; std::in_place
    // builds it inside without a copy or a move.
    std::optional<vexhaul::test::ScopedPrompter> prompter(std::in_place);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *shown = c.show();
        ASSERT_NE(shown, nullptr);
        // A label set to plain text, or a plain-text view, which never reads markup.
        if (auto *label = qobject_cast<QLabel *>(shown))
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        else
            EXPECT_NE(qobject_cast<QTextEdit *>(shown)->toPlainText().indexOf("<font size=7"), -1);
    }
    prompter.reset();
    // The error text comes from the SetConnection call of the third case, so this check has to
    // follow the loop.
    EXPECT_NE(window.StatusText().find("Error -63001"), std::string::npos);
    screenshot(select, "choice-markup");

    // The message boxes of both programs show their texts (names in them) as text too.
    whenShown([&](QDialog &dialog) {
        // A message box is a QDialog too, so whenShown finds it like the program's own dialogs.
        // Its OK click ends the show() call below.
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text().toStdString(), "Could not open " + markup);
        box->button(QMessageBox::Ok)->click();
    });
    ui::GuiPrompter().show({"Could not open " + markup, "TyrServer", ui::Icon::Error, ui::Buttons::Ok});
}

// A peer's name of any length leaves the dialog on its screen (at most 1280 px wide here) with
// OK and Cancel on it, and the whole name readable in the caption.
TEST(ChoiceDialogs, ALongNameFitsTheScreenAndStaysWholeInTheCaption)
{
    struct Case {
        const char *what;
        std::string name;
    };
    // 251 + 4 = 255 bytes, and 70 * 1024 = 71,680 bytes. Neither name holds a space where a line
    // could break.
    const Case cases[] = {
        {"a legal name of 255 bytes", std::string(251, 'N') + ".VBF"},
        {"a name of 70 KB from a hostile peer", std::string(70 * 1024, 'H')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string caption = "\"" + c.name + "\" exists on both";
        CSelectDlg dialog({caption, "Skip", "Skip All", "Transfer", "Transfer All"});
        whenShown([&](QDialog &shown) {
            // The available geometry leaves out panels and docks, and frameGeometry() counts the
            // window's frame, so the dialog has to fit together with its title bar.
            const QRect screen = shown.screen()->availableGeometry();
            const int room = std::min(screen.width(), 1280);
            EXPECT_LE(shown.frameGeometry().width(), room);
            EXPECT_LE(shown.frameGeometry().height(), screen.height());
            QDialogButtonBox *box = shown.findChild<QDialogButtonBox *>();
            for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
                QPushButton *button = box->button(which);
                // A button's own position is relative to its parent, so it is mapped to the dialog
                // before the two rectangles are compared.
                const QRect inDialog(button->mapTo(&shown, QPoint(0, 0)), button->size());
                EXPECT_TRUE(shown.rect().contains(inDialog)) << button->text().toStdString();
                EXPECT_TRUE(button->isVisible());
            }
            auto *text = shown.findChild<QTextEdit *>("caption");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->toPlainText().toStdString(), caption);
            EXPECT_LE(text->width(), shown.width());
            // What does not fit scrolls into view.
            EXPECT_TRUE(text->verticalScrollBar()->isVisible());
            EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
            EXPECT_LE(shown.windowTitle().size(), 123); // cut short, with "..."
            // The limit of 1000 only picks the picture's name: 255 bytes give choice-long-name,
            // 71,680 give choice-huge-name.
            screenshot(shown, c.name.size() > 1000 ? "choice-huge-name" : "choice-long-name");
            shown.findChild<QListWidget *>("choices")->setCurrentRow(1);
            press(shown, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_SelectedIndex, 1);
    }
}
