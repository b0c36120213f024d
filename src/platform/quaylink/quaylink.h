#pragma once

// Quaylink: the packet link to a remote file server, the file-server client and the transfer-script
// engine.
//
// @code
//   Quaylink::PacketHandler handler(window, 1124);      // packets arrive as events 1124 + type
//   Quaylink::FileServer server;
//   server.Connect(&handler, Quaylink::CtNamedPipe, "/run/user/1000/quayfsd.sock", false);
//   Quaylink::Packet result = handler.WaitForPacket(Quaylink::PtConnectResult, 10000);
//
//   Quaylink::Packet request(Quaylink::PtFileInfo, Quaylink::PacketSize(1));
//   request << "B:\\MEAS\\INDEX.DDT" << true;
//   server.Post(request);
//   Quaylink::Packet reply = handler.WaitForPacket(Quaylink::PtFileInfo, 40000);
//   uint32_t error = 0;
//   bool flag = false;
//   reply >> error >> flag;
//   Quaylink::FileInfo info;
//   if (error == 0)
//       Quaylink::ReadFileInfoFromPacket(Quaylink::Packet(reply), info, flag);
// @endcode
//
// The wire format is documented in docs/packet-link.md. Every packet a link receives is handed
// to the packet handler, which keeps it until it is claimed and posts a PacketEvent of type
// base + packet type to its owner's event queue. The owner either claims the packet from the
// event (Packet(event->handle())) or takes it directly with WaitForPacket, without running its
// event loop. A packet claimed once cannot be claimed again, so a packet taken by a wait and then
// delivered as an event reads as a null packet.
//
// Threads: links and the script engine run on worker threads of their own; every public call is
// safe from any thread, and the owner's events arrive on the owner's thread.

#include <QEvent>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;

