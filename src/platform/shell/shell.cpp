/*
 * Opens a document through a replaceable function or, when none is set, through the desktop's
 * handler, and converts between local paths and file URLs. Paths are handled as plain bytes:
 * encoding turns them into pure ASCII and decoding restores the same bytes, so names that are not
 * valid UTF-8 survive. The installed function is one process-wide value, consulted at each call.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

#include <cctype>

namespace shell {

namespace {

DocumentOpener &opener()
{
    static DocumentOpener instance;
    return instance;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool OpenDocument(const std::string &path)
{
    // An installed opener has the last word: when it returns false, the desktop is not tried.
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl(QString::fromLatin1(FileUrl(path))));
}

void SetDocumentOpener(DocumentOpener newOpener)
{
    opener() = std::move(newOpener);
}

std::string PercentEncode(std::string_view bytes, std::string_view keep)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          keep.find(c) != std::string_view::npos;
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

std::string FileUrl(const std::string &path)
{
    return "file://" + PercentEncode(path, "/-_.~!$&'()*+,;=:@");
}

std::string PathFromFileUrl(const std::string &url)
{
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size())
        return {};
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return {};
    }
    std::string_view rest(url);
    rest.remove_prefix(scheme.size());
    // Only this machine's files: no host, or "localhost".
    if (rest.substr(0, 9) == "localhost")
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/')
        return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // An incomplete or non-hex escape such as "%2" or "%zz" is copied as it stands; "%20"
        // gives 2 * 16 + 0 = 32, a space.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A decoded "%00" would cut the path short in calls that take a C string.
    if (path.find('\0') != std::string::npos)
        return {};
    return path;
}

} // namespace shell
