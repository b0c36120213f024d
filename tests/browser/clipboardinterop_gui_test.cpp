// The clipboard between processes on a real X display (Xvfb): what the browser cuts is read by
// another program as "text/uri-list", "x-special/gnome-copied-files" and the KDE cut mark;
// instrument items are downloaded when the other program asks for them; a file list another
// program puts on the clipboard pastes into the browser.
//
// The test starts this program again under xvfb-run as the browser ("browser" role), which
// starts it once more for the other program ("reader" and "writer" roles). The roles are tests
// that skip themselves unless $VEXHAUL_CLIPBOARD_ROLE names them.

#include "browser/clipboard/clipboardformats.h"
#include "fileopsbrowser_helper.h"
#include "support/temptree.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace browser;

namespace fs = std::filesystem;
using browsertest::FileOpsBrowser;
using vexhaul::test::TempTree;

namespace {

constexpr const char *kRoleVariable = "VEXHAUL_CLIPBOARD_ROLE";
constexpr const char *kFolderVariable = "VEXHAUL_CLIPBOARD_FOLDER";
constexpr int kPeerTimeoutMs = 60000;

bool hasRole(const char *role)
{
    const char *value = std::getenv(kRoleVariable);
    return value != nullptr && std::string(value) == role;
}

std::string peerFolder()
{
    const char *value = std::getenv(kFolderVariable);
    return value ? value : "";
}

/// This program as the peer @p role; its environment is this one's with the role set.
std::unique_ptr<QProcess> startPeer(const char *role, const std::string &folder)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
    env.insert(QString::fromLatin1(kFolderVariable), QString::fromStdString(folder));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const QString filter = QStringLiteral("--gtest_filter=ClipboardInteropPeer.%1").arg(QString::fromLatin1(role));
    process->start(QCoreApplication::applicationFilePath(), {filter});
    return process;
}

/// Serves this process's events (its clipboard among them) until @p process ends; its exit
/// code, or -1 after the time limit.
int serveUntilFinished(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kPeerTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

/// Serves events until @p process writes a line holding @p text; false after the time limit.
bool serveUntilLine(QProcess &process, const QByteArray &text)
{
    QByteArray seen;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        seen += process.readAllStandardOutput();
        if (seen.contains(text))
            loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPeerTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return seen.contains(text);
}

/// Serves events until this process's clipboard offers a file list naming @p name: the X
/// server tells a program of a new clipboard owner asynchronously.
bool serveUntilClipboardNames(const std::string &name)
{
    auto offered = [&] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data != nullptr && data->data(kUriListMime).contains(QByteArray::fromStdString(name));
    };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (offered())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(kPeerTimeoutMs, &loop, &QEventLoop::quit);
    if (!offered())
        loop.exec();
    return offered();
}

std::string readBack(const std::string &folder, const std::string &name)
{
    return TempTree::read(folder + "/" + name);
}

} // namespace