namespace Quaylink {

// ---------------------------------------------------------------------------------------------
// Codes and enumerations
// ---------------------------------------------------------------------------------------------

/// Packet types. Values up to 216 are the requests, replies and notifications the client sees;
/// 21 to 29 are the engine's own transfer requests.
enum PacketType : uint16_t {
    PtConnectResult = 0,
    PtConnectionDropped = 2,
    PtKeepAlive = 3,
    PtChangeDirectory = 11,
    PtReadDirectory = 12,
    PtRename = 13,
    PtRemoveFile = 16,
    PtRemoveDirectory = 18,
    PtDriveList = 19,
    PtFileInfo = 20,
    PtListPath = 21,
    PtOpenRead = 22,
    PtReadBlock = 23,
    PtOpenWrite = 24,
    PtWriteBlock = 25,
    PtCloseFile = 26,
    PtMakeDirectory = 27,
    PtDirPrompt = 200,
    PtFilePrompt = 201,
    PtFileError = 202,
    PtScriptStarted = 203,
    PtScriptFinished = 204,
    PtBeginFile = 205,
    PtFileProgress = 206,
    PtEndFile = 207,
    PtDirDeleted = 208,
    PtFileDeleted = 209,
    PtDirFileMismatch = 211,
    PtCreated = 212,
    PtRenamed = 214,
    PtScriptEvent = 215,
    PtScriptListCompleted = 216,
};

/// Size class of a request, given when it is built. A hint for buffer sizing only; the wire
/// carries the exact payload length.
enum class PacketSize : uint8_t { Small = 0, Medium = 1, Large = 2 };

/// Link kinds; the numbers are the connection types clients pass.
enum ConnectionType : int32_t { CtLocal = 0, CtNamedPipe = 1, CtSocket = 2, CtSerial = 3, CtParallel = 4 };

/// Error codes of links, requests and scripts. 0 is success. The texts are in ErrorText();
/// change both together.
enum ErrorCode : int32_t {
    ErrOk = 0,
    ErrCancelled = -63000,
    ErrCouldNotConnect = -63001,
    ErrConnectionFailed = -63002,
    ErrUnexpectedPacket = -63003,
    ErrInvalidSourceDirectory = -63004,
    ErrInvalidDestinationDirectory = -63005,
    ErrSourceFileInfo = -63006,
    ErrNotSupported = -63010, ///< the link kind does not exist on this platform
    ErrInvalidName = -63011,  ///< a name with "..", a separator or an absolute form
    ErrNotFound = -63012,
    ErrIo = -63013,
    ErrTimeout = -63014,
    ErrBadRequest = -63015,
    ErrExists = -63016,
    ErrNotConnected = -63017,
    ErrNoSpace = -63018,        ///< the file system has no room for the file
    ErrAccessDenied = -63019,   ///< the server may not read, write or enter it
    ErrNotRegularFile = -63020, ///< opened for reading, but a folder, named pipe, device or socket
    ErrTooManyOpenFiles = -63021, ///< the client holds as many open files as the server allows
};

/// Text of an error code ("OK", "Transfer cancelled", ..., "Failed" for unknown codes).
std::string ErrorText(int32_t code);

/// Kind of a transfer prompt, and index of a script's prompt option.
enum PromptType : int32_t {
    PtDirBoth = 0,
    PtDirSourceOnly = 1,
    PtDirDestinationOnly = 2,
    PtFileBoth = 3,
    PtFileSizeDiffers = 4,
    PtFileSourceNewer = 5,
    PtFileSourceOlder = 6,
    PtFileSourceOnly = 7,
    PtFileDestinationOnly = 8,
    PtFileErrorPrompt = 9,
};
constexpr int kPromptTypeCount = 10;

/// A prompt option and a prompt reply.
enum TransferOption : int32_t { ToAsk = 0, ToTransfer = 1, ToSkip = 2 };

/// Windows-style attribute bits carried by file information.
enum FileAttribute : uint32_t { FaReadOnly = 0x1, FaHidden = 0x2, FaDirectory = 0x10, FaNormal = 0x80 };

/// Windows drive types carried by the drive list.
enum DriveType : uint32_t {
    DtUnknown = 0,
    DtNoRoot = 1,
    DtRemovable = 2,
    DtFixed = 3,
    DtRemote = 4,
    DtCdRom = 5,
    DtRamDisk = 6,
};

// ---------------------------------------------------------------------------------------------
// Packets
// ---------------------------------------------------------------------------------------------

namespace detail {
struct PacketData;
}

/// What a PacketEvent carries; build a Packet from it to read (and release) the packet.
using PacketHandle = std::shared_ptr<detail::PacketData>;

/// A text read from a packet.
class String {
public:
    String() = default;
    explicit String(std::string text) : m_text(std::move(text)) {}
    const char *c_str() const { return m_text.c_str(); }
    const std::string &str() const { return m_text; }
    operator const std::string &() const { return m_text; }
    bool empty() const { return m_text.empty(); }

private:
    friend class Packet;
    std::string m_text;
};

/// One packet: a 16-bit type and a payload of fields written and read in order.
///
/// Fields are little-endian; a bool is exactly one byte; texts are a 32-bit byte count and
/// UTF-8 bytes; sizes are 64-bit. Reading never throws and never reads past the payload: a read
/// that does not fit returns zero (false, the empty text), moves to the end and sets Failed().
///
/// Copies share the payload and the read position (a copy passed to ReadFileInfoFromPacket
/// advances the original). Writing to a received packet starts a new, empty payload of the same
/// type, so a reply can be turned into the next request.
class Packet {
public:
    /// A null packet (IsNull()).
    Packet();
    /// A new outgoing packet.
    Packet(uint16_t type, PacketSize size);
    explicit Packet(uint16_t type) : Packet(type, PacketSize::Small) {}
    /// Claims a received packet. A handle already claimed (by a wait or another event) gives a
    /// null packet.
    explicit Packet(const PacketHandle &handle);

    bool IsNull() const { return !m_data; }
    uint16_t Type() const;
    /// Sequence number on the link: a reply carries its request's number.
    uint32_t Sequence() const;
    /// Bytes not yet read.
    size_t RemainingDataSize() const;
    bool HasMoreData() const { return RemainingDataSize() > 0; }
    /// A read did not fit in the payload (truncated or corrupt packet).
    bool Failed() const;
    /// The whole payload.
    const std::string &Payload() const;

