#include "platform/measreader/format_p.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/parse_p.h"

#include <algorithm>
#include <memory>

using namespace measreader;

namespace {

struct Source {
    std::unique_ptr<FileSource> file;
    ParsedFile parsed;
};

bool copySpan(const FileSource &from, const ParsedFile::Span &span, replacefile::ReplacingFile &to)
{
    constexpr uint64_t kPiece = 1 << 20;
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(span.size, kPiece)));
    for (uint64_t done = 0; done < span.size;) {
        const size_t n = size_t(std::min<uint64_t>(span.size - done, kPiece));
        if (!from.read(span.offset + done, buffer.data(), n) || !to.Write(buffer.data(), n))
            return false;
        done += n;
    }
    return true;
}

bool joinableType(int type)
{
    return IsReportInstrument(type);
}

} // namespace

int MeasJoin(const std::vector<std::string> &sources, const std::string &target)
{
    if (sources.empty() || target.empty())
        return kMeasBadArgument;
    std::vector<Source> opened;
    try {
        for (const std::string &path : sources) {
            Source s;
            s.file = std::make_unique<FileSource>(path);
            if (!hasMagic(*s.file))
                return kMeasNotMeasurement;
            s.parsed = parseFile(*s.file);
            opened.push_back(std::move(s));
        }
    } catch (int code) {
        return code;
    }
    const int type = opened.front().parsed.info.instrumentType;
    if (!joinableType(type))
        return kMeasNotSupported;
    for (const Source &s : opened)
        if (s.parsed.info.instrumentType != type)
            return kMeasNotSupported;

    replacefile::ReplacingFile out(target, measFileOptions());
    if (!out.IsOpen())
        return kMeasOpenFailed;
    const Source &first = opened.front();
    uint8_t header[kHeaderSize];
    if (!first.file->read(0, header, kHeaderSize) || !out.Write(header, kHeaderSize))
        return kMeasReadError;
    for (const auto &span : first.parsed.fileChunks)
        if (!copySpan(*first.file, span, out))
            return kMeasReadError;
    // Per channel number: the channel record of the first source that has the channel, then the
    // report objects of every source that has it, in the order of the sources.
    for (int number = 1; number <= kMaxChannels; ++number) {
        bool channelWritten = false;
        for (const Source &s : opened) {
            for (const auto &spans : s.parsed.channelSpans) {
                if (spans.number != number)
                    continue;
                if (!channelWritten) {
                    if (!copySpan(*s.file, spans.channel, out))
                        return kMeasReadError;
                    channelWritten = true;
                }
                for (const auto &span : spans.objectChunks)
                    if (!copySpan(*s.file, span, out))
                        return kMeasReadError;
            }
        }
    }
    std::vector<uint8_t> end;
    appendChunk(end, kTagEnd, {});
    if (!out.Write(end.data(), end.size()))
        return kMeasReadError;
    return out.Commit() ? kMeasOk : kMeasReadError;
}
