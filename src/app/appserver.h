#pragma once

// The application object on the session bus: "com.vexmoor.VexRoam", object "/Application",
// interface "com.vexmoor.VexRoam.Application" (IVxrApplication), and one object per browser
// document a client has asked for, "/Documents/<id>" with "com.vexmoor.VexRoam.Document"
// (IVxrDocument). One running program serves every client; a second start hands its template
// to it (HandToRunningInstance). The members and their oddities are described in
// docs/dbus-interfaces.md.
//
// @code
//   CAppServer server;
//   server.Attach(&vxrApplication);           // what the members do
//   if (!server.RegisterAll()) ...            // another process owns the name
//   connect(&server.Clients(), &automation::ClientTracker::lastClientGone, ...);
// @endcode
//
// A member that fails (the interface's E_FAIL) answers with the error kFailedError.

#include "handoverobject.h"

#include "platform/automation/automation.h"

#include <QDBusContext>
#include <QTimer>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <string>

namespace browser {
class CVexRoamDoc;
} // namespace browser

namespace app {

class CVxrApplication;

/// The D-Bus error name of a failed member.
constexpr const char *kFailedError = "com.vexmoor.VexRoam.Error.Failed";

class CAppServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vexmoor.VexRoam.Application")
    Q_PROPERTY(int Embrace READ Embrace WRITE SetEmbrace)
    Q_PROPERTY(int OptionKalder READ OptionKalder WRITE SetOptionKalder)
    Q_PROPERTY(QString Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(QString Separator READ Separator WRITE SetSeparator)
public:
    explicit CAppServer(QObject *parent = nullptr);
    ~CAppServer() override;

    /// What the members call (not owned; it outlives the registration).
    void Attach(CVxrApplication *application)
    {
        m_application = application;
        m_handOver.Attach(application);
    }
    /// Exports the object and takes the bus name; false without a bus or when another process
    /// owns the name (the object is withdrawn again then). With a bus, busLost() is watched
    /// for either way.
    bool RegisterAll();
    /// Gives the name and the objects back (also done by the destructor).
    void RevokeAll();
    bool IsRegistered() const { return m_registered; }

signals:
    /// The connection to the session bus that the name was taken on has ended.
    void busLost();

public:

    /// The callers of the objects; ends a hidden server when the last one has gone.
    automation::ClientTracker &Clients() { return m_clients; }

    /// The bus object of @p document, exported on first use; an empty path when it cannot be.
    QString DocumentPath(browser::CVexRoamDoc *document);

    int Embrace();
    void SetEmbrace(int value);
    int OptionKalder();
    void SetOptionKalder(int value);
    QString Decimals();
    void SetDecimals(const QString &value);
    QString Separator();
    void SetSeparator(const QString &value);

public slots:
    QDBusObjectPath ActiveDocument();
    QDBusObjectPath NewDocument(QString &ids);
    /// Opens the connection template @p filename; fails when it cannot be opened (the program
    /// has said why).
    QDBusObjectPath OpenDocument(const QString &filename, QString &ids);
    QDBusObjectPath Document(const QString &ids);
    void Show(int mode);
    void setClientInfo(const QString &name, const QString &other);
    QString ConverFile(const QString &filename, const QString &reportType);
    QString ConverFile2(const QString &filename, const QString &reportType, const QString &funcList);
    QString ConverFile3(const QString &filename, const QString &reportType, const QString &funcList,
                        int showDialog);
    QString LastResult();

private:
    /// Counts the caller; false (after an error reply) when nothing is attached.
    bool begin();
    /// The reply for a member's document result.
    QDBusObjectPath documentReply(bool ok, browser::CVexRoamDoc *document);
    void fail();
    /// Starts looking whether the bus connection still stands.
    void watchBus();

    CVxrApplication *m_application = nullptr;
    automation::ClientTracker m_clients;
    /// The object a second start hands its template to.
    CHandOverObject m_handOver{m_clients};
    bool m_registered = false;
    /// Looks once a second whether the bus connection still stands (Qt tells no one when it
    /// ends).
    QTimer *m_busWatch = nullptr;
};

/// How long a second start waits for the running program to take its template before it tells
/// the user that the program is busy.
constexpr int kHandOverAnswerMs = 3000;

/// Asks the program that owns "com.vexmoor.VexRoam" to open @p path, waiting for its answer
/// while this thread's events run (so a server in this very process can answer too). A program
/// that does not answer within @p timeoutMs is busy with a long call: the request waits at the
/// program, which opens the template once it is free, and the user is told so here (through the
/// prompter). Only one of the two processes ever opens the template.
///
/// @param timeoutMs  longest wait for the answer
/// @return true when a running program took the file (whether or not it could open it; it then
///         shows its window and says why) or will take it once free; false when no program
///         runs, and for a path that is not UTF-8, which the bus cannot carry unchanged
bool HandToRunningInstance(const std::string &path, int timeoutMs = kHandOverAnswerMs);

} // namespace app
