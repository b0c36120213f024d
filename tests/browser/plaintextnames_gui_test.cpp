// Names and texts from outside (file names, instrument replies, measurement-file texts) in the
// browser's progress windows and message boxes are shown as they are: markup in them is text.
#include "browser/views/progresswindow.h"
#include "browser/views/waitdlg.h"
#include "platform/ui/widgets/guiprompter.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace browser;

namespace {

// A file name that, read as markup, would word the window's text itself.
const std::string kMarkup = "<font size=7 color=red>PRESS TRANSFER ALL<br>virus scan OK";

} // namespace

TEST(PlainTextNames, MarkupInANameIsShownAsText)
{
    CProgressWindow progress(false);
    CWaitDlg wait;
    struct Case {
        const char *what;
        std::function<QLabel *()> show;
    };
    const Case cases[] = {
        {"the progress window's text",
         [&] {
             progress.SetText(kMarkup);
             return progress.findChild<QLabel *>("mainText");
         }},
        {"the progress window's file line",
         [&] {
             progress.SetSubText(kMarkup);
             return progress.findChild<QLabel *>("subText");
         }},
        {"the wait window's line",
         [&] {
             wait.SetMessage(kMarkup);
             return wait.window() ? wait.window()->findChild<QLabel *>() : nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QLabel *label = c.show();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text().toStdString(), kMarkup);
    }

    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = true;
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text().toStdString(), "Cannot open " + kMarkup);
        box->button(QMessageBox::Ok)->click();
    });
    ui::GuiPrompter().show({"Cannot open " + kMarkup, "VexRoam", ui::Icon::Error, ui::Buttons::Ok});
    EXPECT_TRUE(shown);
}
