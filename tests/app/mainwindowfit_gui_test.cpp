// The main window as a user first meets it: it fits the screen it opens on, the preview's text
// can be selected and copied, and the display-font dialog starts from the preview's font.
#include "app/childframe.h"
#include "app/mainframe.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandmenu.h"
#include "browser/actions/commandtable.h"
#include "browser/vexroamdoc.h"
#include "browser/views/previewprint.h"
#include "browser/views/vexrpreview.h"
#include "common/appservices.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QFontInfo>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using browser::BuildCommandMenu;
using browser::CVexRPreview;
using browser::CVexRoamDoc;
using browser::FontDialogStart;
using browser::ID_EDIT_COPY;
using browser::ID_EDIT_SELECT_ALL;
using common::App;
using namespace app;

namespace {

using vexhaul::test::TempTree;

class MainWindowFitGui : public testing::Test {
protected:
    void SetUp() override
    {
        App().UseSettingsFile(m_tree.path("VexHaul.ini"));
        m_previous = ui::setPrompter(std::make_unique<ui::ScriptedPrompter>());
        m_frame = std::make_unique<CMainFrame>([this] { return ++m_lastId; });
    }
    void TearDown() override
    {
        m_frame.reset();
        ui::setPrompter(std::move(m_previous));
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QAction *action(int id) const { return m_frame->Actions().Action(id); }
    bool enabled(int id) const
    {
        m_frame->Actions().UpdateAll();
        return action(id)->isEnabled();
    }
    /// Shows the main window with one browser window whose preview holds @p text.
    CVexRPreview *previewWith(const std::string &text)
    {
        m_frame->show();
        QApplication::setActiveWindow(m_frame.get());
        CVexRoamDoc *document = m_frame->OnFileNew();
        settle();
        CVexRPreview *preview = document->GetPreview();
        preview->SetText(text);
        preview->setFocus();
        settle();
        return preview;
    }

    TempTree m_tree;
    int m_lastId = 0;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<ui::Prompter> m_previous;
};

} // namespace

TEST_F(MainWindowFitGui, TheWindowTakesTheScreensFreeArea)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(m_frame->geometry(), available);
    m_frame->show();
    m_frame->OnFileNew();
    settle();
    // Shown, with the frame around it: the frame fills the free area, no more.
    const QRect frame = m_frame->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << frame.width() << "x" << frame.height();
    EXPECT_GE(frame.width() * frame.height(), available.width() * available.height() * 95 / 100);

    // A window too short for the list's 600 pixels still shows the preview below it.
    CChildFrame *browser = qobject_cast<CChildFrame *>(m_frame->MdiArea()->activeSubWindow());
    ASSERT_NE(browser, nullptr);
    m_frame->resize(800, 500);
    settle();
    const QList<int> sizes = browser->InnerSplitter()->sizes();
    EXPECT_GE(sizes[1], std::min((sizes[0] + sizes[1]) / 3, 6 * browser->InnerSplitter()->widget(1)->fontMetrics().lineSpacing()))
        << sizes[0] << " " << sizes[1];
    EXPECT_GT(sizes[1], 40);
    // Where the user moved the splitter, the sizes are theirs.
    browser->InnerSplitter()->setSizes({sizes[0] + sizes[1] - 10, 10});
    emit browser->InnerSplitter()->splitterMoved(sizes[0] + sizes[1] - 10, 1);
    m_frame->resize(800, 480);
    settle();
    EXPECT_LT(browser->InnerSplitter()->sizes()[1], sizes[1]);
}

TEST_F(MainWindowFitGui, ThePreviewsTextIsSelectedAndCopiedByMenuAndKeys)
{
    CVexRPreview *preview = previewWith("Harbour North gate\r\nL(AF)Spl = 61.2 dB\r\n");
    const QString whole = QStringLiteral("Harbour North gate\nL(AF)Spl = 61.2 dB\n");
    // Its own menu offers Copy and Select All before printing and the fonts.
    std::unique_ptr<QMenu> menu(BuildCommandMenu(preview, CVexRPreview::ContextMenu()));
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0], action(ID_EDIT_COPY));
    EXPECT_EQ(menu->actions()[1], action(ID_EDIT_SELECT_ALL));

    // Nothing selected: Copy is grey; Select All selects the whole text, then Copy copies it.
    EXPECT_FALSE(enabled(ID_EDIT_COPY));
    EXPECT_TRUE(enabled(ID_EDIT_SELECT_ALL));
    action(ID_EDIT_SELECT_ALL)->trigger();
    EXPECT_EQ(preview->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'), whole);
    EXPECT_TRUE(enabled(ID_EDIT_COPY));
    QApplication::clipboard()->clear();
    action(ID_EDIT_COPY)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);

    // The keys: Ctrl+A, then Ctrl+C, and Ctrl+Insert; other keys still change nothing.
    for (const QKeyCombination copyKey : {Qt::ControlModifier | Qt::Key_C, Qt::ControlModifier | Qt::Key_Insert}) {
        QTextCursor none = preview->textCursor();
        none.clearSelection();
        preview->setTextCursor(none);
        QTest::keyClick(preview, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(preview->textCursor().selectedText().size(), whole.size());
        QApplication::clipboard()->clear();
        QTest::keyClick(preview, copyKey.key(), copyKey.keyboardModifiers());
        EXPECT_EQ(QApplication::clipboard()->text(), whole);
    }
    QTest::keyClick(preview, Qt::Key_Delete);
    QTest::keyClicks(preview, "x");
    EXPECT_EQ(preview->toPlainText(), whole);
}

TEST_F(MainWindowFitGui, TheDisplayFontDialogStartsFromThePreviewsFont)
{
    CVexRPreview *preview = previewWith("text");
    const QFontInfo shown(preview->font());
    const QFont start = FontDialogStart(preview->font());
    EXPECT_EQ(start.family(), shown.family());
    EXPECT_GT(start.pointSizeF(), 0.0);
    EXPECT_NEAR(start.pointSizeF(), shown.pointSizeF(), 0.01);
    // The dialog shows that family and size.
    QFontDialog dialog(start);
    EXPECT_EQ(QFontInfo(dialog.currentFont()).family(), shown.family());
    EXPECT_NEAR(dialog.currentFont().pointSizeF(), shown.pointSizeF(), 0.5);
}
