#pragma once

// The application object on the session bus: "com.vexmoor.VexRoam", object "/Application",
// interface "com.vexmoor.VexRoam.Application". One running program serves every request for
// documents; a second start hands its template to it (HandToRunningInstance).
//
// @code
//   CAppServer server;
//   server.ConnectTemplate([&](const std::string &path) { return openTemplate(path); });
//   if (!server.RegisterAll()) ...            // another process owns the name
//   connect(&server.Clients(), &automation::ClientTracker::lastClientGone, ...);
// @endcode

#include "platform/automation/automation.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class CAppServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vexmoor.VexRoam.Application")
public:
    /// Opens a connection template; returns the new document's id, empty on failure.
    using OpenDocumentFunction = std::function<std::string(const std::string &path)>;

    explicit CAppServer(QObject *parent = nullptr);
    ~CAppServer() override;

    /// What OpenDocument calls.
    void ConnectTemplate(OpenDocumentFunction openDocument);
    /// Exports the object and takes the bus name; false without a bus or when another process
    /// owns the name (the object is withdrawn again then).
    bool RegisterAll();
    /// Gives the name and the object back (also done by the destructor).
    void RevokeAll();
    bool IsRegistered() const { return m_registered; }

    /// The callers of the object; ends a hidden server when the last one has gone.
    automation::ClientTracker &Clients() { return m_clients; }

public slots:
    /// Opens the connection template @p filename in a new document; returns its id, empty when
    /// it could not be opened.
    QString OpenDocument(const QString &filename);

private:
    OpenDocumentFunction m_openDocument;
    automation::ClientTracker m_clients;
    bool m_registered = false;
};

/// Asks the program that owns "com.vexmoor.VexRoam" to open @p path, waiting for its answer
/// while this thread's events run (so a server in this very process can answer too).
///
/// @param timeoutMs  longest wait for the answer
/// @return true when a running program took the file (whether or not it could open it)
bool HandToRunningInstance(const std::string &path, int timeoutMs = 25000);
