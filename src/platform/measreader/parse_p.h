#pragma once

// What the reader knows of an open file: the parsed chunks (everything but the values) and
// where the values lie, plus the source it reads them from on demand.

#include "platform/measreader/measmodel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace measreader {

/// Bytes the values are read from: the open file, or memory for decoded raw files.
class ValueSource {
public:
    virtual ~ValueSource() = default;
    /// Reads exactly @p size bytes at @p offset; false when they are not all there.
    virtual bool read(uint64_t offset, void *dst, size_t size) const = 0;
    virtual uint64_t size() const = 0;
};

/// A file opened read-only; reads with pread, so the reader keeps no file position.
class FileSource : public ValueSource {
public:
    /// Opens @p path when it names a regular file, without blocking.
    /// @throw int kMeasOpenFailed
    explicit FileSource(const std::string &path);
    /// Reads the regular file open on @p fd through a duplicate of it: the file is not opened
    /// again, and @p fd stays the caller's.
    /// @throw int kMeasOpenFailed
    explicit FileSource(int fd);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    bool read(uint64_t offset, void *dst, size_t size) const override;
    uint64_t size() const override { return m_size; }
    /// The open file (for the raw-file typing, which reads it as a stream).
    int descriptor() const { return m_fd; }

private:
    /// Takes @p fd (-1: the open failed) when it names a regular file; closes it otherwise.
    /// @throw int kMeasOpenFailed
    void adopt(int fd);

    int m_fd = -1;
    uint64_t m_size = 0;
};

class MemorySource : public ValueSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    bool read(uint64_t offset, void *dst, size_t size) const override;
    uint64_t size() const override { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

struct ParsedFunction {
    FunctionInfo info;
    uint64_t valueOffset = 0;
    uint64_t statusOffset = 0; ///< valid when info.hasStatus
};

struct ParsedObject {
    ObjectInfo info; ///< periodTimes stays empty: see periodTimesOffset
    bool hasPeriodTimes = false;
    uint64_t periodTimesOffset = 0;
    bool hasPeriodLengths = false; ///< info.periodLengths stays empty: see periodLengthsOffset
    uint64_t periodLengthsOffset = 0;
    std::vector<ParsedFunction> functions;
};

struct ParsedChannel {
    ChannelInfo info;
    std::vector<ParsedObject> objects;
};

struct ParsedFile {
    FileInfo info;
    std::vector<ParsedChannel> channels; ///< in file order, numbers unique
    /// Byte ranges of the chunks, for the joiner: file-level chunks and per channel the CHAN
    /// chunk and the chunks of its objects.
    struct Span {
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    std::vector<Span> fileChunks;
    struct ChannelSpans {
        int number = 0;
        Span channel;
        std::vector<Span> objectChunks;
        /// Per report object of the channel, in order: the index in objectChunks of its OBJ
        /// chunk (its chunks run up to the next object's). Chunks before the first object
        /// belong to the channel.
        std::vector<size_t> objectFirstChunk;
    };
    std::vector<ChannelSpans> channelSpans;
};

/// Parses a file of our format. @throw int a MeasOpenError code
ParsedFile parseFile(const ValueSource &source);

/// True when the first bytes are our magic.
bool hasMagic(const ValueSource &source);

} // namespace measreader
