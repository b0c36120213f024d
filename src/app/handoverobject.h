#pragma once

// The object through which a second start of VexRoam hands its template to the running program:
// "/HandOver", interface "com.vexmoor.VexRoam.HandOver", one method Open(s path) -> b opened.
//
// It is apart from "/Application" because the hand-over is the user's own action, not a
// script's: it opens the template and shows the window, and leaves the last result text that
// the scripts read as it was.
//
// @code
//   CHandOverObject handOver(clients);
//   handOver.Attach(&application);
//   bus.registerObject(kHandOverPath, &handOver, QDBusConnection::ExportAllSlots);
//   // the second start:  gdbus call --session --dest com.vexmoor.VexRoam --object-path /HandOver
//   //                        --method com.vexmoor.VexRoam.HandOver.Open /home/u/site.vxr
// @endcode

#include "platform/automation/automation.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

namespace app {

class CVxrApplication;

/// The hand-over's object path and interface.
constexpr const char *kHandOverPath = "/HandOver";
constexpr const char *kHandOverInterface = "com.vexmoor.VexRoam.HandOver";

class CHandOverObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vexmoor.VexRoam.HandOver")
public:
    CHandOverObject(automation::ClientTracker &clients, QObject *parent = nullptr);
    /// What Open calls (not owned; it outlives the registration).
    void Attach(CVxrApplication *application) { m_application = application; }

public slots:
    /// Opens the connection template @p path and shows the window; false when it could not be
    /// opened (the program says why on its screen, after the answer).
    bool Open(const QString &path);

private:
    automation::ClientTracker &m_clients;
    CVxrApplication *m_application = nullptr;
};

} // namespace app