    Packet &operator<<(bool value);
    Packet &operator<<(uint8_t value);
    Packet &operator<<(uint16_t value);
    Packet &operator<<(uint32_t value);
    Packet &operator<<(int32_t value);
    Packet &operator<<(uint64_t value);
    Packet &operator<<(int64_t value);
    Packet &operator<<(PromptType value) { return *this << static_cast<int32_t>(value); }
    Packet &operator<<(const char *text);
    Packet &operator<<(const std::string &text);
    /// Appends raw bytes behind a 32-bit length (file data).
    Packet &WriteBytes(const char *data, size_t size);

    Packet &operator>>(bool &value);
    Packet &operator>>(uint8_t &value);
    Packet &operator>>(uint16_t &value);
    Packet &operator>>(uint32_t &value);
    Packet &operator>>(int32_t &value);
    Packet &operator>>(uint64_t &value);
    Packet &operator>>(int64_t &value);
    Packet &operator>>(PromptType &value);
    Packet &operator>>(String &value);
    Packet &operator>>(std::string &value);

    /// Reads a text into @p buffer of @p capacity bytes, cut to fit and always zero-terminated.
    /// @return the full length of the text as sent.
    size_t ReadString(char *buffer, size_t capacity);
    std::string ReadString();
    /// Reads bytes written by WriteBytes; the view stays valid while the packet lives.
    /// @return false (and empty) when the length does not fit.
    bool ReadBytes(const char *&data, size_t &size);

    /// For links and tests: a packet built from a received frame.
    static Packet FromWire(uint16_t type, uint32_t sequence, std::string payload);

private:
    friend class PacketHandler;
    friend class FileServer;
    friend struct PacketAccess;
    struct Wrap {};
    Packet(Wrap, std::shared_ptr<detail::PacketData> data) : m_data(std::move(data)) {}
    bool take(void *out, size_t size);
    void prepareWrite();
    std::shared_ptr<detail::PacketData> m_data;
};

// ---------------------------------------------------------------------------------------------
// Packet handler
// ---------------------------------------------------------------------------------------------

/// The event a PacketHandler posts: type base + packet type.
class PacketEvent : public QEvent {
public:
    PacketEvent(int eventType, PacketHandle handle);
    const PacketHandle &handle() const { return m_handle; }
    uint16_t packetType() const;

private:
    PacketHandle m_handle;
};

/// Receives packets from links and the script engine and delivers them to its owner.
///
/// @note Received packets stay pending until claimed; WaitForPacket() takes the first pending
///       packet of one type without dispatching anything else, like taking one message out of a
///       window's queue.
class PacketHandler {
public:
    /// @param owner      receives a PacketEvent per packet (may be null: packets only wait)
    /// @param baseEvent  event type of packet type 0; must keep base + 216 inside Qt's user range
    PacketHandler(QObject *owner, int baseEvent);
    /// Detaches the owner; links and engines that still hold the handler drop their packets.
    ~PacketHandler();
    PacketHandler(const PacketHandler &) = delete;
    PacketHandler &operator=(const PacketHandler &) = delete;

    /// Takes the first pending packet of @p type, waiting up to @p timeoutMs.
    /// @return the packet, or a null packet on time-out.
    Packet WaitForPacket(uint16_t type, int timeoutMs);
    /// Number of pending (unclaimed) packets.
    size_t PendingCount() const;
    /// Hands @p packet to the owner: kept pending and posted as an event.
    void Deliver(const Packet &packet);

    /// Internal: the part of the handler that outlives it while links still post.
    struct Sink;
    const std::shared_ptr<Sink> &sink() const { return m_sink; }

private:
    std::shared_ptr<Sink> m_sink;
};

// ---------------------------------------------------------------------------------------------
// File information
// ---------------------------------------------------------------------------------------------

/// One entry of a folder: name, attributes, size and modification time.
class FileInfo {
public:
    FileInfo() = default;
    FileInfo(std::string name, uint32_t attributes, uint64_t size, int64_t modificationTime)
        : m_name(std::move(name)), m_attributes(attributes), m_size(size), m_time(modificationTime)
    {
    }
    /// @param nameOnly true: the last component of the name; false: the name as sent.
    std::string FileName(bool nameOnly = true) const;
    uint32_t FileAttributes() const { return m_attributes; }
    uint64_t FileSize() const { return m_size; }
    /// Seconds since 1970-01-01 UTC.
    int64_t ModificationTime() const { return m_time; }
    bool IsDirectory() const { return (m_attributes & FaDirectory) != 0; }

