#include "automation.h"
#include "automation_p.h"

#include "platform/replacefile/replacefile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace automation {

namespace {

// ProgID -> bus name: the one table every program and test looks classes up in.
constexpr std::array kClasses{
    ServerClass{"TyrServer.Tyr", "com.vexmoor.TyrServer", "/Tyr", "com.vexmoor.TyrServer.Tyr"},
    ServerClass{"VexRoam.VxrApplication", "com.vexmoor.VexRoam", "/Application",
                "com.vexmoor.VexRoam.Application"},
    ServerClass{"VexRoam.Document", "com.vexmoor.VexRoam", "/Documents", "com.vexmoor.VexRoam.Document"},
};

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A bus name we write a file for: dot-separated elements of [A-Za-z0-9_-], none starting with
// a digit, at least two of them. This also keeps the file inside the services folder.
bool isValidBusName(const std::string &name)
{
    if (name.empty() || name.size() > 255)
        return false;
    int elements = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('.', start);
        if (end == std::string::npos)
            end = name.size();
        if (end == start)
            return false;
        if (std::isdigit(static_cast<unsigned char>(name[start])))
            return false;
        for (size_t i = start; i < end; ++i) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (!std::isalnum(c) && c != '_' && c != '-')
                return false;
        }
        ++elements;
        start = end + 1;
    }
    return elements >= 2;
}

// The Exec value in the form the bus reads it. The service file is a key file whose values
// take backslash escapes ("\s", "\n", "\\"), and the bus then splits the value like a
// shell: a path that is not plain is put in single quotes (a quote inside as '\''), and
// every backslash of the result is doubled for the key-file layer.
std::string quoteForExec(const std::string &path)
{
    bool plain = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("/._+-", c) != nullptr;
    });
    if (plain)
        return path;
    std::string shell = "'";
    for (char c : path) {
        if (c == '\'')
            shell += "'\\''";
        else
            shell += c;
    }
    shell += "'";
    std::string out;
    for (char c : shell) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

void SetError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

const ServerClass *classByProgId(const std::string &progId)
{
    std::string wanted = lower(progId);
    for (const ServerClass &c : kClasses) {
        std::string name = lower(c.progId);
        // "TyrServer.Tyr.1" is the versioned form of "TyrServer.Tyr".
        if (wanted == name || wanted == name + ".1")
            return &c;
    }
    return nullptr;
}

std::string dataHome()
{
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share";
    return "/tmp";
}

std::string activationFilePath(const std::string &busName)
{
    return dataHome() + "/dbus-1/services/" + busName + ".service";
}

std::string programPath()
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

namespace {

/// True when @p path is a regular file of mode @p mode (and no link) holding exactly @p text.
bool holdsExactly(const std::string &path, const std::string &text, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode &&
                static_cast<std::size_t>(st.st_size) == text.size();
    if (same) {
        std::string stored(text.size() + 1, '\0');
        const ssize_t n = ::read(fd, stored.data(), stored.size());
        same = n == static_cast<ssize_t>(text.size()) && stored.compare(0, text.size(), text) == 0;
    }
    ::close(fd);
    return same;
}

} // namespace

bool RegServer(const std::string &busName, const std::string &programPath, std::string *error)
{
    if (!isValidBusName(busName)) {
        SetError(error, "Invalid bus name: " + busName);
        return false;
    }
    if (!IsRegistrablePath(programPath, error))
        return false;
    std::string text =
        "[D-BUS Service]\nName=" + busName + "\nExec=" + quoteForExec(programPath) + " -Embedding\n";
    return WriteFileReplacing(activationFilePath(busName), text, error);
}

bool IsRegistrablePath(const std::string &programPath, std::string *error)
{
    if (programPath.empty() || programPath[0] != '/') {
        SetError(error, "Program path is not absolute: " + programPath);
        return false;
    }
    // A line break or other control character would end the Exec line early.
    if (std::any_of(programPath.begin(), programPath.end(), [](unsigned char c) { return c < 0x20; })) {
        SetError(error, "Program path holds a control character");
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded =
        decoder(QByteArrayView(programPath.data(), static_cast<qsizetype>(programPath.size())));
    if (decoder.hasError() || decoded.isEmpty()) {
        SetError(error, "The program's path " + programPath +
                            " is not UTF-8 text: the bus and the desktop read their files as UTF-8 and "
                            "would not start the program from it. Nothing was registered; move the "
                            "program to a folder whose name is UTF-8 text and register it there.");
        return false;
    }
    return true;
}

bool WriteFileReplacing(const std::string &target, const std::string &text, std::string *error)
{
    fs::path folder = fs::path(target).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        SetError(error, "Could not create " + folder.string() + ": " + ec.message());
        return false;
    }
    // A file that already says it is left alone: every start registers again.
    if (holdsExactly(target, text, 0644))
        return true;
    // Read by the bus daemon and the desktop, whoever runs them: 0644 whatever stood there.
    replacefile::Options options;
    options.keepMode = false;
    options.newFileMode = 0644;
    const int failure = replacefile::WriteReplacing(target, text, options);
    if (failure != 0) {
        SetError(error, "Could not write " + target + ": " + std::strerror(failure));
        return false;
    }
    return true;
}

bool UnregServer(const std::string &busName, std::string *error)
{
    if (!isValidBusName(busName)) {
        SetError(error, "Invalid bus name: " + busName);
        return false;
    }
    return RemoveFileAndEmptyFolders(activationFilePath(busName), error);
}

bool RemoveFileAndEmptyFolders(const std::string &target, std::string *error)
{
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        SetError(error, "Could not remove " + target + ": " + std::strerror(errno));
        return false;
    }
    // Folders that registration created and that now hold nothing go too; rmdir leaves any
    // folder with content alone. The data folder itself stays.
    const std::string top = fs::path(dataHome()).lexically_normal().string() + "/";
    fs::path folder = fs::path(target).parent_path().lexically_normal();
    while (folder.string().size() > top.size() && folder.string().compare(0, top.size(), top) == 0 &&
           ::rmdir(folder.c_str()) == 0)
        folder = folder.parent_path();
    return true;
}

Switch switchOf(const std::string &arg)
{
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
        return Switch::None;
    std::string name = lower(std::string_view(arg).substr(1));
    if (name == "regserver")
        return Switch::RegServer;
    if (name == "unregserver")
        return Switch::UnregServer;
    if (name == "embedding")
        return Switch::Embedding;
    if (name == "automation")
        return Switch::Automation;
    return Switch::None;
}

bool GiveUpNameAndAnswerWaitingCalls(const QString &busName, ClientTracker &clients, bool mayStay)
{
    clients.m_busName = busName;
    clients.m_endingError = busName + QStringLiteral(".Error.Ending");
    clients.m_mayStay = mayStay;
    clients.m_phase = ClientTracker::Phase::Refusing;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface *names = bus.interface();
    if (names == nullptr || names->serviceOwner(busName).value() != bus.baseService())
        return false;
    clients.m_phase = ClientTracker::Phase::Ending;
    // The bus answers the release after every message it routed here under the name, and the
    // connection reads its messages in order: once this returns, the waiting calls are queued.
    bus.unregisterService(busName);
    // Serve them (and what serving them queues in turn) while the objects still stand. The
    // first one makes the server stay or start refusing (ClientTracker::admit).
    constexpr int kServeMs = 100;
    QElapsedTimer served;
    served.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, kServeMs);
        if (clients.m_phase == ClientTracker::Phase::Serving)
            return true;
    } while (served.elapsed() < kServeMs);
    clients.m_phase = ClientTracker::Phase::Refusing;
    return false;
}

} // namespace automation
