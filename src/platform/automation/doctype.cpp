#include "automation.h"
#include "automation_p.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace automation {

namespace {

// What update-mime-database writes into a MIME folder besides the per-type files.
constexpr const char *kGeneratedMimeFiles[] = {"aliases", "generic-icons", "globs", "globs2", "icons",
                                                "magic", "mime.cache", "subclasses", "treemagic", "types",
                                                "version", "XMLnamespaces"};

std::string mimeFolder()
{
    return dataHome() + "/mime";
}

// Exec of a desktop entry: an argument with reserved characters goes in double quotes with
// '"', '`', '$' and '\' escaped; the entry's own string escaping then doubles every backslash;
// '%' is a field code unless doubled.
std::string quoteForDesktopExec(const std::string &path)
{
    bool plain = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("/._+-", c) != nullptr;
    });
    std::string out;
    if (!plain)
        out += '"';
    for (char c : path) {
        if (c == '%')
            out += "%%";
        else if (!plain && (c == '"' || c == '`' || c == '$'))
            out += std::string("\\\\") + c;
        else if (c == '\\')
            out += "\\\\\\\\";
        else
            out += c;
    }
    if (!plain)
        out += '"';
    return out;
}

// The Exec line of the entry that opens files with @p programPath. The desktop (GIO) loads an
// entry only when it finds the Exec's program as written, before it expands field codes, so a
// path holding '%' (written "%%") would name no file and the entry would never be loaded. Such a
// path is handed to /bin/sh, which is found, and which runs the path as expanded.
std::string desktopExec(const std::string &programPath)
{
    if (programPath.find('%') == std::string::npos)
        return quoteForDesktopExec(programPath) + " %f";
    return "/bin/sh -c " + quoteForDesktopExec("exec \"$0\" \"$@\"") + " " +
           quoteForDesktopExec(programPath) + " %f";
}

// A string value of a desktop entry: a backslash, a line break, a tab, a carriage return and a
// leading blank are written as the entry's escapes; @p listItem also escapes ';' (the list
// separator).
std::string desktopString(const std::string &text, bool listItem = false)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else if (c == ';' && listItem)
            out += "\\;";
        else
            out += c;
    }
    return out;
}

std::string xmlEscape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Rebuilds the user's MIME database from its packages, when the tool is installed. Without
// it the package is still in place and is picked up by the next rebuild.
void updateMimeDatabase()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(tool, {QString::fromStdString(mimeFolder())});
    process.waitForFinished(30000);
}

// With no package left the database describes nothing: its files go, and the folders that
// are left empty.
void removeEmptyMimeDatabase()
{
    const std::string folder = mimeFolder();
    std::error_code ec;
    if (fs::exists(folder + "/packages", ec) && !fs::is_empty(folder + "/packages", ec)) {
        updateMimeDatabase();
        return;
    }
    for (const char *name : kGeneratedMimeFiles)
        ::unlink((folder + "/" + name).c_str());
    // Per-type files of the database: "<media>/<subtype>.xml"; only folders emptied by this go.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_directory(ec) || entry.path().filename() == "packages")
            continue;
        for (const fs::directory_entry &file : fs::directory_iterator(entry.path(), ec)) {
            if (file.path().extension() == ".xml")
                ::unlink(file.path().c_str());
        }
        ::rmdir(entry.path().c_str());
    }
    ::rmdir((folder + "/packages").c_str());
    ::rmdir(folder.c_str());
}

} // namespace

std::string desktopEntryPath(const DocumentType &type)
{
    return dataHome() + "/applications/" + type.desktopId + ".desktop";
}

std::string mimePackagePath(const DocumentType &type)
{
    return mimeFolder() + "/packages/" + type.progId + ".xml";
}

bool RegisterDocumentType(const DocumentType &type, const std::string &programPath, std::string *error)
{
    if (!IsRegistrablePath(programPath, error))
        return false;
    const std::string package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                "  <mime-type type=\"" +
                                xmlEscape(type.mimeType) + "\">\n    <comment>" + xmlEscape(type.description) +
                                "</comment>\n    <glob pattern=\"*." + xmlEscape(type.extension) +
                                "\"/>\n  </mime-type>\n</mime-info>\n";
    const std::string entry =
        "[Desktop Entry]\nType=Application\nName=" + desktopString(type.applicationName) +
        "\nComment=" + desktopString(type.description) + "\nExec=" + desktopExec(programPath) +
        "\nMimeType=" + desktopString(type.mimeType, true) + ";\nTerminal=false\n";
    if (!WriteFileReplacing(mimePackagePath(type), package, error) ||
        !WriteFileReplacing(desktopEntryPath(type), entry, error))
        return false;
    updateMimeDatabase();
    return true;
}

bool UnregisterDocumentType(const DocumentType &type, std::string *error)
{
    std::error_code ec;
    const bool hadPackage = fs::exists(mimePackagePath(type), ec);
    bool removed = RemoveFileAndEmptyFolders(desktopEntryPath(type), error);
    removed = RemoveFileAndEmptyFolders(mimePackagePath(type), error) && removed;
    if (hadPackage)
        removeEmptyMimeDatabase();
    return removed;
}

} // namespace automation
