#include "appserver.h"

#include "appregistration.h"
#include "buscallmessages.h"
#include "documentobject.h"
#include "vxrapplication.h"

#include "browser/vexroamdoc.h"
#include "common/appservices.h"
#include "common/displaytext.h"
#include "common/messages.h"
#include "common/usercommand.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

using browser::CVexRoamDoc;

namespace app {

using Status = CVxrApplication::Status;

namespace {

constexpr int kBusWatchMs = 1000;
/// How often a waiting call looks again whether a command of the user has ended.
constexpr int kWaitForCommandMs = 50;
/// The status line of a shown program while a client's call runs.
constexpr const char *kClientCallText = "Busy with a call from a script ...";

/// While a client's call runs in a shown program, its status line says so and the cursor is
/// the busy one; both are as before once the call has ended.
class ClientCallShown {
public:
    ClientCallShown()
    {
        if (!common::App().ShowsBusyWindows())
            return;
        m_before = common::App().StatusText();
        m_cursor.emplace();
        common::App().SetStatusText(kClientCallText);
    }
    ~ClientCallShown()
    {
        // A text the call put up itself stays.
        if (m_cursor && common::App().StatusText() == kClientCallText)
            common::App().SetStatusText(m_before);
    }
    ClientCallShown(const ClientCallShown &) = delete;
    ClientCallShown &operator=(const ClientCallShown &) = delete;

private:
    std::string m_before;
    std::optional<common::WaitCursor> m_cursor;
};

} // namespace

CAppServer::CAppServer(QObject *parent) : QObject(parent)
{
    // A property read of a client whose own calls run or wait is answered after them.
    automation::AnswerStandardInterfaces(
        this, *this, m_clients, QString::fromLatin1(ApplicationClass().interfaceName), nullptr,
        [this](const QDBusMessage &call, std::function<QVariantList()> answer) {
            return queueBehindOwnCalls(call, [answer = std::move(answer)](bool) {
                return Answer{false, answer()};
            });
        });
    m_nextTurn.setSingleShot(true);
    connect(&m_nextTurn, &QTimer::timeout, this, &CAppServer::runNextWaiting);
}

CAppServer::~CAppServer()
{
    RevokeAll();
}

bool CAppServer::RegisterAll()
{
    if (m_registered)
        return true;
    const automation::ServerClass &c = ApplicationClass();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A program that does not own the name still belongs to the session: it ends with the bus
    // as the owner does.
    watchBus();
    if (!bus.registerObject(QString::fromLatin1(c.objectPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                QDBusConnection::ExportAdaptors))
        return false;
    bus.registerObject(QString::fromLatin1(kHandOverPath), &m_handOver, QDBusConnection::ExportAllSlots);
    if (!bus.registerService(QString::fromLatin1(c.busName))) {
        bus.unregisterObject(QString::fromLatin1(kHandOverPath));
        bus.unregisterObject(QString::fromLatin1(c.objectPath));
        return false;
    }
    m_registered = true;
    return true;
}

void CAppServer::watchBus()
{
    if (!m_busWatch) {
        m_busWatch = new QTimer(this);
        m_busWatch->setInterval(kBusWatchMs);
        connect(m_busWatch, &QTimer::timeout, this, [this] {
            if (QDBusConnection::sessionBus().isConnected())
                return;
            m_busWatch->stop();
            emit busLost();
        });
    }
    m_busWatch->start();
}

void CAppServer::RevokeAll()
{
    if (!m_registered)
        return;
    const automation::ServerClass &c = ApplicationClass();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(c.busName));
    bus.unregisterObject(QString::fromLatin1(kHandOverPath));
    bus.unregisterObject(QString::fromLatin1(c.objectPath));
    m_registered = false;
    if (m_busWatch)
        m_busWatch->stop();
}

bool CAppServer::begin()
{
    if (!m_clients.admit(*this))
        return false;
    if (m_application != nullptr)
        return true;
    fail();
    return false;
}

void CAppServer::fail()
{
    if (calledFromDBus())
        sendErrorReply(QString::fromLatin1(kFailedError), QStringLiteral("E_FAIL"));
}

CAppServer::Answer CAppServer::inTurn(Work work)
{
    if (!begin())
        return {};
    const bool fromBus = calledFromDBus();
    // A call that arrives in the middle of other work (a turn, or a command of the user that
    // serves events while it runs) must not start its own work inside that work.
    if (fromBus && (m_turn != nullptr || !m_waiting.empty() || common::UserCommandUnderWay::Any())) {
        setDelayedReply(true);
        m_waiting.push_back({connection(), message(), std::move(work)});
        if (m_turn == nullptr && !m_nextTurn.isActive())
            m_nextTurn.start(0);
        return {};
    }
    Answer answer = runTurn(work, fromBus, fromBus ? message().service() : QString());
    if (answer.failed)
        fail();
    return answer;
}

CAppServer::Answer CAppServer::runTurn(const Work &work, bool fromBus, const QString &sender)
{
    Turn *const outer = m_turn;
    Turn turn{common::App().m_LastResult, sender, outer};
    m_turn = &turn;
    struct EndTurn {
        CAppServer &server;
        Turn *outer;
        ~EndTurn()
        {
            server.m_turn = outer;
            if (outer == nullptr && !server.m_waiting.empty())
                server.m_nextTurn.start(0);
        }
    } endTurn{*this, outer};
    std::optional<ClientCallShown> shown;
    if (fromBus)
        shown.emplace();
    return work(fromBus);
}

std::string &CAppServer::readersLastResult()
{
    return m_turn != nullptr ? m_turn->othersLastResult : common::App().m_LastResult;
}

bool CAppServer::hasCallsOf(const QString &sender) const
{
    if (sender.isEmpty())
        return false;
    for (const Turn *turn = m_turn; turn != nullptr; turn = turn->outer)
        if (turn->sender == sender)
            return true;
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [&sender](const WaitingCall &waiting) { return waiting.call.service() == sender; });
}