    void SetFileName(std::string name) { m_name = std::move(name); }

private:
    std::string m_name;
    uint32_t m_attributes = 0;
    uint64_t m_size = 0;
    int64_t m_time = 0;
};

/// Writes a file-information record: the name and attributes, and with @p full also the size
/// and modification time.
void WriteFileInfoToPacket(Packet &packet, const FileInfo &info, bool full);
/// Reads a record written with the same @p full flag. The packet is a copy sharing the read
/// position with the caller's packet.
/// @return false when the record did not fit (info is then empty).
bool ReadFileInfoFromPacket(Packet packet, FileInfo &info, bool full);

/// A list of file informations.
class Directory {
public:
    /// @param directoriesFirst Sort() puts folders before files
    explicit Directory(bool directoriesFirst = true) : m_directoriesFirst(directoriesFirst) {}
    void Add(const FileInfo &info) { m_entries.push_back(info); }
    void RemoveAll() { m_entries.clear(); }
    /// Sorts by name (case-insensitive), folders first when so constructed.
    void Sort(bool descending);
    size_t Count() const { return m_entries.size(); }
    const std::vector<FileInfo> &Entries() const { return m_entries; }

private:
    bool m_directoriesFirst;
    std::vector<FileInfo> m_entries;
};

// ---------------------------------------------------------------------------------------------
// Links and the file-server client
// ---------------------------------------------------------------------------------------------

/// Serial link settings as reported by a connect result.
class Serial {
public:
    Serial(uint32_t baudRate, uint32_t blockSize) : m_baud(baudRate), m_block(blockSize) {}
    uint32_t GetBaudRate() const { return m_baud; }
    uint32_t GetBlockSize() const { return m_block; }

private:
    uint32_t m_baud;
    uint32_t m_block;
};

/// Parallel link settings (the link kind is not supported here; kept for its mode).
class Parallel {
public:
    explicit Parallel(uint32_t mode) : m_mode(mode) {}
    uint32_t ConnectionMode() const { return m_mode; }

private:
    uint32_t m_mode;
};

/// Description of a link, carried by a connect result in place of a link object.
struct LinkInfo {
    uint32_t linkType = CtLocal;
    std::string address;   ///< socket path, host name or tty device
    uint32_t ipv4 = 0;     ///< TCP: peer address, a.b.c.d as (a << 24) | (b << 16) | (c << 8) | d
    uint32_t port = 0;     ///< TCP: peer port
    uint32_t baudRate = 0; ///< serial
    uint32_t blockSize = 0;
    uint32_t parallelMode = 0;

    int LinkType() const { return static_cast<int>(linkType); }
    Serial AsSerial() const { return Serial(baudRate, blockSize); }
    Parallel AsParallel() const { return Parallel(parallelMode); }
};
Packet &operator<<(Packet &packet, const LinkInfo &info);
Packet &operator>>(Packet &packet, LinkInfo &info);

/// Compression switches of the serial and parallel links. Kept for callers; links here send
/// data uncompressed.
void SetSerialCompression(bool on);
void SetParallelCompression(bool on);

class Connection;
struct StreamLimits;

/// Client of one remote file server over one link.
///
/// Connection texts by type:
/// - CtLocal: this PC; drives are the folders of $VEXHAUL_QUAYLINK_DRIVES (see quayfsd) or,
///   when unset, "C:" = the home folder; absolute paths ("/...") are PC paths as they are.
/// - CtNamedPipe: a Unix socket path; a bare name or "\\.\pipe\name" is looked up in
///   $XDG_RUNTIME_DIR (or /tmp).
/// - CtSocket: "host:port" (port 5164 when left out).
/// - CtSerial: "device[,baud[,blocksize]]", e.g. "/dev/ttyUSB0,115200,1024".
/// - CtParallel: fails with ErrNotSupported.
///
/// Every reply carries the request's sequence number; a reply to a request that is no longer the
/// latest posted one is dropped, so a late reply never answers a later request.
class FileServer {
public:
    FileServer();
    ~FileServer();
    FileServer(const FileServer &) = delete;
    FileServer &operator=(const FileServer &) = delete;

