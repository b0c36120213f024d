// VexRoam's dialogs on a 1600 x 1000 screen at scale factor 2: each opens inside the screen's
// free area with its buttons on the screen, also the Options dialog with its wide folder fields
// and the overview dialogs with their many check boxes. The checks run in a second process of
// this program, whose screen is scaled (support/scaledscreen.h).
#include "apptest_helper.h"

#include "app/aboutdlg.h"
#include "app/optionsdlg.h"
#include "browser/templates/templatefilechooser.h"
#include "browser/views/dlgstoptransfer.h"
#include "browser/views/progresswindow.h"
#include "overview/dialogs/overviewdialog.h"
#include "platform/ui/widgets/dialogfit.h"
#include "platform/ui/widgets/guiprompter.h"
#include "platform/vexsrv/dialogs.h"
#include "support/scaledscreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace app;
using vexhaul::test::AppTestEnvironment;
using vexhaul::test::ExpectFitsScreen;
using vexhaul::test::ExpectShownFits;
using vexhaul::test::OnScaledScreen;
using vexhaul::test::SettleWindows;

namespace {

/// Runs @p open, which shows a modal dialog; the dialog is checked once it is on the screen and
/// then cancelled.
void ExpectModalFits(const std::string &name, const std::function<void()> &open)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        SettleWindows();
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << name << ": no dialog shown";
            return;
        }
        seen = true;
        ExpectFitsScreen(*dialog, name);
        dialog->reject();
    });
    open();
    EXPECT_TRUE(seen) << name;
}

} // namespace

// Runs only in the second process: the dialogs themselves.
TEST(VexRoamDialogsOnScaledScreen, EachDialogFitsTheScreen)
{
    if (!OnScaledScreen())
        GTEST_SKIP() << "runs in the second process, on the scaled screen";
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    ui::KeepDialogsOnScreen(); // as the program does at its start
    AppTestEnvironment env;
    env.storeFoldersOutsideData();
    auto app = env.makeApp();

    {
        COptionsDlg dialog(*app);
        dialog.OnInitDialog();
        ExpectShownFits(dialog, "Options");
    }
    {
        CAboutDlg dialog;
        ExpectShownFits(dialog, "About");
    }
    std::vector<CFunction> functions;
    {
        overview::OverViewDialog_412 dialog(&functions);
        ExpectShownFits(dialog, "overview 412");
    }
    {
        overview::OverViewDialog_423 dialog(&functions);
        ExpectShownFits(dialog, "overview 423");
    }
    {
        overview::OverViewDialog_415 dialog(&functions, nullptr, 0);
        ExpectShownFits(dialog, "overview 415");
    }
    {
        browser::CDlgStopTransfer dialog;
        ExpectShownFits(dialog, "stop transfer");
    }
    {
        browser::CProgressWindow window(false);
        ExpectShownFits(window, "progress");
    }
    // A message box with a long text, as a failed conversion of a deep path shows.
    ExpectModalFits("message box", [] {
        ui::GuiPrompter().show({std::string(600, 'x') + "\n" + std::string(40, '\n') + "end", "VexHaul",
                                ui::Icon::Error, ui::Buttons::Ok});
    });
    // The list of files that could not be read, 300 and 40,000 of them: the box fits, its list
    // scrolls in a field of its own that is not squeezed, and nothing covers its button.
    for (const int count : {300, 40000}) {
        std::string text =
            "These measurement files could not be read; they keep the instrument's file names:";
        const std::string folder = "/home/user/.local/share/VexHaul/Downloaded Measurements/VEX575_FILE/P1/";
        for (int i = 0; i < count; ++i)
            text += "\n" + folder + "VEX575_FILE_" + std::to_string(i) + ".vbf";
        const std::string name = "long list of " + std::to_string(count);
        bool checked = false;
        QTimer::singleShot(0, [&] {
            SettleWindows();
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << name;
            ExpectFitsScreen(*box, name);
            const auto *field = box->findChild<QPlainTextEdit *>(QStringLiteral("messageText"));
            ASSERT_NE(field, nullptr) << name;
            EXPECT_GE(field->width(), box->screen()->availableGeometry().width() / 2) << name;
            const QRect fieldPlace(field->mapToGlobal(QPoint(0, 0)), field->size());
            for (const QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
                if (button->isVisibleTo(box)) {
                    EXPECT_FALSE(
                        QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).intersects(fieldPlace))
                        << name << ": " << button->text().toStdString();
                }
            }
            checked = true;
            box->reject();
        });
        ui::GuiPrompter().show({text, "VexHaul", ui::Icon::Warning, ui::Buttons::Ok});
        EXPECT_TRUE(checked) << name;
    }
    ExpectModalFits("template file", [] {
        (void)browser::ChooseTemplateFile(nullptr, browser::TemplateDialog::Open, std::string());
    });
    ExpectModalFits("connection chooser", [] {
        auto gui = vexsrv::MakeDialogGui();
        ASSERT_TRUE(gui);
        bool cancel = false;
        std::string chosen;
        gui->SelectConnection(",{{client={vexhaul,1,2},interactive}}", "", "", cancel, chosen);
    });
}

TEST(VexRoamDialogs, FitAScaledScreen)
{
    if (OnScaledScreen())
        GTEST_SKIP();
    const vexhaul::test::ProgramRun run = vexhaul::test::RunOnScaledScreen("VexRoamDialogsOnScaledScreen.*");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}
