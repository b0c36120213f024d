// Imported text files kept for the save: the checks an import makes (rows and fields beyond the
// worksheet), keeping the file under a second name, and reading its lines again at the save.

#include "textimport_p.h"
#include "readat_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace excel {

namespace {

constexpr std::size_t kChunk = 1 << 20;
/// A text of up to this size is read into memory at its import, while the workbook holds no
/// more than kInMemoryPerBook so: small sheets then cost no kept folder, second name or second
/// opening, and large ones keep the memory of a save bounded.
constexpr uint64_t kInMemoryBelow = 1 << 20;
constexpr uint64_t kInMemoryPerBook = 8 << 20;

int64_t modifiedNs(const struct stat &st)
{
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

/// Number of fields of @p line (with its line end), as the import splits it.
uint64_t fieldsOfLine(std::string_view line, const ImportOptions &options)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    uint64_t fields = 0;
    std::string scratch;
    ForEachField(line, options, Delimiters(options), scratch, [&](std::string_view) { ++fields; });
    return fields;
}

/// Number of fields of the line at [@p start, @p start + @p length) of @p fd, as the import
/// splits it.
uint64_t fieldsOfLine(int fd, uint64_t start, uint64_t length, const ImportOptions &options)
{
    std::string line(static_cast<std::size_t>(length), '\0');
    if (!ReadAt(fd, start, line.data(), line.size()))
        return 0;
    return fieldsOfLine(std::string_view(line), options);
}

/// Gives the file open as @p fd (described by @p st) a second name in @p folder; the name, or
/// the empty text when it cannot have one there.
std::string keepUnderSecondName(int fd, const struct stat &st, KeptFolder &folder)
{
    if (folder.path.empty())
        return {};
    const std::string kept = folder.path + "/" + std::to_string(folder.next++);
    // The open file itself, whatever its name points at by now.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return {};
    struct stat linked {};
    if (::lstat(kept.c_str(), &linked) != 0 || linked.st_dev != st.st_dev || linked.st_ino != st.st_ino) {
        ::unlink(kept.c_str());
        return {};
    }
    return kept;
}

} // namespace

KeptFolder::KeptFolder()
{
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vexhaul-imports-XXXXXX").string();
    if (ec)
        pattern = "/tmp/vexhaul-imports-XXXXXX";
    if (::mkdtemp(pattern.data()))
        path = pattern;
}

