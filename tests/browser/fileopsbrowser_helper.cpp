/*
 * Builds one browser window for the file-operation tests and drives it through its views and the
 * document's own commands. The constructor points the process-wide app, instrument host, document
 * opener and scheduler clock at this fixture before it creates the document and wires three views
 * to it. The destructor undoes this, so two fixtures must not be alive at once.
 */
#include "fileopsbrowser_helper.h"

#include "browser/browserhub.h"
#include "browser/commands/treeinstrumentcommands.h"
#include "browserfixture_helper.h"
#include "platform/shell/shell.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTreeView>

using common::SetApp;
using instrument::SetInstrumentHost;
using namespace browser;

namespace browsertest {

FileOpsBrowser::FileOpsBrowser(const vexhaul::test::TempTree &tree_) : root(tree_)
{
    app.UseSettingsFile(root.path("VexHaul.ini"));
    app.home = root.mkdir("Meas");
    app.transfer = root.mkdir("transfer");
    host.transfer = app.transfer;
    SetApp(&app);
    SetInstrumentHost(&host);
    vexsrv::ClearFaults();
    shell::SetDocumentOpener([this](const std::string &path) {
        opened.push_back(path);
        return true;
    });
    CVexRoamDoc::SetSchedulerClock([] { return int32_t{100000}; });
    document = std::make_unique<CVexRoamDoc>(1);
    tree = new CVexRTreeView(document.get());
    list = new CVexRListView(document.get());
    preview = new CVexRPreview(document.get());
    document->SetViews(tree, list, preview);
    treeClipboard = document->GetTreeClipboard();
    listClipboard = document->GetListClipboard();
    ShowViews(window, tree, list, preview);
    // Keys and label editors need the focus, which only an active window hands out.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        window.setFocus();
    document->OnNewDocument();
}

FileOpsBrowser::~FileOpsBrowser()
{
    // The document closes while its views still exist, and the views, which were given a pointer
    // to it, go before it does. The opener captures this, and the host and app are members, so the
    // globals are cleared before the members are destroyed.
    document->OnCloseDocument();
    delete tree;
    delete list;
    delete preview;
    document.reset();
    CVexRoamDoc::SetSchedulerClock({});
    shell::SetDocumentOpener({});
    vexsrv::ClearFaults();
    SetInstrumentHost(nullptr);
    SetApp(nullptr);
}

TreeItem *FileOpsBrowser::showFolder(const std::string &relative)
{
    TreeItem *item = home();
    tree->SetExpanded(item, true);
    // Takes one path part per turn: for "a/b" it expands a before looking for b in it. A missing
    // part ends the walk, and nullptr is returned without selecting a folder.
    std::string rest = relative;
    while (!rest.empty() && item != nullptr) {
        const size_t slash = rest.find('/');
        item = child(item, QString::fromStdString(rest.substr(0, slash)));
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        if (item != nullptr)
            tree->SetExpanded(item, true);
    }
    if (item != nullptr)
        tree->setCurrentItem(item);
    return item;
}

void FileOpsBrowser::selectNames(const std::vector<std::string> &names)
{
    std::vector<int> rows;
    for (const std::string &name : names)
        rows.push_back(rowOf(name));
    list->SelectRows(rows);
}

void FileOpsBrowser::connect(const std::string &connection)
{
    host.chooser.pushChoice({false, connection});
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyInstruments));
    document->GetTreeCommands()->OnConnect();
    // Each tick waits up to 10 ms; a loaded machine can take seconds to start the server.
    QElapsedTimer waited;
    waited.start();
    // The loop also ends after 30 seconds, so returning does not prove that the instrument is
    // connected.
    while (document->m_Connecting && waited.elapsed() < 30000)
        document->Hub().OnConnectTimer();
}

QPoint FileOpsBrowser::rowCentre(int row) const
{
    return list->CurrentView()->visualRect(list->Model().index(row, 0)).center();
}

} // namespace browsertest
