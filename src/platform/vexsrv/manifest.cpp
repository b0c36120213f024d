/*
 * Reads an INI manifest into sections of key and value pairs, and rewrites single keys in the file
 * itself. LoadManifest reads the whole file and lets parse fill the sections, which get, has and
 * entries then look up through find. UpdateManifest bypasses the parsed form and edits the raw
 * lines, which is how comments and unknown keys survive. Both paths share the same line splitting,
 * trimming and case folding, so a change to one of those helpers changes reading and writing
 * together. A Manifest loaded earlier does not see an update until it is loaded again.
 */
#include "platform/vexsrv/manifest_p.h"

#include "platform/replacefile/replacefile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vexsrv {

namespace {

constexpr std::size_t kMaxManifestBytes = 1 << 20;

bool readWhole(const std::string &path, std::string &text, std::string &error)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a file";
        return false;
    }
    // Checked before reading, so an oversized file is not pulled into memory; exactly 1 MiB still
    // passes.
    if (static_cast<std::size_t>(st.st_size) > kMaxManifestBytes) {
        error = path + ": larger than 1 MiB, not a manifest";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    // The insertion above drains the stream buffer without touching the state of the stream, so
    // this catches a file that could not be opened. An empty file passes and yields an empty text.
    if (!in && !in.eof()) {
        error = path + ": cannot be read";
        return false;
    }
    text = out.str();
    return true;
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // CRLF files lose their CR here, so UpdateManifest writes them back with LF alone.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool isComment(const std::string &trimmed)
{
    return trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#';
}

bool isSectionLine(const std::string &trimmed, std::string &name)
{
    // Expects trimmed text. "[ Setup ]" gives "Setup", while "[]" still counts as a section line
    // with an empty name, which parse reports as a fault.
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return false;
    name = Trimmed(trimmed.substr(1, trimmed.size() - 2));
    return true;
}

} // namespace

std::string LowerAscii(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string &text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For text of blanks alone, begin stops at the end and end at the start, so the comparison
    // prevents building a string from a reversed range.
    return begin < end ? std::string(begin, end) : std::string();
}

bool Manifest::parse(const std::string &text, std::string &error)
{
    // Old sections go first, so after a fault the object holds just the sections read before the
    // faulty line.
    m_sections.clear();
    if (text.find('\0') != std::string::npos) {
        error = "holds binary data, not a manifest";
        return false;
    }
    Section *current = nullptr;
    int number = 0;
    for (const std::string &line : splitLines(text)) {
        ++number;
        const std::string trimmed = Trimmed(line);
        std::string name;
        if (isComment(trimmed))
            continue;
        if (isSectionLine(trimmed, name)) {
            if (name.empty()) {
                error = "line " + std::to_string(number) + ": empty section name";
                return false;
            }
            // A repeated header continues the earlier section. The pointer stays valid while more
            // sections are added, because map elements do not move.
            current = &m_sections[LowerAscii(name)];
            continue;
        }
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "line " + std::to_string(number) + ": expected [section] or key=value";
            return false;
        }
        if (!current) {
            error = "line " + std::to_string(number) + ": key=value before the first [section]";
            return false;
        }
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c"; an empty value
        // is allowed. Repeated keys are all kept, in file order.
        current->entries.emplace_back(Trimmed(trimmed.substr(0, equals)),
                                      Trimmed(trimmed.substr(equals + 1)));
    }
    return true;
}

const Manifest::Section *Manifest::find(const std::string &section) const
{
    auto it = m_sections.find(LowerAscii(section));
    return it == m_sections.end() ? nullptr : &it->second;
}

std::string Manifest::get(const std::string &section, const std::string &key, const std::string &def) const
{
    const Section *s = find(section);
    if (!s)
        return def;
    const std::string wanted = LowerAscii(key);
    // The last spelling of a key counts, as in every INI reader.
    for (auto it = s->entries.rbegin(); it != s->entries.rend(); ++it)
        if (LowerAscii(it->first) == wanted)
            return it->second;
    return def;
}

bool Manifest::has(const std::string &section, const std::string &key) const
{
    // No parsed value can equal a line break, since the text was split at them, so a key that is
    // present but empty still counts as there.
    const std::string none = "\n";
    return get(section, key, none) != none;
}

std::vector<std::pair<std::string, std::string>> Manifest::entries(const std::string &section) const
{
    const Section *s = find(section);
    return s ? s->entries : std::vector<std::pair<std::string, std::string>>{};
}

bool LoadManifest(const std::string &path, Manifest &manifest, std::string &error)
{
    std::string text;
    if (!readWhole(path, text, error))
        return false;
    std::string why;
    if (!manifest.parse(text, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

bool UpdateManifest(const std::string &path, const std::string &section,
                    const std::vector<std::pair<std::string, std::string>> &values, std::string &error)
{
    // Server instances of one instrument may update it at once: one read-modify-write at a time.
    static std::mutex updateLock;
    // Held from the read to the rename, so a second caller starts from the first one's result
    // instead of overwriting it.
    std::lock_guard<std::mutex> lock(updateLock);
    std::string text;
    if (!readWhole(path, text, error))
        return false;
    std::vector<std::string> lines = splitLines(text);
    const std::string wantedSection = LowerAscii(section);
    // Each value scans the lines afresh, because an insertion shifts the indexes after it. A
    // section appended for one value is thus found by the next.
    for (const auto &[key, value] : values) {
        const std::string wantedKey = LowerAscii(key);
        bool inSection = false;
        bool sectionFound = false;
        std::size_t sectionEnd = 0; // after the section's header or its last key
        bool replaced = false;
        for (std::size_t i = 0; i < lines.size() && !replaced; ++i) {
            const std::string trimmed = Trimmed(lines[i]);
            std::string name;
            if (isSectionLine(trimmed, name)) {
                if (inSection)
                    break;
                inSection = LowerAscii(name) == wantedSection;
                if (inSection) {
                    sectionFound = true;
                    sectionEnd = i + 1;
                }
                continue;
            }
            if (!inSection || isComment(trimmed))
                continue;
            // Blank and comment lines do not move this mark, so a new key lands right after the
            // last key, ahead of the blank line before the next header. With the header at 0, a
            // key at 1 and a blank at 2, it is inserted at 2.
            sectionEnd = i + 1;
            const auto equals = trimmed.find('=');
            if (equals != std::string::npos && LowerAscii(Trimmed(trimmed.substr(0, equals))) == wantedKey) {
                lines[i] = key + "=" + value;
                replaced = true;
            }
        }
        if (replaced)
            continue;
        if (!sectionFound) {
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + "=" + value);
    }
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";

    // A temporary file beside the manifest, renamed over it, so a crash never leaves half a file.
    const int failure = replacefile::WriteReplacing(path, out);
    if (failure != 0) {
        error = path + ": cannot write (" + std::strerror(failure) + ")";
        return false;
    }
    return true;
}

} // namespace vexsrv