    /// Opens the link. Every type but CtLocal connects on a worker thread and reports with a
    /// PtConnectResult packet (error, LinkInfo, and for a named pipe the socket path) to
    /// @p handler; CtLocal connects at once and posts nothing.
    /// @param wait true: block until connected or failed
    /// @return 0 when connected or started, else an error code
    int Connect(PacketHandler *handler, int type, const std::string &connection, bool wait);
    /// Closes the link; the handler gets PtConnectionDropped with error 0.
    void Disconnect();
    /// Gives the link up as lost with @p error (a peer that stopped answering): the handler gets
    /// PtConnectionDropped with it, LinkError() gives it, and replies still due never come.
    void Drop(int32_t error);
    /// Opens a link lost since (its peer hung up) again, of the same type and text and reporting
    /// to the same handler, and waits for it; no connect result is posted. A link that is up is
    /// left as it is. @return 0 when a link is up now, else an error code
    int Reopen();
    /// Counts a reply the peer left out while it answered others on the current link.
    /// @return how many the current link has left out so far (0 without a link)
    int CountMissedReply();
    /// Time limits of the links connected from now on: a reply that has begun must finish
    /// within them, or the link is dropped (ErrTimeout). Tests shorten them.
    void SetStreamLimits(const StreamLimits &limits);
    /// Sends @p request; its reply goes to the handler. Earlier posted replies still pending are
    /// dropped.
    /// @return the request's sequence number, 0 when not connected
    uint32_t Post(Packet &request);
    /// Sends @p request and waits for its reply without involving the handler.
    /// @return the reply, or a null packet on time-out or a dropped link
    Packet Request(Packet &request, int timeoutMs);
    /// Sends a request whose reply is fetched later with Await (pipelining).
    /// @return its sequence number, 0 when not connected
    uint32_t Send(Packet &request);
    /// Sends @p requests as Send does, in their order and together (one write on a stream link),
    /// so that the peer takes them in at once and answers them together.
    /// @return their sequence numbers; all 0 when not connected
    std::vector<uint32_t> SendAll(std::vector<Packet> &requests);
    /// Waits for the reply of a Send; after a time-out the reply may still be awaited again.
    Packet Await(uint32_t sequence, int timeoutMs);
    /// Gives up a Send: its reply, should it still come, is dropped.
    void Forget(uint32_t sequence);

    bool IsConnected() const;
    /// SteadyMs() when bytes last came from the peer on the current link (or it was opened); 0
    /// without a link. A peer that sends anything (a keep-alive, part of a long reply) is heard.
    int64_t LastHeardMs() const;
    /// The error the link went down with (ErrConnectionFailed: the peer hung up; ErrUnexpectedPacket:
    /// a corrupt stream; ErrTimeout: a reply too slow); ErrOk while it is up or after Disconnect.
    int32_t LinkError() const;
    int ConnectionType() const;
    /// The connection text as given to Connect.
    std::string ConnectionString() const;
    /// The link's description (valid once connected).
    LinkInfo Link() const;

private:
    std::shared_ptr<Connection> connection() const;