KeptFolder::~KeptFolder()
{
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

StagedText::~StagedText()
{
    if (fd >= 0)
        ::close(fd);
    if (!keptPath.empty())
        ::unlink(keptPath.c_str());
}

StagedText::StagedText(StagedText &&other) noexcept
{
    *this = std::move(other);
}

StagedText &StagedText::operator=(StagedText &&other) noexcept
{
    if (this == &other)
        return *this;
    if (fd >= 0)
        ::close(fd);
    if (!keptPath.empty())
        ::unlink(keptPath.c_str());
    fd = std::exchange(other.fd, -1);
    inMemory = std::exchange(other.inMemory, false);
    bytes = std::move(other.bytes);
    keptPath = std::exchange(other.keptPath, {});
    folder = std::move(other.folder);
    device = other.device;
    inode = other.inode;
    size = other.size;
    modifiedNs = other.modifiedNs;
    options = other.options;
    startRow = other.startRow;
    row = other.row;
    column = other.column;
    rows = other.rows;
    return *this;
}

bool TextLines::Next(std::string_view &line)
{
    if (m_Memory) {
        if (m_At == m_End)
            return false;
        const char *start = m_Memory + m_At;
        const auto newline = static_cast<const char *>(std::memchr(start, '\n', m_End - m_At));
        line = std::string_view(start, newline ? static_cast<std::size_t>(newline - start) + 1 : m_End - m_At);
        m_At += line.size();
        return true;
    }
    while (true) {
        const char *start = m_Buffer.data() + m_At;
        const auto newline = static_cast<const char *>(std::memchr(start, '\n', m_End - m_At));
        if (newline) {
            line = std::string_view(start, static_cast<std::size_t>(newline - start) + 1);
            m_At += line.size();
            return true;
        }
        if (m_Left == 0) {
            // The last line may end without a line end.
            if (m_At == m_End)
                return false;
            line = std::string_view(start, m_End - m_At);
            m_At = m_End;
            return true;
        }
        // Keep the start of the line and read more behind it.
        if (m_At > 0) {
            std::memmove(m_Buffer.data(), start, m_End - m_At);
            m_End -= m_At;
            m_At = 0;
        }
        if (m_End == m_Buffer.size())
            m_Buffer.resize(m_Buffer.size() * 2);
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(m_Left, m_Buffer.size() - m_End));
        const ssize_t n = ::pread(m_Fd, m_Buffer.data() + m_End, want, static_cast<off_t>(m_Offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_Failed = true;
            return false;
        }
        m_End += static_cast<std::size_t>(n);
        m_Offset += static_cast<uint64_t>(n);
        m_Left -= static_cast<uint64_t>(n);
    }
}

TextLines::TextLines(int fd, uint64_t size)
    : m_Fd(fd), m_Left(size), m_Buffer(static_cast<std::size_t>(std::clamp<uint64_t>(size, 64, kChunk)))
{
}

TextLines::TextLines(std::string_view text) : m_Fd(-1), m_Left(0), m_Memory(text.data()), m_End(text.size()) {}

StagingResult StageTextFile(BookState &book, const std::string &path, const ImportOptions &options,
                            long startRow, uint32_t row, uint32_t column)
{
    const BookSettings &settings = book.settings;
    StagingResult result;
    StagedText &text = result.text;
    text.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (text.fd < 0 || ::fstat(text.fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw AutomationError(ErrorCode::FileNotFound, path);
    text.device = st.st_dev;
    text.inode = st.st_ino;
    text.size = static_cast<uint64_t>(st.st_size);
    text.modifiedNs = modifiedNs(st);
    text.options = options;
    text.startRow = startRow;
    text.row = row;
    text.column = column;
    text.inMemory = text.size <= kInMemoryBelow && book.bytesInMemory + text.size <= kInMemoryPerBook;

    // The rows the worksheet can take, and whether a line has more fields than its columns:
    // only a line of at least as many bytes as free columns can, so only those are split.
    const uint64_t freeRows = row <= settings.maxRows ? settings.maxRows - row + 1 : 0;
    const uint64_t freeColumns = column <= settings.maxColumns ? settings.maxColumns - column + 1 : 0;
    std::vector<char> chunk;
    if (text.inMemory)
        text.bytes.resize(static_cast<std::size_t>(text.size));
    else
        chunk.resize(static_cast<std::size_t>(std::min<uint64_t>(kChunk, std::max<uint64_t>(text.size, 1))));
    uint64_t offset = 0;
    uint64_t lineStart = 0;
    long lineNumber = 0;
    auto endLine = [&](uint64_t end) {
        ++lineNumber;
        if (lineNumber < startRow)
            return;
        ++result.linesInFile;
        if (result.linesInFile > freeRows) {
            result.overflows = true;
            return;
        }
        if (end - lineStart < freeColumns)
            return;
        const uint64_t fields =
            text.inMemory ? fieldsOfLine(std::string_view(text.bytes).substr(lineStart, end - lineStart), options)
                          : fieldsOfLine(text.fd, lineStart, end - lineStart, options);
        if (fields > freeColumns)
            result.overflows = true;
    };
    while (offset < text.size) {
        // In memory the file is read whole into its place; otherwise a chunk at a time.
        char *into = text.inMemory ? text.bytes.data() + offset : chunk.data();
        const std::size_t want = static_cast<std::size_t>(
            text.inMemory ? text.size - offset : std::min<uint64_t>(chunk.size(), text.size - offset));
        const ssize_t n = ::pread(text.fd, into, want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw AutomationError(ErrorCode::FileNotFound, path + ": " + std::strerror(n < 0 ? errno : EIO));
        const char *p = into;
        const char *end = p + n;
        while (p < end) {
            const char *newline =
                static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!newline)
                break;
            const uint64_t lineEnd = offset + static_cast<uint64_t>(newline - into) + 1;
            endLine(lineEnd);
            lineStart = lineEnd;
            p = newline + 1;
        }
        offset += static_cast<uint64_t>(n);
    }
    if (offset > lineStart)
        endLine(offset);
    text.rows = std::min(result.linesInFile, freeRows);
    if (text.inMemory) {
        // The bytes read are what the save takes: the file is not needed any more.
        book.bytesInMemory += text.size;
        ::close(text.fd);
        text.fd = -1;
        return result;
    }
    if (!book.keptFolder)
        book.keptFolder = std::make_shared<KeptFolder>();
    text.keptPath = keepUnderSecondName(text.fd, st, *book.keptFolder);
    if (!text.keptPath.empty()) {
        text.folder = book.keptFolder;
        ::close(text.fd);
        text.fd = -1;
    }
    return result;
}

OpenStagedText::OpenStagedText(const StagedText &text) : m_Fd(text.fd)
{
    if (text.inMemory)
        return;
    if (m_Fd < 0 && !text.keptPath.empty()) {
        m_Fd = ::open(text.keptPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        m_IsOwned = m_Fd >= 0;
        if (m_Fd < 0 && (errno == EMFILE || errno == ENFILE))
            m_Error = std::string("the imported text cannot be opened again: ") + std::strerror(errno);
    }
    if (!m_Error.empty())
        return;
    struct stat st {};
    if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0 || st.st_dev != text.device || st.st_ino != text.inode)
        m_Error = "the imported text is gone";
    else if (static_cast<uint64_t>(st.st_size) != text.size || modifiedNs(st) != text.modifiedNs)
        m_Error = "the imported text file was changed after its import";
}

OpenStagedText::~OpenStagedText()
{
    if (m_IsOwned)
        ::close(m_Fd);
}

} // namespace excel
