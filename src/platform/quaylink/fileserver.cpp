/*
 * Gives callers one replaceable link to a file server. Connect and Reopen put a fresh Connection
 * in place of the last one and open it, in the calling thread or, for a Connect that does not
 * wait, in a detached one. The other calls copy the current shared_ptr under m_mutex and use it
 * after unlocking, so a long wait never holds up a replacement. Each Connection counts its own
 * sequence numbers, so a number is good only on the link that issued it.
 */
#include "connection_p.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace Quaylink {

namespace {

/// How long a server may take to answer the first request on a new link.
constexpr int kProbeTimeoutMs = 5000;

// The environment variable wins when it is set and not empty. Otherwise there is one fixed drive C
// over the home folder, or over "/" when HOME is unset or empty.
std::vector<Drive> localDrives()
{
    const char *root = std::getenv("VEXHAUL_QUAYLINK_DRIVES");
    if (root && *root)
        return DrivesFromRoot(root);
    Drive home;
    home.letter = 'C';
    const char *h = std::getenv("HOME");
    home.folder = h && *h ? h : "/";
    home.description = "Local Disk (C:)";
    home.type = DtFixed;
    return {home};
}

void reportConnect(const std::shared_ptr<PacketHandler::Sink> &sink, int32_t error, const LinkInfo &info)
{
    Packet result(PtConnectResult);
    result << static_cast<uint32_t>(error) << info;
    // The address follows only for a named pipe that opened, so a reader has to check the error
    // and link type before taking it.
    if (info.linkType == CtNamedPipe && error == ErrOk)
        result << info.address;
    deliverTo(sink, result);
}

/// Opens the link of @p connection and reports the result to its handler (when @p report).
int32_t openAndReport(const std::shared_ptr<Connection> &connection, int type, const std::string &text,
                      bool report = true)
{
    int fd = -1;
    size_t blockSize = 0;
    LinkInfo info;
    int32_t error = openLink(type, text, fd, blockSize, info);
    // Until startStream takes it over, the fd belongs to this function, so an attempt cancelled
    // during openLink must close it here.
    if (connection->cancelled()) {
        if (fd >= 0)
            ::close(fd);
        return ErrCancelled;
    }
    if (error == ErrOk) {
        connection->startStream(fd, blockSize, info);
        // A server that is full may accept a link and close it at once: the link counts as
        // connected only once the server has answered on it.
        Packet probe(PtKeepAlive);
        uint32_t sequence = connection->send(probe);
        // Sequence 0 means the probe was not sent, so there is nothing to wait for.
        const bool answered = sequence != 0 && !connection->await(sequence, kProbeTimeoutMs).IsNull();
        if (connection->cancelled())
            return ErrCancelled; // given up meanwhile: nothing more is reported
        if (!answered) {
            // Cancelled before reporting, so the handler hears one failed connect and not the loss
            // of a link as well.
            connection->cancel();
            error = ErrCouldNotConnect;
        }
    }
    if (report)
        reportConnect(connection->sink(), error, info);
    return error;
}

} // namespace

FileServer::FileServer() = default;

FileServer::~FileServer()
{
    // A detached opener may still hold this connection; the cancelled flag makes it stop without
    // reporting.
    if (auto c = connection())
        c->cancel();
}

std::shared_ptr<Connection> FileServer::connection() const
{
    std::lock_guard lock(m_mutex);
    return m_connection;
}

