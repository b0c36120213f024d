// The Options dialog and the About box, driven through their controls.
#include "apptest_helper.h"

#include "app/aboutdlg.h"
#include "app/optionsdlg.h"
#include "platform/version/version.h"
#include "support/scopedenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace app;

using vexhaul::test::AppTestEnvironment;

namespace {

// Finds a child by its Qt object name and its widget type; both must match. ASSERT_NE cannot be
// used in a function that returns a value, so a missing control is recorded as a failure and null
// is returned.
template <class W> W *control(QWidget &dialog, const char *name)
{
    W *w = dialog.findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

std::string editText(QWidget &dialog, const char *name)
{
    return control<QLineEdit>(dialog, name)->text().toStdString();
}

} // namespace

// Follows the settings in a full circle: from the store into the fields, through Apply into both
// the application object and the store, and back into a second dialog.
TEST(AppOptionsDialog, DriveLettersRoundTripAndFoldersLoseTrailingSlashes)
{
    AppTestEnvironment env;
    env.storeFoldersOutsideData();
    auto app = env.makeApp();
    COptionsDlg dialog(*app);
    dialog.OnInitDialog();
    EXPECT_EQ(editText(dialog, "edit1004"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(control<QLineEdit>(dialog, "edit1004")->maxLength(), 26);
    EXPECT_EQ(editText(dialog, "edit1002"), env.tree.path("user/measurements"));
    EXPECT_EQ(control<QComboBox>(dialog, "combo1018")->currentText(), "Tab");
    EXPECT_EQ(control<QComboBox>(dialog, "combo1019")->currentText(), "default");
    EXPECT_TRUE(control<QCheckBox>(dialog, "check2100")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(dialog, "check1021")->isChecked());

    // Lower case, blanks, the comma and the digit are put in on purpose: only the letters A, C and
    // Z may survive.
    control<QLineEdit>(dialog, "edit1004")->setText("a c, z 9");
    control<QLineEdit>(dialog, "edit1002")->setText(QString::fromStdString(env.tree.path("new/measurements") + "//"));
    control<QComboBox>(dialog, "combo1018")->setEditText("Semicolon");
    control<QComboBox>(dialog, "combo1019")->setEditText("2");
    control<QCheckBox>(dialog, "check1020")->setChecked(true);
    control<QCheckBox>(dialog, "check2100")->setChecked(false);
    control<QPushButton>(dialog, "buttonApply")->click();

    // One flag per drive letter, with A at index 1 and C at index 3; index 0 belongs to no letter.
    // Z is the next to last character.
    EXPECT_EQ(app->m_strDrivemap, "0101000000000000000000000010");
    // Both slashes appended above are gone, in memory as well as in the store.
    EXPECT_EQ(app->m_strHomeFolder, env.tree.path("new/measurements"));
    EXPECT_EQ(env.stored("HomeFolder"), env.tree.path("new/measurements"));
    EXPECT_EQ(env.stored("SeparatorType"), "Semicolon");
    EXPECT_EQ(env.stored("Decimals"), "2");
    EXPECT_EQ(env.stored("Separate"), "1");
    EXPECT_EQ(env.stored("OptionCache"), "0");
    EXPECT_TRUE(env.prompter->texts().empty());

    // A new dialog must rebuild the letters from the flags, so they come back in upper case and
    // without the other characters.
    COptionsDlg reopened(*app);
    reopened.OnInitDialog();
    EXPECT_EQ(editText(reopened, "edit1004"), "ACZ");
}

TEST(AppOptionsDialog, AFolderThatCannotBeMadeKeepsItsSettingAndOkKeepsTheDialogOpen)
{
    AppTestEnvironment env;
    env.storeFoldersOutsideData();
    // A regular file stands where a parent folder would be needed, so creating the folder fails
    // whatever rights the test runs with.
    const std::string blocker = env.tree.write("blocker", "x");
    auto app = env.makeApp();
    COptionsDlg dialog(*app);
    dialog.OnInitDialog();
    dialog.show();
    control<QLineEdit>(dialog, "edit1007")->setText(QString::fromStdString(blocker + "/templates"));
    control<QPushButton>(dialog, "button1")->click();
    EXPECT_EQ(env.prompter->texts(),
              std::vector<std::string>{blocker + "/templates does not exist.\nChoose an existing folder."});
    // The refused path reaches neither the application object nor the store; both keep the earlier
    // folder.
    EXPECT_EQ(app->m_strTemplateFolder, env.tree.path("user/templates"));
    EXPECT_EQ(env.stored("TemplateFolder"), env.tree.path("user/templates"));
    EXPECT_TRUE(dialog.isVisible());
    // QDialog::Rejected is also 0, so this value alone would not tell an open dialog from a
    // cancelled one; the visibility check before it does.
    EXPECT_EQ(dialog.result(), 0);

    // The same dialog must stay usable after a refusal: with a good folder in the field, OK closes
    // it.
    control<QLineEdit>(dialog, "edit1007")->setText(QString::fromStdString(env.tree.path("user/templates")));
    control<QPushButton>(dialog, "button1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AppOptionsDialog, ATransferFolderOthersCanChangeIsRefusedByName)
{
    AppTestEnvironment env;
    env.storeFoldersOutsideData();
    const std::string shared = env.tree.mkdir("shared");
    // The mode is set explicitly because the one given when a folder is created is reduced by the
    // process's umask, which could take away the write permission for others that this case needs.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    auto app = env.makeApp();
    COptionsDlg dialog(*app);
    dialog.OnInitDialog();
    dialog.show();
    control<QLineEdit>(dialog, "edit1005")->setText(QString::fromStdString(shared));
    control<QPushButton>(dialog, "button1")->click();
    ASSERT_EQ(env.prompter->texts().size(), 1u);
    // Only the folder's path is looked for, so the wording of the message may change without
    // breaking the test.
    EXPECT_NE(env.prompter->texts()[0].find(shared), std::string::npos) << env.prompter->texts()[0];
    EXPECT_EQ(app->m_strTransferFolder, env.tree.path("user/transfer"));
    EXPECT_EQ(env.stored("TransferFolder"), env.tree.path("user/transfer"));
    EXPECT_TRUE(dialog.isVisible());

    // A new folder is made for this user alone and taken.
    const std::string mine = env.tree.path("mine/transfer");
    control<QLineEdit>(dialog, "edit1005")->setText(QString::fromStdString(mine));
    control<QPushButton>(dialog, "button1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(env.stored("TransferFolder"), mine);
    struct stat st {};
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode; what remains must be read, write and search
    // for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Three copies of a setting are told apart here: the stored one, the application's member and the
// dialog's field. Opening overwrites the member from the store, and Cancel must leave the store as
// it was.
TEST(AppOptionsDialog, OpeningReloadsFromTheFileAndCancelWritesNothing)
{
    AppTestEnvironment env;
    env.storeFoldersOutsideData();
    env.storeSettings({{"HomeFolder", ""}, {"SeparatorType", "Comma"}});
    auto app = env.makeApp();
    app->m_strSeparatorType = "Semicolon"; // changed in memory only (an automation client)
    COptionsDlg dialog(*app);
    // Stands in for the interactive folder dialog, which would wait for a user. The title it
    // checks shows that the button pressed below belongs to the template folder.
    dialog.SetFolderChooser([](const std::string &title, const std::string &) {
        EXPECT_EQ(title, "Choose template folder");
        return std::string("/chosen");
    });
    dialog.OnInitDialog();
    EXPECT_EQ(app->m_strSeparatorType, "Comma");
    // An empty folder setting shows the default, which becomes a setting only when applied.
    EXPECT_EQ(editText(dialog, "edit1002"), env.tree.path("home/Documents/Vexmoor/Downloaded Measurements"));
    control<QPushButton>(dialog, "button1008")->click();
    EXPECT_EQ(editText(dialog, "edit1007"), "/chosen");
    // Browsing changes only the text in the field; the dialog's member still holds the folder
    // loaded at opening.
    EXPECT_EQ(dialog.m_strTemplateFolder, env.tree.path("user/templates"));
    control<QPushButton>(dialog, "button2")->click();
    EXPECT_EQ(env.stored("HomeFolder"), "");
    // A key that was never stored reads as "<absent>", unlike HomeFolder, which is stored but
    // empty. Neither the displayed default folder nor the drive letters may be written by Cancel.
    EXPECT_EQ(env.stored("Drivemap"), "<absent>");
}

// Each folder field is wide enough to show its path whole: the default measurement folder and
// paths longer than the fields were made for. The paths are only shown, so they are the same
// wherever the test's files lie: a field widens only so far, and a longer temporary folder would
// otherwise make them scroll.
TEST(AppOptionsDialog, TheFolderFieldsShowTheirPathsWhole)
{
    AppTestEnvironment env;
    const std::string home = "/home/surveyor";
    // Must be in place before the dialog is initialised, because the default measurement folder
    // shown for the empty HomeFolder is derived from HOME.
    vexhaul::test::ScopedEnv homeVariable("HOME", home);
    const std::string deep = home + "/Work/Measurements of the harbour survey, spring";
    env.storeSettings({{"HomeFolder", ""}, {"TemplateFolder", deep + "/Report templates"}, {"TransferFolder", deep}});
    auto app = env.makeApp();
    COptionsDlg dialog(*app);
    dialog.OnInitDialog();
    dialog.show();
    // Lets the pending show and layout events run, so that the field widths and cursor positions
    // measured below are the final ones.
    QApplication::processEvents();
    for (const char *name : {"edit1002", "edit1005", "edit1007"}) {
        SCOPED_TRACE(name);
        QLineEdit *edit = control<QLineEdit>(dialog, name);
        const auto cursor = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
        // The cursor is expected at the start of the text when the dialog opens. If it stood at
        // the end, moving it there would cover no distance and the width check below would fail.
        const int start = cursor().center().x();
        // Moving to the end makes a field that is too narrow scroll. A text 400 pixels wide in a
        // 300 pixel field would then move the cursor by about 300 only, which is less than the
        // text's width.
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
        // Not scrolled: the cursor went as far as the whole text is wide.
        EXPECT_GE(cursor().center().x() - start + 1, edit->fontMetrics().horizontalAdvance(edit->text()))
            << edit->text().toStdString();
        // The cursor rectangle is in the field's own coordinates, so its right edge can be
        // compared with the width directly.
        EXPECT_LE(cursor().right(), edit->width());
    }
    EXPECT_EQ(editText(dialog, "edit1002"), home + "/Documents/Vexmoor/Downloaded Measurements");
    EXPECT_EQ(editText(dialog, "edit1007"), deep + "/Report templates");
}

TEST(AppAboutBox, ShowsTheShortenedVersionAndTheCopyright)
{
    CAboutDlg dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "About VexHaul");
    const std::string full = version::kText;
    EXPECT_EQ(control<QLabel>(dialog, "static1016")->text().toStdString(),
              "VexHaul Version " + full.substr(0, full.rfind('.')) + " ");
    EXPECT_EQ(control<QLabel>(dialog, "static1017")->text().toStdString(), version::kLegalCopyright);
    // With plain text, Qt does not guess from the content whether the label holds markup, so the
    // characters appear as they are.
    EXPECT_EQ(control<QLabel>(dialog, "static1016")->textFormat(), Qt::PlainText);
}
