/*
 * Checks the conversion between paths and file URLs in both directions, and the function that
 * opens documents. Paths are treated as bytes, so names that are not UTF-8 must come back
 * unchanged. A URL that names no local absolute path gives an empty string.
 */
#include "platform/shell/shell.h"

#include <QUrl>

#include <gtest/gtest.h>

TEST(ShellFileUrl, PathsSurviveTheRoundTripByteForByte)
{
    const std::string cases[] = {
        "/data/m.vbf",
        "/data/with space/a,b{c}.txt",
        "/data/percent%20and#hash?query",
        "/data/\xc3\xa6\xc3\xb8\xc3\xa5.vbf",       // UTF-8
        "/data/latin1-\xe6\xf8\xe5.vbf",             // not UTF-8
        "/data/line\nbreak\r.txt",
        "/",
    };
    for (const std::string &path : cases) {
        SCOPED_TRACE(path);
        const std::string url = shell::FileUrl(path);
        EXPECT_EQ(url.rfind("file:///", 0), 0u);
        // One line of a URI list: nothing a list reader would split at.
        EXPECT_EQ(url.find_first_of("\r\n #?"), std::string::npos);
        EXPECT_EQ(shell::PathFromFileUrl(url), path);
        // Qt reads the same path from it (for names that are valid UTF-8).
        if (path.find('\xe6') == std::string::npos) {
            EXPECT_EQ(QUrl::fromEncoded(QByteArray::fromStdString(url)).toLocalFile().toStdString(), path);
        }
    }
}

TEST(ShellFileUrl, OnlyLocalAbsoluteFileUrlsArePaths)
{
    // An encoded NUL makes the whole URL no path, while a malformed escape such as %zz is kept as
    // it stands.
    const std::pair<std::string, std::string> cases[] = {
        {"file:///a/b", "/a/b"},
        {"FILE:///a/b", "/a/b"},
        {"file://localhost/a%20b", "/a b"},
        {QUrl::fromLocalFile(QStringLiteral("/x/\u00e6 y")).toEncoded().toStdString(), "/x/\xc3\xa6 y"},
        {"file://otherhost/a", ""},
        {"http://host/a", ""},
        {"file:relative", ""},
        {"/plain/path", ""},
        {"file:///a%00b", ""},
        {"file:///a%zzb", "/a%zzb"},
        {"", ""},
    };
    for (const auto &[url, path] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(shell::PathFromFileUrl(url), path);
    }
}

TEST(ShellOpenDocument, GoesToTheInstalledOpener)
{
    std::string opened;
    shell::SetDocumentOpener([&opened](const std::string &path) {
        opened = path;
        return true;
    });
    EXPECT_TRUE(shell::OpenDocument("/data/sheet.xlsx"));
    EXPECT_EQ(opened, "/data/sheet.xlsx");
    // The opener holds a reference to a local string, so it must be gone before the test returns.
    shell::SetDocumentOpener({});
}
