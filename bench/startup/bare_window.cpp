// The floor of the start-up benchmark: a bare Qt program that shows one empty main window and
// answers on the session bus as VexRoam does (object "/Application", property "Separator" of
// "com.vexmoor.VexRoam.Application"), under the bus name given as its argument.

#include "bare_window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_window <bus name>\n");
        return 2;
    }
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    BareApplication object;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/Application"), &object, QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QString::fromLocal8Bit(argv[1])))
        return 1;
    return QApplication::exec();
}
