#pragma once

// Packet internals and the frame codec, testable on byte arrays alone.
//
// A frame is a 12-byte header followed by the payload:
//   u16 magic 0x4C51 ("QL"), u16 packet type, u32 sequence number, u32 payload length
// all little-endian. kMaxPayload bounds the length so a corrupt header never makes a reader
// allocate or wait for gigabytes.

#include "quaylink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Quaylink {

namespace detail {

struct PacketData {
    uint16_t type = 0;
    uint32_t sequence = 0;
    std::string payload;
    size_t position = 0;
    bool failed = false;
    bool received = false;             // came from a link or the engine (claimable)
    std::atomic<bool> claimed{false};  // taken by a Packet or a wait
    const void *origin = nullptr;      // the connection that delivered a reply
};

} // namespace detail

constexpr uint16_t kFrameMagic = 0x4C51;
constexpr size_t kFrameHeaderSize = 12;
constexpr uint32_t kMaxPayload = 16u * 1024u * 1024u;

enum class DecodeResult { NeedMore, Ok, Corrupt };

struct Frame {
    uint16_t type = 0;
    uint32_t sequence = 0;
    std::string payload;
};

/// The 12 header bytes of a frame.
std::string encodeFrameHeader(uint16_t type, uint32_t sequence, uint32_t payloadSize);
/// Header + payload.
std::string encodePacket(const Packet &packet, uint32_t sequence);
/// Decodes one frame from the front of @p data. Ok: @p consumed bytes form @p frame. A payload
/// longer than @p maxPayload is Corrupt.
DecodeResult decodePacket(const char *data, size_t size, Frame &frame, size_t &consumed,
                          uint32_t maxPayload = kMaxPayload);

/// Collects bytes from a stream and cuts them into frames.
///
/// It holds at most one unfinished frame (no more than its header says, and a header saying
/// more than @p maxPayload ends the stream) plus the bytes of one read.
class FrameReader {
public:
    explicit FrameReader(uint32_t maxPayload = kMaxPayload) : m_maxPayload(maxPayload) {}
    void append(const char *data, size_t size);
    /// Ok: @p frame is the next whole frame; NeedMore: wait for more bytes; Corrupt: give up.
    DecodeResult next(Frame &frame);
    /// Size of the frame being collected (its header alone while the header is incomplete);
    /// 0 when no bytes of a next frame have come.
    size_t pendingFrameSize() const;
    /// After next() gave NeedMore: when the buffer holds the header of a large frame, moves it
    /// into @p frame with its payload sized in full and sets @p have to the bytes already there,
    /// so the caller reads the rest straight into the payload.
    bool takeLargePartial(Frame &frame, size_t &have);

private:
    uint32_t m_maxPayload;
    std::string m_buffer;
    size_t m_start = 0;
};

struct PacketAccess {
    static const std::shared_ptr<detail::PacketData> &data(const Packet &p) { return p.m_data; }
};

} // namespace Quaylink
