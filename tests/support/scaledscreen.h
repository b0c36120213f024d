#pragma once

// Dialogs on a scaled screen: runs tests of the test program again in a second process whose
// one screen is 1600 x 1000 pixels at scale factor 2 (offscreen), as on a small laptop with
// large fonts, and checks there that a shown dialog fits the screen's free area.
//
// @code
//   TEST(MyDialogsScaled, Run)        // runs only in the second process
//   {
//       if (!vexhaul::test::OnScaledScreen())
//           GTEST_SKIP();
//       MyDialog dialog;
//       vexhaul::test::ExpectFitsScreen(dialog, "MyDialog");
//   }
//   TEST(MyDialogs, FitAScaledScreen)
//   {
//       const auto run = vexhaul::test::RunOnScaledScreen("MyDialogsScaled.*");
//       EXPECT_EQ(run.code, 0) << run.out;
//   }
// @endcode

#include "support/programrun.h"
#include "support/temptree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QScreen>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vexhaul::test {

/// Set in the second process.
constexpr const char *kScaledScreenVariable = "VEXHAUL_TEST_SCALED_SCREEN";

/// True in the second process, the one with the scaled screen.
inline bool OnScaledScreen()
{
    return std::getenv(kScaledScreenVariable) != nullptr;
}

/// Runs the tests of this program that match @p filter in a second process on a 1600 x 1000
/// screen at scale factor 2, and waits at most two minutes for it.
inline ProgramRun RunOnScaledScreen(const std::string &filter)
{
    TempTree tree;
    const std::string config = tree.write("screen.json", R"({"screens": [{"name": "scaled", "x": 0, "y": 0,
        "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kScaledScreenVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + filter)});
    const bool ended = p.waitForFinished(120000);
    if (!ended)
        p.kill();
    ProgramRun run;
    run.code = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    return run;
}

/// Lets a shown window settle (layouts, moves and resizes).
inline void SettleWindows()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

/// Expects the frame of the shown @p dialog inside its screen's free area, and each of its
/// buttons outside a scroll area on that screen too (those inside one can be scrolled to).
/// For looking at the dialogs: VEXHAUL_SCREENSHOTS=<folder> writes each as <name>.png.
inline void ExpectFitsScreen(QDialog &dialog, const std::string &name)
{
    ASSERT_TRUE(dialog.isVisible()) << name;
    if (const char *folder = std::getenv("VEXHAUL_SCREENSHOTS"))
        dialog.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    const QRect room = dialog.screen()->availableGeometry();
    const QRect frame = dialog.frameGeometry();
    EXPECT_TRUE(room.contains(frame))
        << name << ": frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " on a free area of " << room.width() << "x" << room.height();
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(&dialog) || button->window() != &dialog)
            continue;
        bool scrolled = false;
        for (const QWidget *up = button->parentWidget(); up != nullptr && up != &dialog;
             up = up->parentWidget())
            scrolled = scrolled || qobject_cast<const QScrollArea *>(up) != nullptr;
        if (scrolled)
            continue;
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(room.contains(place))
            << name << ": button \"" << button->text().toStdString() << "\" off the screen";
    }
}

/// Shows @p dialog (modeless, so the test goes on), checks that it fits, and hides it.
inline void ExpectShownFits(QDialog &dialog, const std::string &name)
{
    dialog.show();
    SettleWindows();
    ExpectFitsScreen(dialog, name);
    dialog.hide();
}

} // namespace vexhaul::test