    mutable std::mutex m_mutex; // guards the members: a script may use the server meanwhile
    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<StreamLimits> m_limits; // null: the defaults
    int m_type = CtLocal;
    std::string m_text;
};

// ---------------------------------------------------------------------------------------------
// Transfer scripts
// ---------------------------------------------------------------------------------------------

enum class ScriptOperation { Copy, Delete };

/// One transfer between two file servers: the selected names of a source folder are copied
/// (folders recursively) into the destination folder, or deleted from the source.
class Script {
public:
    Script();
    ~Script();
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    /// Uses a connected server (not owned unless @p takeOwnership).
    void SetSrcServer(FileServer *server, bool takeOwnership);
    /// The engine connects its own server of this type and text when the script runs.
    void SetSrcServer(int type, const std::string &connection);
    void SetDstServer(FileServer *server, bool takeOwnership);
    void SetDstServer(int type, const std::string &connection);

    void SetSrcDir(const std::string &dir) { m_srcDir = dir; }
    void SetDstDir(const std::string &dir) { m_dstDir = dir; }
    const std::string &SrcDir() const { return m_srcDir; }
    const std::string &DstDir() const { return m_dstDir; }

    void ClearSelectedFiles() { m_files.clear(); }
    void AddSelectedFile(const std::string &name) { m_files.push_back(name); }
    /// Empty: the whole source folder.
    const std::vector<std::string> &SelectedFiles() const { return m_files; }
    /// The first selected name, empty when none.
    std::string FirstSelectedFile() const { return m_files.empty() ? std::string() : m_files.front(); }

    /// Safe from any thread while the script runs.
    void SetPromptOption(PromptType type, TransferOption option);
    TransferOption PromptOption(PromptType type) const;

    void SetOperation(ScriptOperation op) { m_operation = op; }

    /// Results of the last run.
    uint64_t FilesTransferred() const { return m_filesDone; }
    int32_t Error() const { return m_error; }

private:
    friend class ScriptEngine;
    friend class EngineState;
    friend struct ScriptRunner;
    struct Endpoint {
        FileServer *server = nullptr;
        std::unique_ptr<FileServer> owned;
        int type = CtLocal;
        std::string text;

        /// Uses @p s, owned from now on when @p takeOwnership.
        void Use(FileServer *s, bool takeOwnership)
        {
            server = s;
            owned.reset(takeOwnership ? s : nullptr);
        }
        /// Names a server of @p t to be connected through @p connection when the script runs.
        void Name(int t, const std::string &connection)
        {
            server = nullptr;
            owned.reset();
            type = t;
            text = connection;
        }
    };
    Endpoint m_src;
    Endpoint m_dst;
    std::string m_srcDir;
    std::string m_dstDir;
    std::vector<std::string> m_files;
    std::atomic<int32_t> m_options[kPromptTypeCount];
    ScriptOperation m_operation = ScriptOperation::Copy;
    uint64_t m_filesDone = 0;
    uint64_t m_bytesDone = 0;
    int32_t m_error = 0;
};

class EngineState;

/// Runs lists of scripts on a worker thread and reports through the packet handler:
/// PtScriptStarted (script index), PtBeginFile, PtFileProgress, PtEndFile, PtCreated,
/// PtDirDeleted, PtFileDeleted, PtScriptFinished (index, error, files, bytes) per script and
/// PtScriptListCompleted at the end of every list, an empty one included. Prompts (PtDirPrompt,
/// PtFilePrompt, PtFileError when its option is "ask", PtDirFileMismatch) block the worker until
/// the matching reply is called.
class ScriptEngine {
public:
    explicit ScriptEngine(PacketHandler *handler);
    /// Aborts a running list (its notifications still arrive, with ErrCancelled) and waits.
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    /// Starts @p count scripts (not owned; they must live until the list completes).
    /// @param wait true: return when the list has completed
    /// @return false when a list is still running (nothing started)
    bool ExecuteScripts(int count, Script *const *scripts, bool wait);
    bool IsRunning() const;
    /// The bound of one reply from now on (40 s): a peer silent that long has its link given up,
    /// and a reply missing that long fails its file. Callers with a shorter request time-out
    /// (tests) pass theirs.
    void SetReplyTime(int ms);
    /// Whether the running script is still in its first requests, which only read: one of them
    /// whose link is lost (its peer hung up) is asked once more on the link opened again, and
    /// the list goes on over it, or ends by itself saying why.
    bool InFirstRequests() const;
    /// Stops the running list; the current file is discarded, the finished notifications come
    /// with ErrCancelled.
    void Abort();

