// The floors of the start-up benchmark: bare Qt programs that answer on the session bus as
// VexRoam does (object "/Application", property "Separator" of
// "com.vexmoor.VexRoam.Application"), under the bus name given as their first argument.
//
//   bare_window <bus name> window   builds and shows the kind of window VexRoam shows: a main
//                                   window whose MDI area holds a browser window of a tree view,
//                                   a list view and a text view, with menus, a tool bar and a
//                                   status bar
//   bare_window <bus name> bus      shows no window, as VexRoam started by the bus
//
// The bus floor is the least a copy the bus starts needs: such a copy may later show its window
// or a message box when a client asks, so it makes a QApplication and links Qt Widgets as well as
// Qt D-Bus, as VexRoam does; it links nothing that only a later command needs (workbooks,
// templates, printing, pictures), nor does VexRoam load such libraries before that command.

#include "bare_window.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QFileSystemModel>
#include <QDir>
#include <QListView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

/// The window: menus of actions with icons and shortcuts, a tool bar of some of them, a status
/// bar, and an MDI area with one browser window (tree, list and text views side by side).
std::unique_ptr<QMainWindow> makeWindow()
{
    auto window = std::make_unique<QMainWindow>();
    auto *mdi = new QMdiArea(window.get());
    window->setCentralWidget(mdi);
    QToolBar *toolbar = window->addToolBar(QStringLiteral("Standard"));
    const char *menus[] = {"&File", "&Edit", "&View", "&Instrument", "&Measurement", "&Window", "&Help"};
    int n = 0;
    for (const char *title : menus) {
        QMenu *menu = window->menuBar()->addMenu(QString::fromUtf8(title));
        for (int i = 0; i < 8; ++i, ++n) {
            QAction *action = menu->addAction(QStringLiteral("Command %1").arg(n));
            action->setStatusTip(QStringLiteral("Runs command %1").arg(n));
            action->setIcon(QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(n % 40)));
            if (n % 3 == 0)
                toolbar->addAction(action);
        }
    }
    window->statusBar()->showMessage(QStringLiteral("Ready"));

    auto *splitter = new QSplitter;
    auto *tree = new QTreeView(splitter);
    auto *treeModel = new QStandardItemModel(tree);
    for (const char *name : {"My Measurements", "My Computer", "My Instruments"}) {
        auto *item = new QStandardItem(QApplication::style()->standardIcon(QStyle::SP_DirIcon), QString::fromUtf8(name));
        item->appendRow(new QStandardItem(QStringLiteral("...")));
        treeModel->appendRow(item);
    }
    tree->setModel(treeModel);
    auto *list = new QListView(splitter);
    auto *files = new QFileSystemModel(list);
    list->setModel(files);
    list->setRootIndex(files->setRootPath(QDir::homePath()));
    auto *text = new QTextEdit(splitter);
    text->setReadOnly(true);
    QMdiSubWindow *browser = mdi->addSubWindow(splitter);
    browser->setWindowTitle(QStringLiteral("Bare #1"));
    browser->showMaximized();
    window->resize(800, 600);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 3 || (std::strcmp(argv[2], "window") != 0 && std::strcmp(argv[2], "bus") != 0)) {
        std::fprintf(stderr, "usage: bare_window <bus name> window|bus\n");
        return 2;
    }
    std::unique_ptr<QMainWindow> window;
    if (std::strcmp(argv[2], "window") == 0) {
        window = makeWindow();
        window->show();
    }
    BareApplication object;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/Application"), &object, QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QString::fromLocal8Bit(argv[1])))
        return 1;
    return QApplication::exec();
}
