// Writing one file to a script's destination server.

#include "filewrite_p.h"
#include "packet_p.h"

namespace Quaylink {

int32_t ReplyError(Packet &reply)
{
    uint32_t e = 0;
    reply >> e;
    return reply.Failed() ? ErrUnexpectedPacket : static_cast<int32_t>(e);
}

FileWrite::FileWrite(WriteLink &link, size_t depth) : m_link(link), m_depth(depth > 0 ? depth : 1) {}

FileWrite::~FileWrite()
{
    if (m_open)
        giveUp();
}

int32_t FileWrite::open(const std::string &path, uint64_t size, int64_t modified)
{
    Packet request(PtOpenWrite, PacketSize::Medium);
    request << path << size << modified;
    Packet reply = m_link.call(request);
    m_answered = !reply.IsNull();
    if (!m_answered)
        return m_link.noReply();
    uint32_t e = 0;
    reply >> e >> m_handle;
    m_open = e == 0;
    return static_cast<int32_t>(e);
}

int32_t FileWrite::send(Packet &request)
{
    const uint32_t sequence = m_link.send(request);
    if (sequence == 0)
        return m_link.noReply();
    m_writes.push_back(sequence);
    // The new sequence is already counted here, so with a depth of 4 the first three sends return
    // at once, and the fourth waits for the reply of the first and leaves three in flight. An
    // error returned here can therefore belong to an earlier block than the one just sent.
    return m_writes.size() >= m_depth ? finishOldest() : ErrOk;
}

int32_t FileWrite::write(uint64_t offset, const char *data, size_t length)
{
    Packet request(PtWriteBlock, PacketSize::Large);
    request << m_handle << offset;
    request.WriteBytes(data, length);
    return send(request);
}

int32_t FileWrite::writeBlockReply(Packet &block)
{
    // A block reply (error, offset, bytes) becomes the write request (handle, offset, bytes) by
    // replacing its first four bytes, so the data is not copied again.
    Packet request(PtWriteBlock, PacketSize::Large);
    std::string &payload = PacketAccess::data(request)->payload;
    payload = std::move(PacketAccess::data(block)->payload);
    // Low byte first, the order in which operator<< writes a uint32_t: handle 0x01020304 becomes
    // 04 03 02 01. The offset and the counted bytes behind it already have the layout a write
    // request needs.
    for (int i = 0; i < 4; ++i)
        payload[static_cast<size_t>(i)] = static_cast<char>((m_handle >> (8 * i)) & 0xFF);
    return send(request);
}

int32_t FileWrite::finishOldest()
{
    const uint32_t sequence = m_writes.front();
    // Removed before the wait, so a write whose wait fails is not forgotten a second time by
    // giveUp.
    m_writes.pop_front();
    Packet reply = m_link.await(sequence);
    return reply.IsNull() ? m_link.noReply() : ReplyError(reply);
}

int32_t FileWrite::finishWrites()
{
    while (!m_writes.empty())
        if (const int32_t e = finishOldest())
            return e;
    return ErrOk;
}

int32_t FileWrite::commit()
{
    // A failed write shows only in its reply, so all replies must be in before the server is told
    // to keep the file.
    if (const int32_t e = finishWrites()) {
        giveUp();
        return e;
    }
    // Cleared before the close is sent: whatever becomes of it, the destructor sends no second
    // close for this handle.
    m_open = false;
    Packet request(PtCloseFile);
    request << m_handle << true;
    const uint32_t sequence = m_link.send(request);
    if (sequence == 0)
        return m_link.noReply();
    Packet reply = m_link.await(sequence);
    return reply.IsNull() ? m_link.noReply() : ReplyError(reply);
}

void FileWrite::giveUp()
{
    for (uint32_t sequence : m_writes)
        m_link.forget(sequence);
    m_writes.clear();
    if (!m_open)
        return;
    m_open = false;
    if (!m_link.connected())
        return;
    Packet request(PtCloseFile);
    request << m_handle << false;
    if (const uint32_t sequence = m_link.send(request))
        m_link.forget(sequence);
}

} // namespace Quaylink
