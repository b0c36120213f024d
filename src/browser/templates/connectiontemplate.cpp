/*
 * Turns connection lists into template files and back, and words the messages for failures.
 * Reading takes the whole stream out of the compound file first, then splits it into archive
 * texts: the header decides whether the rest is read at all. Writing builds the same sequence in
 * memory and hands it over in one piece. Container results and archive results both end up as one
 * TemplateStatus, which TemplateMessage turns into text for the user.
 */
#include "connectiontemplate.h"

#include "compoundfile.h"
#include "vxrarchive.h"

#include "common/regularfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace browser {

namespace {

constexpr std::array<const char *, 5> kAcceptedHeaders = {"VexHaul 3.1", "VexHaul 3.2", "VexHaul 4.6",
                                                          "VexHaul 4.7", "VexHaul 5.0"};

} // namespace

bool IsAcceptedTemplateHeader(const std::string &header)
{
    return std::any_of(kAcceptedHeaders.begin(), kAcceptedHeaders.end(),
                       [&](const char *accepted) { return header == accepted; });
}

TemplateStatus ReadConnectionTemplate(const std::string &path, ConnectionTemplate &content)
{
    content = ConnectionTemplate();
    std::string stream;
    CompoundResult read = ReadContentsStream(path, stream);
    switch (read) {
    case CompoundResult::CannotOpen:
    case CompoundResult::CannotWrite:
        return TemplateStatus::CannotOpen;
    case CompoundResult::NotCompoundFile:
        return TemplateStatus::NotCompoundFile;
    case CompoundResult::NoContents:
        return TemplateStatus::NoContents;
    case CompoundResult::Ok:
    // A damaged stream still delivers the bytes before the break, so parsing goes on and saves the
    // connections that are whole. The damage is reported at the end.
    case CompoundResult::StreamDamaged:
        break;
    }

    ArchiveTextReader reader(stream);
    // A stream that is empty or breaks inside the header ends here, so HeaderDamaged takes
    // precedence over Damaged even when the container already reported a broken stream.
    if (reader.Next(content.header) != ArchiveRead::Text)
        return TemplateStatus::HeaderDamaged;
    // content.header stays filled on this return, because the unsupported-format message quotes
    // it; the connections stay empty.
    if (!IsAcceptedTemplateHeader(content.header))
        return TemplateStatus::Unsupported;
    std::string text;
    ArchiveRead next;
    while ((next = reader.Next(text)) == ArchiveRead::Text)
        content.connections.push_back(text);
    // Both checks are needed: a stream cut exactly between two texts looks like a normal end to
    // the archive reader, and only the container's result shows that something is lost. The
    // connections read so far remain in content.
    if (next == ArchiveRead::Damaged || read == CompoundResult::StreamDamaged)
        return TemplateStatus::Damaged;
    return TemplateStatus::Ok;
}

bool WriteConnectionTemplate(const std::string &path, const std::vector<std::string> &connections)
{
    std::string stream;
    // The header has to be the first text, since reading takes the first text as the version and
    // all later ones as connections. An empty list gives a valid template with a header alone.
    WriteArchiveText(stream, kTemplateHeader);
    for (const std::string &connection : connections)
        WriteArchiveText(stream, connection);
    return WriteContentsStream(path, stream) == CompoundResult::Ok;
}

namespace {

/// @p text, whose characters are single bytes (as archive texts are), as UTF-8: each byte is
/// the Latin-1 character of its value, so a byte above 0x7F shows as a letter, not as a
/// replacement character.
std::string Latin1ToUtf8(const std::string &text)
{
    std::string utf8;
    for (unsigned char c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // Two bytes hold the value: the top two bits go into the lead byte, the low six into
            // the second. For example 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

/// The compound-file library's problem as the sentence after a template message.
std::string LibraryProblemText(const std::string &libraryProblem)
{
    // The leading space separates this sentence from the one it is appended to; without a problem
    // nothing is added, so callers can append the result unconditionally.
    return libraryProblem.empty() ? std::string()
                                  : " The library " + libraryProblem + ".";
}

} // namespace

std::string TemplateMessage(TemplateStatus status, const std::string &path, const std::string &header)
{
    // The library is asked about only for CannotOpen, the one status whose message uses the
    // answer; the other statuses do not cause an attempt to load it.
    return TemplateMessage(status, path, header,
                           status == TemplateStatus::CannotOpen ? CompoundFileLibraryProblem() : std::string());
}

std::string TemplateWriteMessage(const std::string &path)
{
    return TemplateWriteMessage(path, CompoundFileLibraryProblem());
}

std::string TemplateWriteMessage(const std::string &path, const std::string &libraryProblem)
{
    return "The connection template " + path + " cannot be written." + LibraryProblemText(libraryProblem);
}

std::string TemplateMessage(TemplateStatus status, const std::string &path, const std::string &header,
                            const std::string &libraryProblem)
{
    switch (status) {
    case TemplateStatus::Ok:
        return {};
    case TemplateStatus::CannotOpen: {
        // A folder, a named pipe, a socket or a device is named as what it is: "cannot be
        // opened" alone would send the user looking for a damaged file.
        struct stat st {};
        // When stat fails, as for a path that does not exist, this is false and the message keeps
        // its general wording. stat follows symbolic links, so a link to a folder counts as a
        // folder.
        const bool notAFile = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        return "The connection template " + path + " cannot be opened" +
               (notAFile ? ": " + common::WhyNoReadableFile(path) : std::string()) + "." +
               LibraryProblemText(libraryProblem);
    }
    case TemplateStatus::NotCompoundFile:
        return "The file " + path + " is not a connection template: it is not a compound file.";
    case TemplateStatus::NoContents:
        return "The file " + path + " is not a connection template: it has no Contents stream.";
    case TemplateStatus::HeaderDamaged:
        return "The connection template " + path + " is damaged and cannot be read.";
    case TemplateStatus::Unsupported:
        // The header comes from the file as single bytes and is converted before it joins the
        // UTF-8 message.
        return "The format of this file is not supported.\r\nThis file was generated with: " +
               Latin1ToUtf8(header);
    case TemplateStatus::Damaged:
        return "The connection template " + path +
               " is damaged: only the connections before the damage were read.";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

} // namespace browser