TEST(ClipboardInterop, AnotherProcessReadsAndWritesTheBrowsersClipboard)
{
    if (std::getenv(kRoleVariable) != nullptr)
        GTEST_SKIP() << "a peer role";
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    TempTree folder;
    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("Browser"));
    env.insert(QString::fromLatin1(kFolderVariable), QString::fromStdString(folder.root()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The X platform plugin's desktop bus connection keeps a buffer until the end; the leak
    // checker is told about that one library only.
    const std::string suppressions = folder.write("lsan.supp", "leak:libdbus-1.so\n");
    env.insert(QStringLiteral("LSAN_OPTIONS"), QString::fromStdString("suppressions=" + suppressions));
    browser.setProcessEnvironment(env);
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-nolisten tcp"),
                            QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=ClipboardInteropPeer.Browser")});
    ASSERT_TRUE(browser.waitForFinished(3 * kPeerTimeoutMs));
    const QByteArray output = browser.readAll();
    EXPECT_EQ(browser.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(ClipboardInteropPeer, Browser)
{
    if (!hasRole("Browser"))
        GTEST_SKIP() << "run by ClipboardInterop";
    const std::string folder = peerFolder();
    TempTree tree;
    tree.write("Meas/a b.vbf", "a");
    tree.write("Meas/F/inner.txt", "inner");
    tree.mkdir("Meas/Target");
    tree.write("other/from-writer 1.txt", "one");
    tree.write("other/from-writer 2.txt", "two");
    FileOpsBrowser b(tree);

    // 1. PC items cut here, read by the other process.
    b.showFolder("");
    b.selectNames({"F", "a b.vbf"});
    b.listClipboard->CopySelection(false);
    auto reader = startPeer("Reader", folder);
    ASSERT_EQ(serveUntilFinished(*reader), 0) << reader->readAll().toStdString();
    const std::vector<std::string> expected = {tree.path("Meas/F"), tree.path("Meas/a b.vbf")};
    EXPECT_EQ(FilesOfUriList(QByteArray::fromStdString(readBack(folder, "uri-list"))), expected);
    const std::string gnome = readBack(folder, "gnome");
    EXPECT_EQ(gnome.substr(0, 4), "cut\n");
    EXPECT_EQ(FilesOfUriList(QByteArray::fromStdString(gnome)), expected);
    EXPECT_EQ(readBack(folder, "kde"), "1");
    EXPECT_EQ(readBack(folder, "text"), "{F,a b.vbf}");

    // 2. Instrument items: the other process's request makes this one download them.
    b.connect("vex575.usb,{instrument=vex575-file}");
    TreeItem *node = b.tree->Model().RootItem(CVexRTreeView::MyInstruments)->child(0);
    ASSERT_NE(node, nullptr);
    b.tree->SetExpanded(node, true);
    TreeItem *flash = FileOpsBrowser::child(node, "flash_volume");
    ASSERT_NE(flash, nullptr);
    b.tree->SetExpanded(flash, true);
    b.tree->setCurrentItem(FileOpsBrowser::child(flash, "Project 001"));
    b.selectNames({"VEX575_FILE_0001.vbf"});
    b.listClipboard->CopySelection(true);
    reader = startPeer("Reader", folder);
    ASSERT_EQ(serveUntilFinished(*reader), 0) << reader->readAll().toStdString();
    const std::vector<std::string> downloaded = FilesOfUriList(QByteArray::fromStdString(readBack(folder, "uri-list")));
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloaded[0].rfind(b.host.transfer + "/", 0), 0u) << downloaded[0];
    EXPECT_TRUE(fs::exists(downloaded[0]));

    // 3. Files the other process put on the clipboard paste here.
    std::string list;
    for (const char *name : {"from-writer 1.txt", "from-writer 2.txt"})
        list += tree.path(std::string("other/") + name) + "\n";
    tree.write("writer-files", list);
    auto writer = startPeer("Writer", tree.root());
    ASSERT_TRUE(serveUntilLine(*writer, "ready")) << writer->readAll().toStdString();
    EXPECT_TRUE(serveUntilClipboardNames("from-writer"));
    b.showFolder("Target");
    EXPECT_TRUE(b.listClipboard->PasteFiles(nullptr, nullptr));
    writer->write("quit\n");
    writer->closeWriteChannel();
    EXPECT_EQ(serveUntilFinished(*writer), 0);
    EXPECT_EQ(TempTree::read(tree.path("Meas/Target/from-writer 1.txt")), "one");
    EXPECT_EQ(TempTree::read(tree.path("Meas/Target/from-writer 2.txt")), "two");
    EXPECT_TRUE(fs::exists(tree.path("other/from-writer 1.txt"))); // copied, not moved
}

TEST(ClipboardInteropPeer, Reader)
{
    if (!hasRole("Reader"))
        GTEST_SKIP() << "run by ClipboardInteropPeer.Browser";
    const std::string folder = peerFolder();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const std::pair<const char *, QString> formats[] = {{"uri-list", kUriListMime},
                                                        {"gnome", kGnomeCopiedFilesMime},
                                                        {"kde", kKdeCutSelectionMime},
                                                        {"text", kTextMime}};
    for (const auto &[name, format] : formats) {
        const QByteArray bytes = data->data(format);
        FILE *file = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
        std::fclose(file);
    }
}

TEST(ClipboardInteropPeer, Writer)
{
    if (!hasRole("Writer"))
        GTEST_SKIP() << "run by ClipboardInteropPeer.Browser";
    std::vector<std::string> files;
    for (const QByteArray &line : QByteArray::fromStdString(TempTree::read(peerFolder() + "/writer-files")).split('\n')) {
        if (!line.isEmpty())
            files.push_back(line.toStdString());
    }
    // As a file manager's Copy: URLs and the GNOME list.
    auto *data = new QMimeData;
    data->setData(kUriListMime, UriListBlock(files));
    data->setData(kGnomeCopiedFilesMime, GnomeCopiedFilesBlock(files, kDropEffectCopy));
    QApplication::clipboard()->setMimeData(data);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Serve the clipboard until told to quit.
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(kPeerTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