bool CAppServer::queueBehindOwnCalls(const QDBusMessage &call, Work work)
{
    if (!hasCallsOf(call.service()))
        return false;
    m_waiting.push_back({connection(), call, std::move(work)});
    if (m_turn == nullptr && !m_nextTurn.isActive())
        m_nextTurn.start(0);
    return true;
}

void CAppServer::runNextWaiting()
{
    if (m_waiting.empty())
        return;
    if (m_turn != nullptr)
        return; // the running turn starts the next one when it ends
    if (common::UserCommandUnderWay::Any()) {
        m_nextTurn.start(kWaitForCommandMs);
        return;
    }
    runFirstWaiting();
}

void CAppServer::runFirstWaiting()
{
    WaitingCall next = std::move(m_waiting.front());
    m_waiting.pop_front();
    const Answer answer = runTurn(next.work, true, next.call.service());
    next.bus.send(answer.failed ? next.call.createErrorReply(QString::fromLatin1(kFailedError),
                                                             QStringLiteral("E_FAIL"))
                                : next.call.createReply(answer.arguments));
}

void CAppServer::AnswerWaitingCalls()
{
    if (m_turn == nullptr)
        return;
    // Only the calls to this object: a user's click, a timer or a call to a document would
    // start its work in the middle of this one.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CAppServer::FinishWaitingCalls()
{
    m_nextTurn.stop();
    while (!m_waiting.empty() && m_turn == nullptr) {
        runFirstWaiting();
        m_nextTurn.stop();
    }
}

QString CAppServer::DocumentPath(CVexRoamDoc *document)
{
    if (document == nullptr)
        return QString();
    if (auto *existing = document->findChild<CDocumentObject *>(QString(), Qt::FindDirectChildrenOnly))
        return existing->Path();
    auto *object = new CDocumentObject(document, m_clients, [this](CVexRoamDoc *doc, int mode) {
        if (m_application)
            m_application->ShowDocument(doc, mode);
    });
    if (!object->Register()) {
        delete object;
        return QString();
    }
    return object->Path();
}

namespace {

/// A document result as a reply argument.
QVariant pathArgument(const QString &path)
{
    return QVariant::fromValue(QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path));
}

/// The object path a member returns; "/" when the answer has none (failed or queued).
QDBusObjectPath pathResult(const QVariantList &arguments)
{
    return arguments.isEmpty() ? QDBusObjectPath(QStringLiteral("/"))
                               : qvariant_cast<QDBusObjectPath>(arguments[0]);
}

} // namespace

