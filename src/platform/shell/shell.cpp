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

bool isUrlSafe(unsigned char c)
{
    return std::isalnum(c) || std::string_view("/-_.~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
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
    if (opener())
        return opener()(path);
    return QDesktopServices::openUrl(QUrl(QString::fromLatin1(FileUrl(path))));
}

void SetDocumentOpener(DocumentOpener newOpener)
{
    opener() = std::move(newOpener);
}

std::string FileUrl(const std::string &path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (isUrlSafe(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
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
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.find('\0') != std::string::npos)
        return {};
    return path;
}

} // namespace shell
