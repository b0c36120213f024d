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
//
// Turns: the members that do work (conversions, documents, Show, setClientInfo, property puts)
// run one after the other, each to its end, in the order their calls arrived; a call that
// arrives while another one's work runs or waits is answered once its own turn has run. Reads
// (property gets and LastResult) are answered at once, also in the middle of a long
// conversion, which calls AnswerWaitingCalls between its steps: they count as made before the
// work in progress, so they read and reset the last result text as it stood before it, and the
// work's own text replaces it when the work ends. A client's own calls take effect in the order
// it sent them: its read made while one of its calls runs or waits takes a turn behind them.

#include "handoverobject.h"

#include "platform/automation/automation.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <deque>
#include <functional>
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

    /// Between two steps of a member's long work: answers the calls to /Application that have
    /// arrived meanwhile (reads at once; the others are queued for their turn). Nothing else
    /// runs here: no input, no timer, no call to another object. Does nothing outside a turn.
    void AnswerWaitingCalls();
    /// Runs the turns of every call still waiting and answers each (at exit, once the name has
    /// been given up: a call that reached the program is answered).
    void FinishWaitingCalls();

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
    /// What a member's work answers: the reply's arguments (result first, out arguments after
    /// it), or failed (the interface's E_FAIL).
    struct Answer {
        bool failed = false;
        QVariantList arguments;
    };
    /// A member's work; its argument says whether a client waits for the answer.
    using Work = std::function<Answer(bool fromBus)>;
    /// A call that waits for its turn.
    struct WaitingCall {
        QDBusConnection bus;
        QDBusMessage call;
        Work work;
    };
    /// The state of the turn that is running.
    struct Turn {
        /// The last result text as the clients answered during the turn see and leave it: the
        /// program's as it stood when the turn began, apart from the text of the work running.
        std::string othersLastResult;
        /// The client whose call it is; empty for a call from inside the program.
        QString sender;
        /// The turn this one runs inside of; null for the outermost.
        Turn *outer = nullptr;
    };

    /// Counts the caller and runs @p work in its turn: at once when no other call's work runs
    /// or waits (and no command of the user is running), else after those (the reply is then
    /// sent when it has run, and the answer returned here is empty). A failed answer is sent as
    /// kFailedError.
    Answer inTurn(Work work);
    /// Runs @p work as the running turn, for the client @p sender.
    Answer runTurn(const Work &work, bool fromBus, const QString &sender);
    /// The last result text a read answers from and leaves "OK": while a turn runs, the one the
    /// other clients see (never the text of the work in progress); else the program's.
    std::string &readersLastResult();
    /// True when a call of @p sender runs or waits for its turn.
    bool hasCallsOf(const QString &sender) const;
    /// A read whose client has calls running or waiting: queues @p call, answered by @p work,
    /// behind them and returns true (the caller then delays its reply); false otherwise.
    bool queueBehindOwnCalls(const QDBusMessage &call, Work work);
    /// Runs the next waiting call's turn, when one may run now, and sends its reply.
    void runNextWaiting();
    /// Runs the first waiting call's turn and sends its reply.
    void runFirstWaiting();
    /// Counts the caller; false (after an error reply) when the program is ending or nothing
    /// is attached.
    bool begin();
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
    /// The running turn; null between turns.
    Turn *m_turn = nullptr;
    /// The calls that wait for their turn, in the order they arrived.
    std::deque<WaitingCall> m_waiting;
    /// Starts the next waiting turn from the event loop (a timer, not a posted call: the
    /// answering inside a turn must not run it).
    QTimer m_nextTurn;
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