    void DirPromptReply(TransferOption reply);
    void FilePromptReply(TransferOption reply);
    void FileErrorReply(TransferOption reply);
    /// @param stop true: end the list (ErrCancelled); false: skip the entry and go on
    void DirFileMismatchPromptReply(bool stop);

private:
    std::shared_ptr<EngineState> m_state;
};

// ---------------------------------------------------------------------------------------------
// Serving side (quayfsd and the local link)
// ---------------------------------------------------------------------------------------------

/// One drive a file service offers.
struct Drive {
    char letter = 'C';
    std::string folder; ///< absolute PC folder behind the drive
    std::string description;
    uint32_t type = DtFixed;
    int32_t iconIndex = 0;
};

/// Reads the drives of a served root: every one-letter subfolder is a drive ("Local Disk (C:)",
/// fixed); a file "drives.txt" with lines "letter;description;type;icon" sets descriptions,
/// types and icons and may name drives without a folder (listed, not browsable).
std::vector<Drive> DrivesFromRoot(const std::string &root);

/// Removes the temporary files (".quaypart-XXXXXX") below @p root that no writer holds: those
/// a writer left when it was killed. A file service also does so in each folder it first writes
/// into.
void RemoveStaleTempFiles(const std::string &root);

class FileServiceState;

/// The file server itself: answers request packets against a set of drives.
///
/// Paths are "X:\a\b" (drive X), "\a\b" (current drive) or relative to the current folder;
/// "/" and "\" both separate. With @p allowHostPaths, "/abs/path" is a PC path as it is.
/// ".." is refused everywhere, as are paths longer than the file system allows and symbolic
/// links that lead out of a drive, so no request reaches outside a drive; a drive root is never
/// removed or renamed. Files written are created under a temporary name and renamed into place
/// only when complete, at the size announced when opened, with the replaced file's mode.
class FileService {
public:
    FileService(std::vector<Drive> drives, bool allowHostPaths);
    /// Discards files still being written.
    ~FileService();
    FileService(const FileService &) = delete;
    FileService &operator=(const FileService &) = delete;
    /// Answers one request (any thread, one at a time per service).
    Packet Handle(const Packet &request);

private:
    std::unique_ptr<FileServiceState> m_state;
};

/// Limits of one byte-stream link, so that a slow or stalled peer cannot hold the other side.
///
/// A frame must finish arriving, and a reply finish leaving, within graceMs plus the time its
/// length takes at bytesPerSecond; a peer that is slower is dropped. Serial links are slow:
/// give them their baud rate / 10.
struct StreamLimits {
    size_t blockSize = 0;                         ///< writes are cut into blocks of this size (0: whole)
    uint32_t bytesPerSecond = 1024 * 1024;        ///< slowest rate a frame may travel at
    int graceMs = 10000;                          ///< time a frame may take beyond that
    uint32_t maxRequestPayload = 2 * 1024 * 1024; ///< longest request a server accepts
    int idleMs = 0;                               ///< a serving side ends a link this long without a frame begun (0: never)

    /// Time a frame of @p bytes may take.
    std::chrono::milliseconds frameTime(uint64_t bytes) const
    {
        uint64_t rate = bytesPerSecond ? bytesPerSecond : 1;
        return std::chrono::milliseconds(static_cast<int64_t>(graceMs) + static_cast<int64_t>(bytes * 1000 / rate));
    }
};

/// Serves one connected byte stream (socket, tty, pipe) until it closes, breaks a limit, or
/// @p stop is set. The descriptor is switched to non-blocking mode.
/// @param lastRequest when given: set to the steady-clock time (SteadyMs) at which each whole
///                    request came, so that a server with many clients can tell those that
///                    are served from those that only hold a place
void ServeStream(int fd, FileService &service, const std::atomic<bool> *stop,
                 const StreamLimits &limits = StreamLimits(), std::atomic<int64_t> *lastRequest = nullptr);

/// Milliseconds of the steady clock, as ServeStream records them.
int64_t SteadyMs();

} // namespace Quaylink
