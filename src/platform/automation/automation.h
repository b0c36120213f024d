#pragma once

// Automation servers on the D-Bus session bus: the ProgID table, the activation files that
// stand in for class registration, the server command line, and the tracker that ends a hidden
// server when its last client has gone.
//
// @code
//   const automation::ServerClass *c = automation::classByProgId("TyrServer.Tyr");
//   std::string error;
//   if (!automation::RegServer(c->busName, automation::programPath(), &error)) ...
//   // later:
//   automation::UnregServer(c->busName);
// @endcode
//
// An activation file is $XDG_DATA_HOME/dbus-1/services/<bus name>.service; the session bus
// starts "Exec" (the program's absolute path and -Embedding) when a client calls the bus name
// while no process owns it.

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <string>

class QDBusContext;
class QDBusMessage;
class QDBusServiceWatcher;

namespace automation {

/// One creatable class: where a client finds it on the bus.
struct ServerClass {
    const char *progId;        ///< e.g. "TyrServer.Tyr"
    const char *busName;       ///< e.g. "com.vexmoor.TyrServer"
    const char *objectPath;    ///< e.g. "/Tyr"
    const char *interfaceName; ///< e.g. "com.vexmoor.TyrServer.Tyr"
};

/// The class with this ProgID (versioned or version-independent, compared without regard to
/// case); null when no program of ours offers it.
const ServerClass *classByProgId(const std::string &progId);

/// $XDG_DATA_HOME, or $HOME/.local/share when it is unset or not absolute.
std::string dataHome();

/// Path of the activation file of @p busName.
std::string activationFilePath(const std::string &busName);

/// The running program's absolute path (from /proc/self/exe).
std::string programPath();

/// Writes the activation file of @p busName so that the bus starts @p programPath -Embedding.
///
/// The file is written to a temp file in the services folder and renamed over the old one, so a
/// failed write never leaves half a file.
/// @param busName      well-known bus name; must be a valid D-Bus bus name.
/// @param programPath  absolute path of the program; quoted in Exec as the bus's parser needs.
/// @param error        receives a readable reason on failure (may be null).
/// @return true when the file is in place.
bool RegServer(const std::string &busName, const std::string &programPath, std::string *error = nullptr);

/// Removes the activation file of @p busName. A missing file counts as success.
bool UnregServer(const std::string &busName, std::string *error = nullptr);

/// A document type that a program opens: its shell registration.
struct DocumentType {
    const char *progId;          ///< e.g. "VexRoam.Document"; names the MIME package file
    const char *description;     ///< e.g. "VexRoam Document"
    const char *mimeType;        ///< e.g. "application/x-vexroam-document"
    const char *extension;       ///< e.g. "vxr" (without the dot)
    const char *desktopId;       ///< desktop entry name, e.g. "com.vexmoor.VexRoam"
    const char *applicationName; ///< Name of the desktop entry
};

/// $XDG_DATA_HOME/applications/<desktop id>.desktop
std::string desktopEntryPath(const DocumentType &type);
/// $XDG_DATA_HOME/mime/packages/<ProgID>.xml
std::string mimePackagePath(const DocumentType &type);

/// Registers @p type with the desktop: a shared-MIME package (type, description, "*.<ext>")
/// and a desktop entry that opens such files with @p programPath, then rebuilds the user's
/// MIME database when update-mime-database is installed.
bool RegisterDocumentType(const DocumentType &type, const std::string &programPath, std::string *error = nullptr);

/// Removes what RegisterDocumentType wrote; a MIME database left without packages is removed
/// with it, else rebuilt. Missing files are no failure.
bool UnregisterDocumentType(const DocumentType &type, std::string *error = nullptr);

/// The switches of a server program's command line.
enum class Switch { None, RegServer, UnregServer, Embedding, Automation };

/// The switch that @p arg names: "/" or "-" followed by RegServer, UnregServer, Embedding or
/// Automation in any case; Switch::None for anything else.
Switch switchOf(const std::string &arg);

class ClientTracker;

/// Ends a server's part on the session bus so that no client's calls are split between two
/// copies without the client knowing: gives up @p busName first, so the bus starts a new copy
/// for any later call, then serves the calls the bus routed here before (they have all arrived
/// once the bus has confirmed the release).
///
/// The first of these calls decides. When @p mayStay (the server ends only because no client
/// was left) and no other process has taken the name meanwhile, the server takes its name back
/// and keeps serving: the caller's later calls reach it too. Otherwise that call and every later
/// one is refused with the error "<busName>.Error.Ending", which the client sees and can repeat
/// (the repeat reaches the copy that owns the name, or makes the bus start one).
/// @return true when the server took its name back: run the event loop again.
/// Call it once the event loop has ended and before the served objects go.
bool GiveUpNameAndAnswerWaitingCalls(const QString &busName, ClientTracker &clients, bool mayStay);

/// How long a server the bus started waits for its first client that reaches a member.
constexpr int kFirstClientGraceMs = 10000;

/// Counts the clients of a server by their unique bus names and says when the last one has
/// left the bus.
///
/// The adaptor calls noteCaller() with the sender of every call; a client stays counted until
/// its connection to the bus ends.
///
/// The bus library answers org.freedesktop.DBus.Peer, and QtDBus answers unknown members, wrong
/// argument types, unknown objects and the root's introspection, without telling the program:
/// such messages cannot count their sender, so expectClientWithin() ends a server that has no
/// other client.
class ClientTracker : public QObject {
    Q_OBJECT
public:
    explicit ClientTracker(QObject *parent = nullptr);
    ~ClientTracker() override;

