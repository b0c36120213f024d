// The fixture of the main frame tests: a main frame shown over a private settings file and a
// scripted prompter, with helpers that find rows, command ids and command states.
#pragma once

#include "app/childframe.h"
#include "app/doctemplate.h"
#include "app/lockkeys.h"
#include "app/mainframe.h"
#include "browser/actions/browseractions.h"
#include "browser/actions/commandmenu.h"
#include "browser/actions/commandtable.h"
#include "browser/browserhub.h"
#include "browser/commands/manual.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/templates/templatefilechooser.h"
#include "browser/vexroamdoc.h"
#include "browser/views/previewprint.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "platform/ui/ui.h"
#include "platform/version/version.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QMdiArea>
#include <QMenu>
#include <QFontDialog>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <vector>

using browser::BuildCommandMenu;
using browser::CommandTable;
using browser::CommandUI;
using browser::CVexRListView;
using browser::CVexRoamDoc;
using browser::CVexRPreview;
using browser::CVexRTreeView;
using browser::ID_CONNECT;
using browser::ID_DELETE;
using browser::ID_EDIT_COPY;
using browser::ID_EDIT_CUT;
using browser::ID_FILE_OPEN;
using browser::ID_FILE_PRINT;
using browser::ID_FILE_PRINT_SETUP;
using browser::ID_HELP;
using browser::ID_HELP_FINDER;
using browser::ID_NEW_FOLDER;
using browser::ID_RENAME;
using browser::ID_SELECT_DISPLAY_FONT;
using browser::ID_SELECT_PRINTER_FONT;
using browser::ID_SEPARATOR;
using browser::ID_TEXT_DUMP;
using browser::ID_VIEW_BYNAME;
using browser::ID_VIEW_DETAILS;
using browser::ID_VIEW_LARGEICON;
using browser::ID_VIEW_LINEUP;
using browser::ID_VIEW_LIST;
using browser::ID_VIEW_SMALLICON;
using browser::ID_VIEW_STATUS_BAR;
using browser::ID_VIEW_TOOLBAR;
using browser::ManualPath;
using browser::PreviewPrinter;
using browser::ResetSharedPreviewFonts;
using browser::SetDefaultPrinterQuery;
using browser::SetFontChooser;
using browser::SetManualOpener;
using browser::SetPageSetupRunner;
using browser::SetPrintDialogRunner;
using browser::SetTemplateFileChooser;
using browser::TemplateDialog;
using browser::TreeItem;
using browser::TreeModel;
using browser::WriteConnectionTemplate;
using common::App;
using common::AppServices;
using common::SetApp;
using namespace app;


namespace mainframetest {

using vexhaul::test::TempTree;

// The first row whose text in column 0 equals the name exactly, or -1 when there is none. Rows are
// those of the model at the time of the call, so a number found earlier does not hold after a new
// listing.
inline int browserRow(const CVexRListView &list, const char *name)
{
    for (int row = 0; row < list.Model().GetCount(); ++row)
        if (list.Model().Text(row, 0) == name)
            return row;
    return -1;
}

// The id is kept in a dynamic property of the action. An action without that property, such as a
// plain separator, gives 0.
inline int commandIdOf(const QAction *action)
{
    return action->property("commandId").toInt();
}

/// The manual beside the test program is shared by every test process of this program, and
/// ctest runs them side by side: a test that writes or removes it holds this lock meanwhile.
class ManualFileLock {
public:
    // The lock file's name is derived from the manual's path, so all processes that share the
    // manual also share the lock.
    ManualFileLock() : m_lock(QString::fromStdString(ManualPath() + ".lock")) {}
    // Waits at most 60 s for another process and then answers false; the caller must not touch the
    // manual in that case.
    bool Acquire() { return m_lock.tryLock(60000); }

private:
    // QLockFile gives the lock up when it is destroyed, so the object has to live until the manual
    // has been removed.
    QLockFile m_lock;
};

// Every test gets its own frame, temporary folder and prompter. Events run only when a test serves
// them, mostly through settle().
class MainFrameGui : public testing::Test {
protected:
    // The settings file is chosen before the frame is made, so the frame does not start from the
    // user's own settings. The window is made active because keys and focus depend on it.
    void SetUp() override
    {
        App().UseSettingsFile(m_tree.path("VexHaul.ini"));
        // Raised before it is returned, so the first document gets id 1.
        m_frame = std::make_unique<CMainFrame>([this] { return ++m_lastId; });
        m_frame->resize(1400, 1000);
        m_frame->show();
        QApplication::setActiveWindow(m_frame.get());
        settle();
    }
    // The frame goes first, while the replaced functions are still set. They are shared by the
    // whole program and refer to locals of a finished test, so they are emptied for the next one.
    void TearDown() override
    {
        m_frame.reset();
        SetTemplateFileChooser({});
        SetManualOpener({});
    }

    // Handling one event may post others, so several passes are made. None of them waits: a timer
    // that is not yet due stays pending.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The browser window that shows the document, or null when none does. Subwindows of another
    // class are passed over by the cast.
    CChildFrame *frameOf(CVexRoamDoc *document) const
    {
        for (QMdiSubWindow *window : m_frame->MdiArea()->subWindowList()) {
            auto *frame = qobject_cast<CChildFrame *>(window);
            if (frame != nullptr && frame->GetDocument() == document)
                return frame;
        }
        return nullptr;
    }
    QAction *action(int id) const { return m_frame->Actions().Action(id); }
    // Updates all commands before reading, so the answer fits the present selection and not the
    // last update.
    CommandUI state(int id) const
    {
        m_frame->Actions().UpdateAll();
        return {action(id)->isEnabled(), action(id)->isChecked(), action(id)->text().toStdString()};
    }

    // Declared first and so destroyed last: the folder with the settings file outlives the frame.
    TempTree m_tree;
    int m_lastId = 0;
    // Installed before the frame is made and given back after it has gone.
    vexhaul::test::ScopedPrompter m_prompter;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace mainframetest

using namespace mainframetest;
