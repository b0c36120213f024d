// The Qt connection chooser and setup editor, driven offscreen; screenshots go to
// build/test/screenshots/.

#include "vexsrvworld.h"

#include "platform/vexsrv/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

using vexsrvtest::WorldScope;

namespace {

// Call it before pressing a button that closes the dialog. A picture that cannot be written fails
// the test.
void SaveShot(QWidget *dialog, const char *name)
{
    const QString folder = QStringLiteral(VEXHAUL_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString file = folder + "/" + name + ".png";
    EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
}

/// Runs @p handle on the next modal dialog once it is shown; a dialog the handler left open
/// (a failed assertion) is cancelled, so no test hangs.
void OnDialog(std::function<void(QDialog *)> handle)
{
    // The timer fires once an event loop runs, which is the dialog's own while SelectConnection or
    // EditSetup blocks. OnDialog must therefore be called before them, once per dialog. The
    // handler is copied because OnDialog has returned by then; it may capture the test's locals by
    // reference since the blocked call keeps them alive.
    QTimer::singleShot(0, [handle] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // In here ASSERT leaves only this lambda; the test itself goes on after the dialog call.
        ASSERT_TRUE(dialog);
        handle(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// The dialog must have a button box with this standard button, as neither lookup is checked. A
// click on a disabled button does nothing.
void Press(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    dialog->findChild<QDialogButtonBox *>()->button(which)->click();
}

TEST(VexSrvDialogs, ChooserListsTheWorldAndGivesTheConnection)
{
    WorldScope world;
    std::string error;
    // Must come before the broken manifest is written: that write creates the world folder, and an
    // existing world is not seeded.
    vexsrv::ListWorld(world.world(), error); // seeds the demo instruments
    world.tree().write("world/zz-broken/instrument.ini", "[Instrument]\nModel=vex575\n");
    auto gui = vexsrv::MakeDialogGui();
    ASSERT_TRUE(gui);

    bool cancel = true;
    std::string chosen;
    OnDialog([&](QDialog *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>("instrumentList");
        // Three seeded instruments and the broken one. The "zz-" prefix sorts it last, at row 3,
        // and vex575-file is at row 2.
        ASSERT_EQ(list->topLevelItemCount(), 4);
        EXPECT_EQ(list->topLevelItem(2)->text(0), "vex575-file");
        EXPECT_EQ(list->topLevelItem(2)->text(3), "3001234");
        // The broken instrument is listed greyed with its reason.
        EXPECT_FALSE(list->topLevelItem(3)->flags() & Qt::ItemIsEnabled);
        EXPECT_TRUE(list->topLevelItem(3)->toolTip(0).contains("no memory in Memories"));
        EXPECT_TRUE(dialog->findChild<QLabel *>("message")->text().contains("no memory in Memories"));
        list->setCurrentItem(list->topLevelItem(2));
        SaveShot(dialog, "vexsrv_chooser");
        Press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(gui->SelectConnection(",{{client={vexhaul,1,2},interactive}}", "", "", cancel, chosen));
    EXPECT_FALSE(cancel);
    EXPECT_EQ(chosen, "vex575.usb,{instrument=vex575-file}");

    // The models asked for filter the list; a stored connection preselects its instrument.
    OnDialog([&](QDialog *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>("instrumentList");
        // vex407 is filtered out. "modem" in the request matches no instrument and does no harm.
        EXPECT_EQ(list->topLevelItemCount(), 3); // vex412, vex575 and the broken one
        ASSERT_TRUE(list->currentItem());
        EXPECT_EQ(list->currentItem()->text(0), "vex575-file");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    chosen = "unchanged";
    ASSERT_TRUE(gui->SelectConnection("vex575.usb,{instrument=vex575-file,{client={vexhaul,1,2}}}",
                                      "vex412,vex575,modem", "", cancel, chosen));
    EXPECT_TRUE(cancel);
    // A cancel still returns true; it shows in the flag alone, and the caller's connection text is
    // left as it was.
    EXPECT_EQ(chosen, "unchanged");
}

/// Names from the world's folders are shown as plain text: a mark that turns the direction of the
/// text around it is shown escaped, so "evil<U+202E>txt.exe" never reads "evilexe.txt".
TEST(VexSrvDialogs, ChooserShowsOutsideNamesAsPlainText)
{
    WorldScope world;
    const std::string rlo = "\xE2\x80\xAE";
    // Writing this manifest first creates the world, so no demo instruments are seeded and the
    // list has one row.
    world.tree().write("world/evil" + rlo + "txt.exe/instrument.ini",
                       "[Instrument]\nModel=vex412\nSerial=12" + rlo + "34\nMemories=Internal\n");
    world.tree().mkdir("world/evil" + rlo + "txt.exe/Internal");
    auto gui = vexsrv::MakeDialogGui();
    ASSERT_TRUE(gui);
    // A failed ASSERT in the handler does not stop the test, so this flag shows that the handler
    // got past its checks.
    bool seen = false;
    OnDialog([&](QDialog *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>("instrumentList");
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "evil\\u202Etxt.exe");
        EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(), "12\\u202E34");
        for (int column = 0; column < list->columnCount(); ++column)
            EXPECT_FALSE(list->topLevelItem(0)->text(column).contains(QChar(0x202E))) << column;
        SaveShot(dialog, "vexsrv_chooser_direction_mark");
        seen = true;
        // No row was selected by the test: the chooser makes one current by itself, so Ok has a
        // connection to give.
        Press(dialog, QDialogButtonBox::Ok);
    });
    bool cancel = true;
    std::string chosen;
    ASSERT_TRUE(gui->SelectConnection("", "", "", cancel, chosen));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(cancel);
    // The connection names the instrument by its real folder name.
    EXPECT_NE(chosen.find("evil" + rlo + "txt.exe"), std::string::npos) << chosen;
}

TEST(VexSrvDialogs, ChooserPreselectsFromAStoredConnectionNestedAHundredThousandDeep)
{
    // A template's stored text offered to the chooser, however deep its lists nest.
    WorldScope world;
    std::string error;
    vexsrv::ListWorld(world.world(), error);
    auto gui = vexsrv::MakeDialogGui();
    ASSERT_TRUE(gui);
    const int depth = 100000;
    // The instrument option sits under 100000 opening braces. Reading it with one recursive call
    // per level could exhaust the stack, while the option must still be found.
    const std::string request =
        "vex575.usb," + std::string(depth, '{') + "instrument=vex575-file" + std::string(depth, '}');
    OnDialog([&](QDialog *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>("instrumentList");
        ASSERT_TRUE(list->currentItem());
        // This instrument is third in the list, so merely starting on the first row would not
        // pass.
        EXPECT_EQ(list->currentItem()->text(0), "vex575-file");
        Press(dialog, QDialogButtonBox::Ok);
    });
    bool cancel = true;
    std::string chosen;
    ASSERT_TRUE(gui->SelectConnection(request, "", "", cancel, chosen));
    EXPECT_FALSE(cancel);
    // The answer is the instrument's own short connection text, not the nested request handed
    // back.
    EXPECT_EQ(chosen, "vex575.usb,{instrument=vex575-file}");
}

TEST(VexSrvDialogs, ChooserSaysWhenTheWorldIsAFile)
{
    WorldScope world;
    world.tree().write("world", "x");
    auto gui = vexsrv::MakeDialogGui();
    // Starts as false, so the true expected below has to come from the dialog.
    bool cancel = false;
    std::string chosen;
    OnDialog([&](QDialog *dialog) {
        EXPECT_EQ(dialog->findChild<QLabel *>("message")->text().toStdString(),
                  "The instrument folder " + world.world() + " is not a folder");
        EXPECT_FALSE(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
        SaveShot(dialog, "vexsrv_chooser_no_world");
        Press(dialog, QDialogButtonBox::Ok); // disabled: nothing happens
        Press(dialog, QDialogButtonBox::Cancel);
    });
    ASSERT_TRUE(gui->SelectConnection("", "", "", cancel, chosen));
    EXPECT_TRUE(cancel);
}

TEST(VexSrvDialogs, SetupEditorEditsTheSetupText)
{
    WorldScope world;
    auto server = world.connect("vex575-file");
    ASSERT_TRUE(server);
    std::string data, templ, setup;
    server->Command(data, "getinstrumentdata");
    server->Command(templ, "getsetuptemplate");
    server->Command(setup, "SaveSetupToString");

    auto gui = vexsrv::MakeDialogGui();
    gui->SetInstrumentData(data);
    gui->SetSetupTemplate(templ);
    // The setup text escapes the comma inside the value, so "x\,y" is one value and not the start
    // of another entry.
    gui->SetCurrentSetup(setup + ",Note=x\\,y");
    OnDialog([&](QDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>("setupValues");
        // Four values from the instrument's setup plus Note. Range has choices in the template and
        // gets a combo box; Note is not in the template and gets a free text field.
        ASSERT_EQ(table->rowCount(), 5);
        EXPECT_EQ(table->item(0, 0)->text(), "Range");
        auto *range = qobject_cast<QComboBox *>(table->cellWidget(0, 1));
        ASSERT_TRUE(range);
        EXPECT_EQ(range->count(), 2);
        EXPECT_EQ(range->currentText(), "High");
        range->setCurrentText("Low");
        auto *note = qobject_cast<QLineEdit *>(table->cellWidget(4, 1));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text(), "x,y");
        EXPECT_TRUE(dialog->findChild<QLabel *>("instrument")->text().contains("serial=3001234"));
        SaveShot(dialog, "vexsrv_setup_editor");
        Press(dialog, QDialogButtonBox::Ok);
    });
    bool cancel = true;
    ASSERT_TRUE(gui->EditSetup("instrument=vex575,usb,use_extfrq=true", cancel));
    EXPECT_FALSE(cancel);
    std::string edited;
    gui->GetSetup(edited);
    // Only Range changed, and the order is kept. The field showed "x,y" unescaped, and the comma
    // is escaped again on the way out.
    EXPECT_EQ(edited, "Range=Low,Weighting=A,Duration=00:10:00,Recording=On,Note=x\\,y");

    // The edited text loads into the instrument.
    std::string reply;
    server->Command(reply, "LoadSetupFromString " + edited);
    EXPECT_EQ(reply, "OK");

    OnDialog([](QDialog *dialog) { Press(dialog, QDialogButtonBox::Cancel); });
    ASSERT_TRUE(gui->EditSetup("", cancel));
    EXPECT_TRUE(cancel);
    gui->GetSetup(reply);
    // Cancelling keeps the setup from the last accepted edit.
    EXPECT_EQ(reply, edited);
}

} // namespace