QDBusObjectPath CAppServer::ActiveDocument()
{
    return pathResult(inTurn([this](bool) {
                          CVexRoamDoc *document = nullptr;
                          const bool ok = m_application->ActiveDocument(document) == Status::Ok;
                          const QString path = ok ? DocumentPath(document) : QString();
                          return Answer{path.isEmpty(), {pathArgument(path)}};
                      }).arguments);
}

QDBusObjectPath CAppServer::NewDocument(QString &ids)
{
    const Answer answer = inTurn([this](bool fromBus) {
        const BusCallMessages messages(fromBus);
        CVexRoamDoc *document = nullptr;
        std::string id;
        const bool ok = m_application->NewDocument(id, document) == Status::Ok;
        const QString path = ok ? DocumentPath(document) : QString();
        return Answer{path.isEmpty(), {pathArgument(path), QString::fromStdString(id)}};
    });
    ids = answer.arguments.value(1).toString();
    return pathResult(answer.arguments);
}

QDBusObjectPath CAppServer::OpenDocument(const QString &filename, QString &ids)
{
    const Answer answer = inTurn([this, filename](bool fromBus) {
        const BusCallMessages messages(fromBus);
        CVexRoamDoc *document = nullptr;
        std::string id;
        const bool ok = m_application->OpenDocument(filename.toStdString(), id, document) == Status::Ok;
        const QString path = ok ? DocumentPath(document) : QString();
        return Answer{path.isEmpty(), {pathArgument(path), QString::fromStdString(id)}};
    });
    ids = answer.arguments.value(1).toString();
    return pathResult(answer.arguments);
}

QDBusObjectPath CAppServer::Document(const QString &ids)
{
    return pathResult(inTurn([this, ids](bool) {
                          CVexRoamDoc *document = nullptr;
                          const bool ok = m_application->Document(ids.toStdString(), document) == Status::Ok;
                          const QString path = ok ? DocumentPath(document) : QString();
                          return Answer{path.isEmpty(), {pathArgument(path)}};
                      }).arguments);
}

void CAppServer::Show(int mode)
{
    inTurn([this, mode](bool) {
        m_application->Show(mode);
        return Answer{};
    });
}

void CAppServer::setClientInfo(const QString &name, const QString &other)
{
    inTurn([this, name, other](bool) {
        m_application->setClientInfo(name.toStdString(), other.toStdString());
        return Answer{};
    });
}

QString CAppServer::ConverFile(const QString &filename, const QString &reportType)
{
    return inTurn([this, filename, reportType](bool fromBus) {
               const BusCallMessages messages(fromBus);
               const CVxrApplication::ConvertReply reply = m_application->Convert(
                   {filename.toStdString(), reportType.toStdString(), std::nullopt, false});
               return Answer{reply.status != Status::Ok, {QString::fromStdString(reply.resultName)}};
           })
        .arguments.value(0)
        .toString();
}

QString CAppServer::ConverFile2(const QString &filename, const QString &reportType, const QString &funcList)
{
    return inTurn([this, filename, reportType, funcList](bool fromBus) {
               const BusCallMessages messages(fromBus);
               const CVxrApplication::ConvertReply reply = m_application->Convert(
                   {filename.toStdString(), reportType.toStdString(), funcList.toStdString(), false});
               return Answer{reply.status != Status::Ok, {QString::fromStdString(reply.resultName)}};
           })
        .arguments.value(0)
        .toString();
}

