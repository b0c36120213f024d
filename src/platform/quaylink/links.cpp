// Opening the byte streams of the link kinds: Unix socket, TCP, serial tty.

#include "connection_p.h"

#include <QSerialPort>
#include <QThread>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace Quaylink {

namespace {

constexpr uint16_t kDefaultPort = 5164;
constexpr uint32_t kDefaultBaud = 115200;
constexpr uint32_t kDefaultBlock = 1024;

std::string runtimeFolder()
{
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && *dir ? dir : "/tmp";
}

/// "/abs/path" stays; "\\.\pipe\name" and "name" are looked up in the runtime folder.
std::string socketPath(const std::string &text)
{
    // An absolute path bypasses the runtime folder.
    if (!text.empty() && text[0] == '/')
        return text;
    std::string name = text;
    const std::string prefix = "\\\\.\\pipe\\";
    // The prefix is removed only at the very start: with the folder /tmp, "\\.\pipe\copy" and
    // "copy" both give "/tmp/copy".
    if (name.compare(0, prefix.size(), prefix) == 0)
        name = name.substr(prefix.size());
    return runtimeFolder() + "/" + name;
}

int32_t openUnix(const std::string &text, int &fd, LinkInfo &info)
{
    std::string path = socketPath(text);
    // Filled in before the first failure return, so the caller learns which path was tried even
    // when connecting fails.
    info.address = path;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, because the copy below includes the
    // terminating zero.
    if (path.size() >= sizeof(addr.sun_path))
        return ErrCouldNotConnect;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ErrCouldNotConnect;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        // The descriptor is closed, so its number must not reach the caller, where it could come
        // to mean another open file.
        fd = -1;
        return ErrCouldNotConnect;
    }
    return ErrOk;
}

int32_t openTcp(const std::string &text, int &fd, LinkInfo &info)
{
    std::string host = text;
    std::string port = std::to_string(kDefaultPort);
    // The last colon separates the port, so "[::1]:6000" splits into "[::1]" and "6000", and the
    // brackets are taken off below because getaddrinfo expects the bare address. Text without a
    // colon keeps the default port.
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Text such as ":6000" names only a port and means this machine.
    if (host.empty())
        host = "127.0.0.1";
    info.address = host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0)
        return ErrCouldNotConnect;
    int32_t result = ErrCouldNotConnect;
    // A name can resolve to several addresses; they are tried in the resolver's order until one
    // accepts, and each failed attempt closes its own socket.
    for (addrinfo *a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            int one = 1;
            // Turns off the delay that gathers small segments, so a short request does not wait
            // for the acknowledgement of earlier data.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            if (a->ai_family == AF_INET) {
                auto *in = reinterpret_cast<sockaddr_in *>(a->ai_addr);
                info.ipv4 = ntohl(in->sin_addr.s_addr);
                info.port = ntohs(in->sin_port);
            } else if (a->ai_family == AF_INET6) {
                info.port = ntohs(reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_port);
            }
            result = ErrOk;
            break;
        }
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    return result;
}

/// QtSerialPort opens and configures the tty (raw, 8N1, baud rate); the link then moves bytes
/// over a duplicate of its descriptor on its own thread.
int32_t openSerialPort(const std::string &device, uint32_t baud, int &fd)
{
    QSerialPort port;
    port.setPortName(QString::fromStdString(device));
    if (!port.open(QIODevice::ReadWrite))
        return ErrCouldNotConnect;
    bool configured = port.setBaudRate(static_cast<qint32>(baud)) && port.setDataBits(QSerialPort::Data8) &&
                      port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop) &&
                      port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured)
        return ErrCouldNotConnect;
    // The duplicate must be made before the port is closed, since it is what keeps the tty open
    // afterwards. It is closed on exec, like the sockets above.
    fd = fcntl(static_cast<int>(port.handle()), F_DUPFD_CLOEXEC, 0);
    termios configuredSettings{};
    bool haveSettings = fd >= 0 && tcgetattr(fd, &configuredSettings) == 0;
    port.close();
    if (fd < 0)
        return ErrCouldNotConnect;
    // Closing the port may put back the tty's earlier settings; keep the ones just made.
    if (haveSettings)
        tcsetattr(fd, TCSANOW, &configuredSettings);
    return ErrOk;
}

int32_t openSerial(const std::string &text, int &fd, size_t &blockSize, LinkInfo &info)
{
    std::string device = text;
    uint32_t baud = kDefaultBaud;
    uint32_t block = kDefaultBlock;
    // The text is "device,baud,block" with the last two optional. For "/dev/ttyS0,9600,2048" the
    // rest is "9600,2048"; strtoul stops at the comma and gives 9600, and the block is parsed from
    // behind that comma.
    size_t comma = text.find(',');
    if (comma != std::string::npos) {
        device = text.substr(0, comma);
        std::string rest = text.substr(comma + 1);
        baud = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
        size_t second = rest.find(',');
        if (second != std::string::npos)
            block = static_cast<uint32_t>(std::strtoul(rest.c_str() + second + 1, nullptr, 10));
    }
    // strtoul gives 0 for text that is not a number, so an empty or unreadable field falls back to
    // the default.
    if (baud == 0)
        baud = kDefaultBaud;
    // 65536 itself is accepted; 70000 is replaced by the default of 1024, not cut down to the
    // limit.
    if (block == 0 || block > 65536)
        block = kDefaultBlock;
    info.address = device;
    info.baudRate = baud;
    info.blockSize = block;
    // QSerialPort needs a thread with an event dispatcher; the caller's may have none.
    int32_t result = ErrCouldNotConnect;
    std::unique_ptr<QThread> opener(QThread::create([&] { result = openSerialPort(device, baud, fd); }));
    opener->start();
    // The lambda holds references to this function's locals and to fd, so the thread must have
    // ended before result is read or the function returns.
    opener->wait();
    if (result != ErrOk)
        return result;
    // Only the serial kind sets a block size; the other kinds keep the 0 given by openLink.
    blockSize = block;
    return ErrOk;
}

} // namespace

int32_t openLink(int type, const std::string &connection, int &fd, size_t &blockSize, LinkInfo &info)
{
    // All outputs are reset first, so a kind that is refused still leaves fd at -1 and no details
    // of an earlier link.
    fd = -1;
    blockSize = 0;
    info = LinkInfo();
    info.linkType = static_cast<uint32_t>(type);
    switch (type) {
    case CtNamedPipe:
        return openUnix(connection, fd, info);
    case CtSocket:
        return openTcp(connection, fd, info);
    case CtSerial:
        return openSerial(connection, fd, blockSize, info);
    case CtParallel:
        return ErrNotSupported;
    default:
        return ErrCouldNotConnect;
    }
}

} // namespace Quaylink