    /// Counts @p uniqueName as a client (once) and makes it the most recent one.
    void noteCaller(const QString &uniqueName);
    /// For every call that reaches a member: counts its caller and says whether the member may
    /// serve it. False while the server ends (see GiveUpNameAndAnswerWaitingCalls), after the
    /// call has been answered with the error "<bus name>.Error.Ending"; the member then does
    /// nothing. A call from inside the program is always admitted.
    [[nodiscard]] bool admit(const QDBusContext &context);
    /// For a server the bus started: reports lastClientGone when no client is counted
    /// @p graceMs from now. A client whose only messages never reached a member (a ping, a
    /// misspelled method, an unknown object) is never counted, so such a server ends too.
    void expectClientWithin(int graceMs);
    int clientCount() const { return static_cast<int>(m_clients.size()); }
    /// The client that called first most recently; empty before any client.
    const QString &mostRecentClient() const { return m_mostRecent; }

signals:
    /// A caller was counted for the first time.
    void clientAdded();
    /// A client has left and none is left.
    void lastClientGone();

private:
    friend bool GiveUpNameAndAnswerWaitingCalls(const QString &, ClientTracker &, bool);
    /// Serving: every call is served. Ending: the name is given up and the next call decides
    /// whether the server takes it back (Serving again) or refuses (Refusing until the end).
    enum class Phase { Serving, Ending, Refusing };

    void onUnregistered(const QString &uniqueName);

    QDBusServiceWatcher *m_watcher;
    QSet<QString> m_clients;
    QString m_mostRecent;
    Phase m_phase = Phase::Serving;
    /// While ending: the name to take back, whether the server may stay, and the error of a
    /// refused call.
    QString m_busName;
    bool m_mayStay = false;
    QString m_endingError;
};

/// Lets an object answer a property read later than at once. Given the read's message and the
/// work that builds its reply's arguments, it returns true when it has taken the read (it then
/// sends the reply itself, built by that work, later), false to have it answered at once.
using ReadGate = std::function<bool(const QDBusMessage &call, std::function<QVariantList()> answer)>;

/// Makes @p object answer org.freedesktop.DBus.Properties and org.freedesktop.DBus.Introspectable
/// for its interface @p interfaceName itself: every caller of these is counted in @p clients
/// (a client that only reads a property keeps a server alive and is seen leaving), and a
/// property write whose value is not of the property's D-Bus type is refused with
/// org.freedesktop.DBus.Error.InvalidArgs instead of being converted.
///
/// @p context is the object's own QDBusContext (QtDBus hands the calling message to the object
/// behind an adaptor). Call it before the object is registered, and register the object with
/// QDBusConnection::ExportAdaptors added to its flags.
///
/// @p interfaceObject holds the interface's properties and description when that is not
/// @p object itself (an adaptor of @p object); null means @p object.
///
/// @p readGate, when given, sees every property read (Get and GetAll) of a counted caller first
/// and may take it to answer later.
void AnswerStandardInterfaces(QObject *object, const QDBusContext &context, ClientTracker &clients,
                              const QString &interfaceName, QObject *interfaceObject = nullptr,
                              ReadGate readGate = {});

/// The introspection of interface @p interfaceName of a class: its slots and properties as the
/// object exports them (the "<interface>" element, without the standard interfaces).
QString InterfaceDescription(const QMetaObject &metaObject, const QString &interfaceName);

} // namespace automation
