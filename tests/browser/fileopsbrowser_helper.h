#pragma once

// A browser window for the file-operation tests: the three views on one document, a folder of
// files as "My Measurements", the trash under a private $XDG_DATA_HOME, a scripted prompter, an
// instrument world with its transfer folder, and a recorder in place of the desktop's opener.

#include "browser/clipboard/listclipboard.h"
#include "browser/clipboard/treeclipboard.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "browserfixture_helper.h"
#include "common/appservices.h"
#include "instrument/instrumenthost.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrv.h"
#include "support/scopedenv.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace browser {
class TreeItem;
} // namespace browser

namespace browsertest {

class FileOpsApp : public common::AppServices {
public:
    std::string home;
    std::string transfer;
    bool deleteWav = false;
    std::string GetHomeFolder() override { return home; }
    std::string GetTransferTempPath() override { return transfer; }
    bool OptionDeleteWav() const override { return deleteWav; }
};

class FileOpsHost : public instrument::InstrumentHost {
public:
    vexsrv::IVexSrvGUI *ConnectionChooser() override { return &chooser; }
    std::string TransferFolder() override { return transfer; }
    bool OptionCache() override { return cache; }
    vexsrv::ScriptedVexSrvGUI chooser;
    std::string transfer;
    bool cache = true;
};

class FileOpsBrowser {
public:
    /// Everything below @p root: "Meas" (My Measurements), "xdg" (the trash), "world",
    /// "transfer".
    explicit FileOpsBrowser(const vexhaul::test::TempTree &root);
    ~FileOpsBrowser();

    browser::TreeItem *home() const { return tree->Model().RootItem(browser::CVexRTreeView::MyMeasurements); }
    /// The child of @p parent labelled @p text; nullptr for none.
    static browser::TreeItem *child(browser::TreeItem *parent, const QString &text)
    {
        return ChildItem(parent, text);
    }
    /// Expands "My Measurements" and selects the folder @p relative below it ("" for itself).
    browser::TreeItem *showFolder(const std::string &relative);
    /// The row named @p name; -1 for none.
    int rowOf(const std::string &name) const { return RowOf(list->Model(), name); }
    /// Selects the rows named @p names.
    void selectNames(const std::vector<std::string> &names);
    /// Names of the rows, in list order.
    std::vector<std::string> rowNames() const { return RowNames(list->Model()); }
    /// Connects the instrument @p connection through the tree (scripted chooser).
    void connect(const std::string &connection);
    /// The centre of @p row in the list's current view (viewport coordinates).
    QPoint rowCentre(int row) const;

    const vexhaul::test::TempTree &root;
    FileOpsApp app;
    FileOpsHost host;
    vexhaul::test::ScopedPrompter prompter;
    std::vector<std::string> opened;
    QWidget window;
    std::unique_ptr<browser::CVexRoamDoc> document;
    browser::CVexRTreeView *tree = nullptr;
    browser::CVexRListView *list = nullptr;
    browser::CVexRPreview *preview = nullptr;
    /// The clipboard and drag sides of the tree and the list.
    browser::TreeClipboard *treeClipboard = nullptr;
    browser::ListClipboard *listClipboard = nullptr;

private:
    vexhaul::test::ScopedEnv m_dataHome{"XDG_DATA_HOME", root.mkdir("xdg")};
    vexhaul::test::ScopedEnv m_instruments{"VEXHAUL_INSTRUMENTS", root.path("world")};
};

} // namespace browsertest
