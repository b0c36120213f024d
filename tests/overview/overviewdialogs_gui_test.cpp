// The overview dialogs on an offscreen screen: clicks reach the selection, OK rewrites the
// caller's list, Cancel changes nothing, Load from disk shows the loaded time constant. Each
// test also saves a picture of its dialog under the build folder.
#include "common/messages.h"
#include "overview/dialogs/overviewdialog.h"
#include "overview/pathchooser.h"
#include "overviewfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <functional>

using common::App;
using namespace overview;
using F = CFunction;

namespace {

/// Runs @p dialog modally; @p interact runs once it is on screen and must end it.
int runModal(OverviewDialog &dialog, std::function<void()> interact)
{
    // Queued before DoModal, which blocks until the dialog closes; the timer fires once the
    // dialog's own event loop runs.
    QTimer::singleShot(0, &dialog, [&dialog, interact] {
        interact();
        // A failed ASSERT in click or tick leaves only that helper, so the OK or Cancel at the end
        // of interact may not have worked.
        if (dialog.isVisible()) { // a failed expectation must not leave the test hanging
            ADD_FAILURE() << "dialog still open";
            dialog.reject();
        }
    });
    return dialog.DoModal();
}

void screenshot(OverviewDialog &dialog)
{
    QString folder = QStringLiteral(VEXHAUL_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    QString file = folder + "/" + dialog.objectName() + ".png";
    // The dialog's object name is the file name, so a later picture of the same kind of dialog
    // replaces the earlier one.
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
}

void click(OverviewDialog &dialog, int controlId)
{
    QAbstractButton *button = dialog.Control(controlId);
    ASSERT_NE(button, nullptr) << controlId;
    // Qt lets a program click a hidden button and ignores a click on a disabled one without a
    // word, so both are checked first.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << controlId;
    button->click();
}

void tick(OverviewDialog &dialog, const std::string &name)
{
    QCheckBox *box = dialog.CheckBox(name);
    ASSERT_NE(box, nullptr) << name;
    // A click toggles the box. If it were ticked already, the click would clear it and the test
    // would go on with the wrong state.
    ASSERT_FALSE(box->isChecked()) << name;
    click(dialog, box->property("controlId").toInt());
}

using OverviewDialogs = OverviewFixture;

TEST_F(OverviewDialogs, Dialog412TicksBoxesAndOkRewritesTheList)
{
    App().WriteProfileInt("Overview_412", "m_TC", 3); // the hidden buttons cannot change it
    // F(5, 0, 2) is in the list, yet tick below finds m_A_Leq clear: the boxes are filled from the
    // profile, not from the caller's list.
    std::vector<CFunction> functions = {F(5, 0, 2), F(7, 0, 2)};
    OverViewDialog_412 dialog(&functions);
    EXPECT_EQ(dialog.windowTitle(), "Vex-412 Overview configuration");
    int result = runModal(dialog, [&] {
        EXPECT_FALSE(dialog.Control(control::kTcAny)->isVisible());
        EXPECT_TRUE(dialog.Control(control::kTcAny)->isChecked());
        tick(dialog, "m_L90_A");
        tick(dialog, "m_C_Max_Fast");
        tick(dialog, "m_A_Leq");
        screenshot(dialog);
        click(dialog, control::kOk);
    });
    EXPECT_EQ(result, IDOK);
    // OK builds the list anew from the boxes, so F(7, 0, 2) is gone, and the order is not that of
    // the clicks. With the time constant at Any, m_L90_A gives three functions, with 2, 5 and 10
    // as the middle number.
    EXPECT_EQ(functions,
              (std::vector<CFunction>{F(5, 0, 2), F(7, 2, 3), F(5, 2, 17), F(5, 5, 17), F(5, 10, 17)}));
    EXPECT_EQ(App().GetProfileInt("Overview_412", "m_L90_A", 0), 1);
}

TEST_F(OverviewDialogs, CancelLeavesListAndProfileAndTheNextOpeningShowsTheOldState)
{
    std::vector<CFunction> functions = {F(5, 0, 2)};
    {
        // The inner block destroys this dialog before the next one opens, so what the second shows
        // comes from the profile that OK saved.
        OverViewDialog_412 first(&functions);
        runModal(first, [&] {
            tick(first, "m_A_Peak");
            click(first, control::kOk);
        });
    }
    EXPECT_EQ(functions, std::vector<CFunction>{F(5, 0, 7)});
    {
        OverViewDialog_412 second(&functions);
        int result = runModal(second, [&] {
            EXPECT_TRUE(second.CheckBox("m_A_Peak")->isChecked());
            // Clicked directly, as tick insists on a box that is still clear.
            click(second, second.CheckBox("m_A_Peak")->property("controlId").toInt()); // untick
            tick(second, "m_C_Leq");
            click(second, control::kCancel);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    EXPECT_EQ(functions, std::vector<CFunction>{F(5, 0, 7)});
    // The default of 0 makes this hold whether the entry was never written or was written as 0.
    EXPECT_EQ(App().GetProfileInt("Overview_412", "m_C_Leq", 0), 0);
    // Constructing the dialog is enough to load the saved state; it is not run.
    OverViewDialog_412 third(&functions);
    EXPECT_TRUE(third.CheckBox("m_A_Peak")->isChecked());
    EXPECT_FALSE(third.CheckBox("m_C_Leq")->isChecked());
}

TEST_F(OverviewDialogs, Dialog423RadioButtonsAndLoadFromDiskShowTheTimeConstant)
{
    // The settings file names its section Overview423, while the profile uses Overview_423. The
    // value 1 for m_TC selects Slow.
    std::string path = tree.write("slow.vis", "@2.0\r\n\r\n6\r\n!GENERAL\r\n[Overview423]\r\nm_TC = 1\r\n"
                                              "m_L1_F = true\r\nm_FRQ_Leq = true\r\n");
    ScriptedPathChooser chooser;
    // The chooser answers with this path when Load from disk is clicked.
    chooser.push(path);
    std::vector<CFunction> functions;
    OverViewDialog_423 dialog(&functions);
    dialog.SetPathChooser(&chooser);
    int result = runModal(dialog, [&] {
        EXPECT_TRUE(dialog.Control(control::kTcAny)->isChecked()); // empty profile: Any
        EXPECT_EQ(dialog.CheckBox("m_F_Max_Fast")->property("controlId").toInt(), 1131);
        click(dialog, control::kLoadFromDisk);
        EXPECT_TRUE(dialog.Control(control::kTcSlow)->isChecked());
        EXPECT_FALSE(dialog.Control(control::kTcAny)->isChecked());
        EXPECT_TRUE(dialog.CheckBox("m_L1_F")->isChecked());
        EXPECT_TRUE(dialog.CheckBox("m_FRQ_Leq")->isChecked());
        // Ticked on top of the loaded boxes, so the result must hold functions from both sources.
        tick(dialog, "m_C_Min_Slow");
        click(dialog, control::kTcImpulse);
        screenshot(dialog);
        click(dialog, control::kOk);
    });
    EXPECT_EQ(result, IDOK);
    // The Slow in m_C_Min_Slow is fixed and gives 5 as the middle number. m_L1_F follows the radio
    // button, so Impulse gives it 10 although the file said Slow. m_FRQ_Leq has no time constant
    // and keeps 0.
    EXPECT_EQ(functions, (std::vector<CFunction>{F(7, 5, 4), F(2, 0, 2), F(10, 10, 12)}));
    EXPECT_EQ(App().GetProfileInt("Overview_423", "m_TC", -1), tc::kImpulse);
}

TEST_F(OverviewDialogs, LoadingAnOutOfRangeTimeConstantClearsTheRadioButtons)
{
    // 1e30 is far beyond the range of an int, so it matches none of the radio buttons.
    std::string path = tree.write("odd.vis", "[Overview423]\r\nm_TC = 1e30\r\n");
    ScriptedPathChooser chooser;
    chooser.push(path);
    OverViewDialog_423 dialog(nullptr);
    dialog.SetPathChooser(&chooser);
    runModal(dialog, [&] {
        click(dialog, control::kLoadFromDisk);
        // With an empty profile the dialog opens with Any checked, so finding all four clear shows
        // that the load took effect.
        for (int id : {control::kTcFast, control::kTcSlow, control::kTcImpulse, control::kTcAny})
            EXPECT_FALSE(dialog.Control(id)->isChecked()) << id;
        click(dialog, control::kCancel);
    });
}

TEST_F(OverviewDialogs, Dialog415NetworkChoiceFileFunctionsAndTitle)
{
    std::vector<CFunction> functions = {F(10, 0, 2), F(5, 2, 12)};
    // The last argument is the instrument type, which picks the title: 12 gives Vex575 and 7 gives
    // Vex415.
    OverViewDialog_415 dialog(&functions, nullptr, 12);
    EXPECT_EQ(dialog.windowTitle(), "Vex575 Overview configuration");
    int result = runModal(dialog, [&] {
        EXPECT_FALSE(dialog.Control(control::kTcFast)->isVisible());
        EXPECT_TRUE(dialog.Control(control::kNetworkC)->isChecked());
        EXPECT_FALSE(dialog.CheckBox("m_FRQ_TMax5_Fast")->isEnabled());
        // With network Z the m_C_ boxes stand for functions whose first number is 10, which is how
        // F(10, 0, 2) belongs to m_C_Leq below.
        click(dialog, control::kNetworkZ);
        click(dialog, control::kUseFileFunctions); // ticks the boxes of the files' functions
        EXPECT_TRUE(dialog.CheckBox("m_C_Leq")->isChecked());
        EXPECT_TRUE(dialog.CheckBox("m_L01_A")->isChecked());
        tick(dialog, "m_C_DeltaLeq");
        screenshot(dialog);
        click(dialog, control::kOk);
    });
    EXPECT_EQ(result, IDOK);
    // The two functions of the files stay and m_C_DeltaLeq adds F(10, 0, 60), which comes first
    // although it was ticked last.
    EXPECT_EQ(functions, (std::vector<CFunction>{F(10, 0, 60), F(10, 0, 2), F(5, 2, 12)}));
    EXPECT_EQ(App().GetProfileInt("Overview_415", "m_Z_net", -1), 1);
    EXPECT_EQ(App().GetProfileInt("Overview_415", "UseFileFunctions", -1), 1);

    // Both types share the section Overview_415, so a dialog for type 7 opens with the choices
    // just saved for type 12.
    OverViewDialog_415 generic(&functions, nullptr, 7);
    EXPECT_EQ(generic.windowTitle(), "Vex415 Overview configuration");
    EXPECT_TRUE(generic.Control(control::kNetworkZ)->isChecked());
    EXPECT_TRUE(generic.Control(control::kUseFileFunctions)->isChecked());
}

TEST_F(OverviewDialogs, SaveToDiskFailureShowsAMessageAndKeepsTheDialogOpen)
{
    ScriptedPathChooser chooser;
    // A folder already has this name, so no file can be written there and the save must fail.
    chooser.push(tree.mkdir("in-the-way.vis"));
    OverViewDialog_415 dialog(nullptr, nullptr, 7);
    dialog.SetPathChooser(&chooser);
    int result = runModal(dialog, [&] {
        tick(dialog, "m_A_DeltaLeq");
        click(dialog, control::kSaveToDisk);
        // The failed save must not close the dialog; the Cancel that follows ends it.
        EXPECT_TRUE(dialog.isVisible());
        click(dialog, control::kCancel);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_NE(prompter->shown()[0].text.find("in-the-way.vis"), std::string::npos);
}

} // namespace
