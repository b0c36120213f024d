#include "instrument/vexcom.h"

#include "instrument/instrumenttext.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrv.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>

namespace {

constexpr int kAttempts = 3;
const char *const kStartError = "Error starting VexServer";

/// The worker yields to every other thread; it gives this up only to quit.
void SetIdlePriority(bool idle)
{
    sched_param param{};
    pthread_setschedparam(pthread_self(), idle ? SCHED_IDLE : SCHED_OTHER, &param);
}

/// Shows "Error starting VexServer" without blocking the worker: from a worker thread the box
/// is posted to the user-interface thread, which may itself be waiting for this worker.
void ShowStartError()
{
    const ui::Message message{kStartError, "VexHaul", ui::Icon::Warning, ui::Buttons::Ok};
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(
            app, [message] { ui::prompter().show(message); }, Qt::QueuedConnection);
    else
        ui::prompter().show(message);
}

} // namespace

CVexCOM::CVexCOM(std::uintptr_t owner) : m_Owner(owner)
{
    m_Worker = std::thread(&CVexCOM::ThreadProc, this);
}

CVexCOM::~CVexCOM()
{
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_Quit = true;
    }
    SendCommand("");
    m_Worker.join();
}

std::string CVexCOM::SendCommand(const std::string &command)
{
    std::lock_guard<std::mutex> callers(m_CallersLock);
    PostCommand(command);
    std::string reply;
    WaitReply(-1, reply);
    return reply;
}

bool CVexCOM::PostCommand(const std::string &command)
{
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_Command = command;
        m_RequestSignalled = true;
    }
    m_Signal.notify_all();
    return true;
}

bool CVexCOM::WaitReply(int timeoutMs, std::string &reply)
{
    std::unique_lock<std::mutex> lock(m_StateLock);
    const auto signalled = [this] { return m_ReplySignalled; };
    if (timeoutMs < 0)
        m_Signal.wait(lock, signalled);
    else if (!m_Signal.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled))
        return false;
    m_ReplySignalled = false;
    reply = m_Reply;
    return true;
}

std::string CVexCOM::GetConnection() const
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_Connection;
}

void CVexCOM::SetConnection(const std::string &connection)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    m_Connection = connection;
}

std::string CVexCOM::GetErrors() const
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_Errors;
}

std::string CVexCOM::GetMessages() const
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_Messages;
}

void CVexCOM::SignalReply()
{
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_ReplySignalled = true;
    }
    m_Signal.notify_all();
}

void CVexCOM::ThreadProc()
{
    SetIdlePriority(true);
    for (;;) {
        std::string command;
        {
            std::unique_lock<std::mutex> lock(m_StateLock);
            m_Signal.wait(lock, [this] { return m_RequestSignalled; });
            m_RequestSignalled = false;
            if (m_Quit) {
                lock.unlock();
                SetIdlePriority(false);
                m_Server.reset();
                SignalReply();
                return;
            }
            command = m_Command;
        }
        Serve(command);
        SignalReply();
    }
}

void CVexCOM::Serve(const std::string &command)
{
    std::string reply;
    bool answered = false;
    for (int attempt = 0; !answered && attempt < kAttempts; ++attempt) {
        if (!m_Server && !ConnectServer())
            return;
        answered = CallServer(reply, command);
        if (answered)
            break;
        // A failed call: a new server instance, connected again with the stored text.
        m_Server.reset();
        if (!ConnectServer())
            return;
        std::string connectReply;
        if (CallServer(connectReply, "SetConnection " + GetConnection())) {
            if (Lower(connectReply) != "ok") {
                reply = connectReply;
                break;
            }
            answered = CallServer(reply, command);
        }
    }
    std::string errors, messages;
    CallServer(errors, "GetErrors");
    CallServer(messages, "GetMsg");
    std::lock_guard<std::mutex> lock(m_StateLock);
    m_Reply = reply;
    m_Errors = errors == "OK" ? std::string() : errors;
    m_Messages = messages == "OK" ? std::string() : messages;
}

bool CVexCOM::ConnectServer()
{
    m_Server = vexsrv::CreateVexServer();
    if (m_Server) {
        if (m_Owner)
            m_Server->SetOwnerWindow(m_Owner);
        return true;
    }
    ShowStartError();
    std::lock_guard<std::mutex> lock(m_StateLock);
    m_Reply = kStartError;
    return false;
}

bool CVexCOM::CallServer(std::string &reply, const std::string &command)
{
    std::string answer;
    if (!m_Server || !m_Server->Command(answer, command))
        return false;
    reply = answer;
    return true;
}
