// The object the bare floor program answers with on the session bus: the one property of
// VexRoam's application interface that the start-up benchmark reads.
#pragma once

#include <QObject>
#include <QString>

class BareApplication : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vexmoor.VexRoam.Application")
    Q_PROPERTY(QString Separator READ Separator)

public:
    QString Separator() const { return QStringLiteral("Tab"); }
};
