#include "connection_p.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace Quaylink {

namespace {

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
    if (info.linkType == CtNamedPipe && error == ErrOk)
        result << info.address;
    deliverTo(sink, result);
}

/// Opens the link of @p connection and reports the result to its handler.
int32_t openAndReport(const std::shared_ptr<Connection> &connection, int type, const std::string &text)
{
    int fd = -1;
    size_t blockSize = 0;
    LinkInfo info;
    int32_t error = openLink(type, text, fd, blockSize, info);
    if (connection->cancelled()) {
        if (fd >= 0)
            ::close(fd);
        return ErrCancelled;
    }
    if (error == ErrOk)
        connection->startStream(fd, blockSize, info);
    reportConnect(connection->sink(), error, info);
    return error;
}

} // namespace

FileServer::FileServer() = default;

FileServer::~FileServer()
{
    if (m_connection)
        m_connection->cancel();
}

int FileServer::Connect(PacketHandler *handler, int type, const std::string &connection, bool wait)
{
    if (m_connection)
        m_connection->close();
    m_type = type;
    m_text = connection;
    std::shared_ptr<PacketHandler::Sink> sink = handler ? handler->sink() : nullptr;
    if (sink)
        sink->drop([](const detail::PacketData &p) { return p.type == PtConnectResult; });
    m_connection = std::make_shared<Connection>(sink);
    if (type == CtLocal) {
        LinkInfo info;
        info.linkType = CtLocal;
        m_connection->startLocal(std::make_unique<FileService>(localDrives(), true), info);
        return ErrOk;
    }
    if (type == CtParallel) {
        LinkInfo info;
        info.linkType = CtParallel;
        reportConnect(sink, ErrNotSupported, info);
        return ErrNotSupported;
    }
    if (type != CtNamedPipe && type != CtSocket && type != CtSerial) {
        LinkInfo info;
        info.linkType = static_cast<uint32_t>(type);
        reportConnect(sink, ErrCouldNotConnect, info);
        return ErrCouldNotConnect;
    }
    if (wait)
        return openAndReport(m_connection, type, connection);
    std::thread([c = m_connection, type, connection] { openAndReport(c, type, connection); }).detach();
    return ErrOk;
}

void FileServer::Disconnect()
{
    if (m_connection)
        m_connection->close();
}

uint32_t FileServer::Post(Packet &request) { return m_connection ? m_connection->post(request) : 0; }
uint32_t FileServer::Send(Packet &request) { return m_connection ? m_connection->send(request) : 0; }

Packet FileServer::Await(uint32_t sequence, int timeoutMs)
{
    return m_connection && sequence ? m_connection->await(sequence, timeoutMs) : Packet();
}

void FileServer::Forget(uint32_t sequence)
{
    if (m_connection)
        m_connection->forget(sequence);
}

Packet FileServer::Request(Packet &request, int timeoutMs)
{
    uint32_t sequence = Send(request);
    Packet reply = Await(sequence, timeoutMs);
    if (reply.IsNull())
        Forget(sequence);
    return reply;
}

bool FileServer::IsConnected() const { return m_connection && m_connection->isUp(); }
int FileServer::ConnectionType() const { return m_type; }
std::string FileServer::ConnectionString() const { return m_text; }
LinkInfo FileServer::Link() const { return m_connection ? m_connection->info() : LinkInfo(); }

} // namespace Quaylink
