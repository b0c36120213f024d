/*
 * Finds one named section in an ELF file and turns its text into a VersionBlock, which can write
 * itself back as text and answer string lookups. ReadVersionBlock() leads the way: readSection()
 * walks the section headers through ElfFile, and Parse() splits the result into lines of key and
 * value. Keys starting with '@' carry numeric fields and translations, the others are plain
 * strings. File offsets and sizes are taken as untrusted input, checked against the file size and
 * a section limit, and failures end in an empty optional.
 */
#include "versionblock.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace version {

namespace {

// The section is small; anything larger is not ours.
constexpr std::uint64_t kMaxSectionSize = 64 * 1024;

// Succeeds only when the whole text is a number: trailing characters, a sign or an empty text
// fail. from_chars knows no "0x" prefix, so it is cut off here and the base switched: "0x3f" gives
// 63. A bare "0x" keeps its prefix and fails at the 'x'.
bool parseNumber(std::string_view text, std::uint32_t &out, int base)
{
    if (base == 10 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "a.b.c.d" -> the two version words.
bool parseVersion(std::string_view text, std::uint32_t &ms, std::uint32_t &ls)
{
    std::uint32_t part[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The first three parts must end at a dot; the last takes the rest. "1.2.3" therefore
        // fails for want of a dot, and "1.2.3.4.5" because "4.5" is no number.
        size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || !parseNumber(text.substr(0, dot), part[i], 10) || part[i] > 0xFFFF)
            return false;
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    ms = part[0] << 16 | part[1];
    ls = part[2] << 16 | part[3];
    return true;
}

std::string formatVersion(std::uint32_t ms, std::uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

// Lower-case hex, padded with zeros to at least the given digits: 0x409 with 4 gives "0409". More
// digits are kept, at most 8 for 32 bits, so the buffer suffices.
std::string hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// Language and code page run together as QueryString() expects them in a path, such as "0409fde9".
std::string translationKey(const Translation &t)
{
    return hex(t.language, 4) + hex(t.codePage, 4);
}

// Reads little- or big-endian fields of an ELF file, every read bounded by the file size.
// Plain positioned reads: the program reads its own block at start-up, where a C++ stream's
// first use (its locale) costs more than the reads themselves.
class ElfFile {
public:
    explicit ElfFile(const std::string &path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {};
        // Anything but a regular file keeps size 0, so bytes() refuses to read from it.
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
            m_size = static_cast<std::uint64_t>(st.st_size);
    }
    ~ElfFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    ElfFile(const ElfFile &) = delete;
    ElfFile &operator=(const ElfFile &) = delete;

    bool bytes(std::uint64_t offset, void *out, std::uint64_t count)
    {
        // Subtracting from the size instead of adding offset and count avoids a wrap-around with
        // huge values from a damaged header.
        if (m_fd < 0 || offset > m_size || count > m_size - offset)
            return false;
        // Served from memory only when the whole range lies in the kept bytes. With 64 bytes kept
        // at 0, two bytes at 0x3E just fit (62 <= 62). The count is compared first so that the
        // subtraction cannot wrap.
        if (offset >= m_keptAt && count <= m_kept.size() && offset - m_keptAt <= m_kept.size() - count) {
            std::memcpy(out, m_kept.data() + (offset - m_keptAt), count);
            return true;
        }
        return readAt(offset, out, count);
    }

    /// Reads @p count bytes at @p offset in one go (at most kMaxSectionSize, within the file),
    /// so that the many small reads of headers that follow need no read each; a range that
    /// does not fit is read piece by piece.
    void keep(std::uint64_t offset, std::uint64_t count)
    {
        // Dropped first, so that after any failure below bytes() falls back to reading the file.
        m_kept.clear();
        if (m_fd < 0 || offset > m_size || count > m_size - offset || count > kMaxSectionSize)
            return;
        std::string kept(count, '\0');
        if (!readAt(offset, kept.data(), count))
            return;
        m_kept = std::move(kept);
        m_keptAt = offset;
    }

    // Puts together an unsigned field of up to 8 bytes, lowest byte first. The big-endian bytes 12
    // 34 are taken from the end: 0x34, then 0x12 shifted by 8, giving 0x1234.
    bool number(std::uint64_t offset, int width, std::uint64_t &out)
    {
        unsigned char b[8];
        if (!bytes(offset, b, width))
            return false;
        out = 0;
        for (int i = 0; i < width; ++i)
            out |= static_cast<std::uint64_t>(b[m_bigEndian ? width - 1 - i : i]) << (8 * i);
        return true;
    }

    // Must be set from the file's ident bytes before the first call of number().
    bool m_bigEndian = false;

private:
    bool readAt(std::uint64_t offset, void *out, std::uint64_t count)
    {
        auto *to = static_cast<char *>(out);
        while (count > 0) {
            // pread may deliver less than asked for, so the loop goes on from where it stopped; an
            // interrupted call is repeated.
            const ssize_t n = ::pread(m_fd, to, count, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            // 0 is the end of the file, possible here if it has shrunk since its size was taken.
            if (n <= 0)
                return false;
            to += n;
            offset += static_cast<std::uint64_t>(n);
            count -= static_cast<std::uint64_t>(n);
        }
        return true;
    }

    int m_fd;
    std::uint64_t m_size = 0;
    std::string m_kept;
    std::uint64_t m_keptAt = 0;
};

std::optional<std::string> readSection(const std::string &path, const char *wanted)
{
    ElfFile f(path);
    // The ELF header (64 bytes at most) in one read.
    f.keep(0, 64);
    unsigned char ident[16];
    if (!f.bytes(0, ident, sizeof ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0)
        return std::nullopt;
    // Ident byte 4 is the class (1: 32 bits, 2: 64 bits), byte 5 the byte order (1: little, 2:
    // big). The class decides field offsets and word width from here on.
    const bool is64 = ident[4] == 2;
    if ((ident[4] != 1 && !is64) || (ident[5] != 1 && ident[5] != 2))
        return std::nullopt;
    f.m_bigEndian = ident[5] == 2;
    const int word = is64 ? 8 : 4;
    // Header fields: e_shoff, e_shentsize, e_shnum, e_shstrndx.
    std::uint64_t shoff, shentsize, shnum, shstrndx;
    if (!f.number(is64 ? 0x28 : 0x20, word, shoff) || !f.number(is64 ? 0x3A : 0x2E, 2, shentsize) ||
        !f.number(is64 ? 0x3C : 0x30, 2, shnum) || !f.number(is64 ? 0x3E : 0x32, 2, shstrndx))
        return std::nullopt;
    // Without a section table or a valid index of the name section there is nothing to search.
    // Entries may be larger than the standard header, never smaller; the walk steps by the stated
    // size.
    if (shoff == 0 || shnum == 0 || shstrndx >= shnum || shentsize < static_cast<std::uint64_t>(is64 ? 64 : 40))
        return std::nullopt;
    // The section headers in one read.
    f.keep(shoff, shnum * shentsize);
    // Section header fields: sh_name (4 bytes at 0), sh_offset and sh_size.
    auto header = [&](std::uint64_t index, std::uint64_t &name, std::uint64_t &offset, std::uint64_t &size) {
        std::uint64_t at = shoff + index * shentsize;
        return f.number(at, 4, name) && f.number(at + (is64 ? 0x18 : 0x10), word, offset) &&
               f.number(at + (is64 ? 0x20 : 0x14), word, size);
    };
    std::uint64_t name, namesOffset, namesSize;
    // The name section comes first, as the other headers only hold offsets into it.
    if (!header(shstrndx, name, namesOffset, namesSize) || namesSize > kMaxSectionSize)
        return std::nullopt;
    std::string names(namesSize, '\0');
    if (!f.bytes(namesOffset, names.data(), namesSize))
        return std::nullopt;
    for (std::uint64_t i = 0; i < shnum; ++i) {
        std::uint64_t offset, size;
        if (!header(i, name, offset, size))
            return std::nullopt;
        // The string's own terminator stops strcmp even where the last name in the section lacks
        // one.
        if (name >= names.size() || std::strcmp(names.c_str() + name, wanted) != 0)
            continue;
        // The first section of that name decides; if it is too large or unreadable, no later one
        // is tried.
        if (size > kMaxSectionSize)
            return std::nullopt;
        std::string data(size, '\0');
        if (!f.bytes(offset, data.data(), size))
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionBlock> VersionBlock::Parse(std::string_view text)
{
    // Text ends at the first null byte, so padding after it is ignored.
    text = text.substr(0, text.find('\0'));
    const std::string_view magic = kMagicLine;
    // The magic must be the entire first line; a longer line that merely starts with it is
    // refused.
    if (text.substr(0, magic.size()) != magic || (text.size() > magic.size() && text[magic.size()] != '\n'))
        return std::nullopt;
    VersionBlock block;
    FixedFileInfo fixed;
    bool hasFixed = false;
    text.remove_prefix(std::min(text.size(), magic.size() + 1));
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        size_t eq = line.find('=');
        // Lines without '=' or without a key are skipped, not treated as errors. Only the first
        // '=' splits, so a value may contain more of them.
        if (eq == std::string_view::npos || eq == 0)
            continue;
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        if (key[0] != '@') {
            // A repeated key keeps its last value.
            block.m_strings[std::string(key)] = std::string(value);
            continue;
        }
        bool ok = true;
        if (key == "@FileVersion")
            ok = parseVersion(value, fixed.fileVersionMS, fixed.fileVersionLS);
        else if (key == "@ProductVersion")
            ok = parseVersion(value, fixed.productVersionMS, fixed.productVersionLS);
        else if (key == "@FileFlagsMask")
            ok = parseNumber(value, fixed.fileFlagsMask, 10);
        else if (key == "@FileFlags")
            ok = parseNumber(value, fixed.fileFlags, 10);
        else if (key == "@FileOS")
            ok = parseNumber(value, fixed.fileOS, 10);
        else if (key == "@Translation") {
            // "0409 fde9,0407 04b0"
            while (!value.empty()) {
                size_t comma = value.find(',');
                std::string_view pair = value.substr(0, comma);
                value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
                std::uint32_t language, codePage;
                size_t blank = pair.find(' ');
                // A malformed pair is left out while the others on the line still count. Both
                // numbers are hex without a prefix.
                if (blank != std::string_view::npos && parseNumber(pair.substr(0, blank), language, 16) &&
                    parseNumber(pair.substr(blank + 1), codePage, 16) && language <= 0xFFFF && codePage <= 0xFFFF)
                    block.m_translations.push_back(
                        {static_cast<std::uint16_t>(language), static_cast<std::uint16_t>(codePage)});
            }
            // Neither translations nor unknown '@' keys count as fixed information, so they skip
            // the flag below.
            continue;
        } else
            continue;
        // One readable field is enough for the block to have fixed information; absent fields keep
        // their defaults.
        hasFixed = hasFixed || ok;
    }
    if (hasFixed)
        block.m_fixed = fixed;
    return block;
}

// Writes the form Parse() reads: flags go out with "0x", which parseNumber() accepts, and
// translations without it. Parts the block does not have get no line.
std::string VersionBlock::Format() const
{
    std::string text = std::string(kMagicLine) + "\n";
    if (m_fixed) {
        text += "@FileVersion=" + formatVersion(m_fixed->fileVersionMS, m_fixed->fileVersionLS) + "\n";
        text += "@ProductVersion=" + formatVersion(m_fixed->productVersionMS, m_fixed->productVersionLS) + "\n";
        text += "@FileFlagsMask=0x" + hex(m_fixed->fileFlagsMask, 1) + "\n";
        text += "@FileFlags=0x" + hex(m_fixed->fileFlags, 1) + "\n";
        text += "@FileOS=0x" + hex(m_fixed->fileOS, 1) + "\n";
    }
    if (!m_translations.empty()) {
        text += "@Translation=";
        for (size_t i = 0; i < m_translations.size(); ++i)
            text += (i ? "," : "") + hex(m_translations[i].language, 4) + " " + hex(m_translations[i].codePage, 4);
        text += "\n";
    }
    for (const auto &[name, value] : m_strings)
        text += name + "=" + value + "\n";
    return text;
}

// Answers paths like "\StringFileInfo\0409fde9\Name", for the first translation only. The
// comparison is exact, so upper-case hex digits do not match. On false, value is left unchanged.
bool VersionBlock::QueryString(const std::string &subBlock, std::string &value) const
{
    const std::string prefix = "\\StringFileInfo\\";
    if (m_translations.empty() || subBlock.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string key = translationKey(m_translations.front());
    std::string_view rest = std::string_view(subBlock).substr(prefix.size());
    // Needs the key, a backslash and at least one character of name: 10 characters or more with an
    // 8-digit key.
    if (rest.size() <= key.size() + 1 || rest.substr(0, key.size()) != key || rest[key.size()] != '\\')
        return false;
    auto found = m_strings.find(std::string(rest.substr(key.size() + 1)));
    if (found == m_strings.end())
        return false;
    value = found->second;
    return true;
}

// An unreadable file, a missing section and text without the magic line all give the same empty
// result.
std::optional<VersionBlock> ReadVersionBlock(const std::string &path)
{
    std::optional<std::string> section = readSection(path, kSectionName);
    if (!section)
        return std::nullopt;
    return VersionBlock::Parse(*section);
}

} // namespace version