int FileServer::Connect(PacketHandler *handler, int type, const std::string &text, bool wait)
{
    if (auto old = connection())
        old->close();
    std::shared_ptr<PacketHandler::Sink> sink = handler ? handler->sink() : nullptr;
    // Connect results left from an earlier attempt would otherwise be taken for the result of this
    // one.
    if (sink)
        sink->drop([](const detail::PacketData &p) { return p.type == PtConnectResult; });
    auto fresh = std::make_shared<Connection>(sink);
    {
        // Type, text and connection change under one lock, so Reopen reads a matching set. Limits
        // must be set before the stream starts.
        std::lock_guard lock(m_mutex);
        m_type = type;
        m_text = text;
        m_connection = fresh;
        if (m_limits)
            fresh->setLimits(*m_limits);
    }
    LinkInfo info;
    info.linkType = static_cast<uint32_t>(type);
    if (type == CtLocal) {
        fresh->startLocal(std::make_unique<FileService>(localDrives(), true), info);
        return ErrOk;
    }
    if (type == CtParallel) {
        reportConnect(sink, ErrNotSupported, info);
        return ErrNotSupported;
    }
    if (type != CtNamedPipe && type != CtSocket && type != CtSerial) {
        reportConnect(sink, ErrCouldNotConnect, info);
        return ErrCouldNotConnect;
    }
    if (wait)
        return openAndReport(fresh, type, text);
    // The thread owns copies and a share of the connection, so it does not need this FileServer to
    // live on. ErrOk means only that opening has begun; the outcome comes as a PtConnectResult
    // packet.
    std::thread([fresh, type, text] { openAndReport(fresh, type, text); }).detach();
    return ErrOk;
}

void FileServer::SetStreamLimits(const StreamLimits &limits)
{
    std::lock_guard lock(m_mutex);
    // Kept for links made later; the current one is not touched.
    m_limits = std::make_unique<StreamLimits>(limits);
}

void FileServer::Disconnect()
{
    if (auto c = connection())
        c->close();
}

void FileServer::Drop(int32_t error)
{
    if (auto c = connection())
        c->giveUp(error);
}

int FileServer::Reopen()
{
    std::shared_ptr<Connection> old;
    std::shared_ptr<Connection> fresh;
    int type = CtLocal;
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        old = m_connection;
        type = m_type;
        text = m_text;
        if (old && old->isUp())
            return ErrOk;
        // Once down, a local link cannot be reopened this way, only a pipe, socket or serial one.
        if (!old || (type != CtNamedPipe && type != CtSocket && type != CtSerial))
            return ErrCouldNotConnect;
        // The new link reports to whoever heard the old one (its loss, its posted replies).
        fresh = std::make_shared<Connection>(old->sink());
        if (m_limits)
            fresh->setLimits(*m_limits);
        m_connection = fresh;
    }
    old->cancel(); // already down: its loss has been reported
    // Blocks until the link is opened and probed; the result is returned, not sent to the handler.
    return openAndReport(fresh, type, text, false);
}

int FileServer::CountMissedReply()
{
    auto c = connection();
    return c ? c->countMissedReply() : 0;
}

int64_t FileServer::LastHeardMs() const
{
    auto c = connection();
    return c ? c->lastHeard() : 0;
}

uint32_t FileServer::Post(Packet &request)
{
    auto c = connection();
    return c ? c->post(request) : 0;
}

uint32_t FileServer::Send(Packet &request)
{
    auto c = connection();
    return c ? c->send(request) : 0;
}

std::vector<uint32_t> FileServer::SendAll(std::vector<Packet> &requests)
{
    auto c = connection();
    // One 0 per request keeps the result as long as the input, so callers can match them by index.
    return c ? c->sendAll(requests) : std::vector<uint32_t>(requests.size(), 0);
}

Packet FileServer::Await(uint32_t sequence, int timeoutMs)
{
    auto c = connection();
    // Sequence 0, from a failed send, gives a null packet at once instead of a wait.
    return c && sequence ? c->await(sequence, timeoutMs) : Packet();
}

void FileServer::Forget(uint32_t sequence)
{
    if (auto c = connection())
        c->forget(sequence);
}

Packet FileServer::Request(Packet &request, int timeoutMs)
{
    uint32_t sequence = Send(request);
    Packet reply = Await(sequence, timeoutMs);
    // A request that got no reply must not stay registered as awaited.
    if (reply.IsNull())
        Forget(sequence);
    return reply;
}

bool FileServer::IsConnected() const
{
    auto c = connection();
    return c && c->isUp();
}

int32_t FileServer::LinkError() const
{
    auto c = connection();
    // ErrOk also when there is no connection, so it does not prove that the link is up.
    return c ? c->downError() : ErrOk;
}

int FileServer::ConnectionType() const
{
    std::lock_guard lock(m_mutex);
    return m_type;
}

std::string FileServer::ConnectionString() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

LinkInfo FileServer::Link() const
{
    auto c = connection();
    return c ? c->info() : LinkInfo();
}

} // namespace Quaylink