QString CAppServer::ConverFile3(const QString &filename, const QString &reportType, const QString &funcList,
                                int showDialog)
{
    return inTurn([this, filename, reportType, funcList, showDialog](bool fromBus) {
               const BusCallMessages messages(fromBus);
               const CVxrApplication::ConvertReply reply = m_application->Convert(
                   {filename.toStdString(), reportType.toStdString(), funcList.toStdString(), showDialog != 0});
               return Answer{reply.status != Status::Ok, {QString::fromStdString(reply.resultName)}};
           })
        .arguments.value(0)
        .toString();
}

QString CAppServer::LastResult()
{
    if (!begin())
        return QString();
    // Behind the client's own calls it reads what they left.
    if (calledFromDBus() && queueBehindOwnCalls(message(), [this](bool) {
            return Answer{false, {QString::fromStdString(m_application->LastResult())}};
        })) {
        setDelayedReply(true);
        return QString();
    }
    return QString::fromStdString(CVxrApplication::TakeLastResult(readersLastResult()));
}

int CAppServer::Embrace()
{
    if (!begin())
        return 0;
    readersLastResult() = CVxrApplication::kOK;
    return m_application->GetEmbrace();
}

void CAppServer::SetEmbrace(int value)
{
    inTurn([this, value](bool) {
        m_application->PutEmbrace(value);
        return Answer{};
    });
}

int CAppServer::OptionKalder()
{
    if (!begin())
        return 0;
    readersLastResult() = CVxrApplication::kOK;
    return m_application->GetOptionKalder();
}

void CAppServer::SetOptionKalder(int value)
{
    inTurn([this, value](bool) {
        m_application->PutOptionKalder(value);
        return Answer{};
    });
}

QString CAppServer::Decimals()
{
    if (!begin())
        return QString();
    readersLastResult() = CVxrApplication::kOK;
    return QString::fromStdString(m_application->GetDecimals());
}

void CAppServer::SetDecimals(const QString &value)
{
    inTurn([this, value](bool) {
        m_application->PutDecimals(value.toStdString());
        return Answer{};
    });
}

QString CAppServer::Separator()
{
    if (!begin())
        return QString();
    readersLastResult() = CVxrApplication::kOK;
    return QString::fromStdString(m_application->GetSeparator());
}

void CAppServer::SetSeparator(const QString &value)
{
    inTurn([this, value](bool) {
        m_application->PutSeparator(value.toStdString());
        return Answer{};
    });
}

bool HandToRunningInstance(const std::string &path, int timeoutMs)
{
    const automation::ServerClass &c = ApplicationClass();
    // Bus texts are UTF-8: a name of other bytes would reach the running program changed, so
    // this program opens it itself.
    const QString name = QString::fromStdString(path);
    if (name.toStdString() != path)
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Only a program that is already running takes the file; the bus must not start one.
    QDBusConnectionInterface *names = bus.interface();
    if (!names || !names->isServiceRegistered(QString::fromLatin1(c.busName)).value())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(c.busName), QString::fromLatin1(kHandOverPath),
                                       QString::fromLatin1(kHandOverInterface), QStringLiteral("Open"));
    call << name;
    call.setAutoStartService(false);
    // The bus's own time-out is far longer: the request stays valid at the program after this
    // start has stopped waiting for its answer.
    constexpr int kRequestLifeMs = 24 * 60 * 60 * 1000;
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kRequestLifeMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    if (!watcher.isFinished()) {
        // The program is in a long call (a script's conversion): it reads the request once that
        // ends. Opening the template here as well would open it twice.
        ui::prompter().show({"VexHaul is busy with another task. The connection template " +
                                 common::DisplayText(path) + " is opened as soon as it is free.",
                             common::kAppTitle, ui::Icon::Information, ui::Buttons::Ok});
        return true;
    }
    const QDBusMessage reply = watcher.reply();
    // A program that ended meanwhile took nothing; one that could not open the template has
    // taken it all the same and says why.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace app
