// The file service's file requests: open, read and write blocks, close (and commit).

#include "packet_p.h"
#include "service_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Quaylink {

namespace {

constexpr uint32_t kMaxBlock = 1024 * 1024;
constexpr size_t kMaxOpenFiles = 64;
/// Start of the temporary name of a file being written, beside its final name.
constexpr const char *kTempPrefix = ".quaypart-";

/// Length of a temporary name: the prefix and six characters.
const size_t kTempNameLength = std::strlen(kTempPrefix) + 6;

bool isTempName(const char *name)
{
    return std::strlen(name) == kTempNameLength &&
           std::strncmp(name, kTempPrefix, std::strlen(kTempPrefix)) == 0;
}

/// Removes the temporary file @p name of the folder @p folderFd when no writer holds it. A file
/// being written is locked before its name appears, in this process or any other, and stays
/// locked until it is renamed or removed; one that nobody holds was left by a writer that was
/// killed.
void removeIfStale(int folderFd, const char *name)
{
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (replacefile::IsUnheldTempFile(folderFd, name, fd))
        unlinkat(folderFd, name, 0);
    close(fd);
}

/// Removes the stale temporary files of the folder @p folder (any descriptor of it; not below
/// it).
void sweepFolder(int folder)
{
    std::vector<FolderEntry> entries;
    if (!listFolderAt(folder, entries))
        return;
    for (const FolderEntry &e : entries)
        if (isTempName(e.name.c_str()))
            removeIfStale(folder, e.name.c_str());
}

/// Whether the file system holding @p fd has room for @p size more bytes.
bool hasRoom(int fd, uint64_t size)
{
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) != 0)
        return true; // no figures: let the writes find out
    return static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize >= size;
}

} // namespace

void FileServiceState::discard(OpenFile &f)
{
    if (f.fd >= 0)
        close(f.fd);
    f.fd = -1;
    f.writer.reset();
}

void FileServiceState::openRead(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    // Optional: how many of the file's first bytes the reply is to carry (a small file then
    // needs no block read).
    uint32_t inlineMax = 0;
    if (!in.Failed() && in.RemainingDataSize() >= sizeof(uint32_t))
        in >> inlineMax;
    int fd = -1;
    struct stat st;
    Resolved r;
    if (in.Failed())
        r = badRequest();
    else if (m_files.size() >= kMaxOpenFiles)
        r.error = ErrTooManyOpenFiles;
    // A file named exactly opens in one call; one under another case is resolved part by part
    // first. Either way it is opened beneath its drive's folder: a link on the way that leads
    // out of it fails the open.
    if (r.error == ErrOk && (fd = openInsideDrive(path, r.parts)) < 0 && errno == ENOENT) {
        r = resolve(path, Follow::Last);
        if (r.error == ErrOk)
            fd = openResolved(r, O_RDONLY | O_NONBLOCK);
    }
    if (r.error == ErrOk && fd < 0)
        r.error = leavesFolder(errno) ? ErrInvalidName : errnoCode(errno);
    // Never blocking, and only a regular file: a named pipe would hold the serving thread
    // until someone writes to it, and a device never ends.
    if (r.error == ErrOk && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        r.error = ErrNotRegularFile;
    if (r.error != ErrOk && fd >= 0)
        close(fd);
    if (r.error != ErrOk) {
        out << static_cast<uint32_t>(r.error) << uint32_t(0);
        return;
    }
    uint32_t id = m_nextHandle++;
    m_files[id].fd = fd;
    out << static_cast<uint32_t>(ErrOk) << id;
    WriteFileInfoToPacket(out, infoFromStat(r.parts.empty() ? r.host : r.parts.back(), st), true);
    if (inlineMax > 0) {
        const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>({inlineMax, kMaxBlock, size}));
        std::string &payload = PacketAccess::data(out)->payload;
        const size_t base = payload.size() + sizeof(uint32_t);
        out << length;
        payload.resize(base + length);
        size_t got = 0;
        while (got < length) {
            ssize_t n = pread(fd, payload.data() + base + got, length - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank meanwhile: the bytes there are, and their count.
        payload.resize(base + got);
        for (int i = 0; i < 4; ++i)
            payload[base - 4 + static_cast<size_t>(i)] = static_cast<char>((got >> (8 * i)) & 0xFF);
    }
}

void FileServiceState::readBlock(Packet &in, Packet &out)
{
    uint32_t id = 0, length = 0;
    uint64_t offset = 0;
    in >> id >> offset >> length;
    auto it = m_files.find(id);
    if (in.Failed() || it == m_files.end() || it->second.writer || length > kMaxBlock) {
        out << static_cast<uint32_t>(ErrBadRequest) << offset << std::string();
        return;
    }
    // The bytes are read straight into the reply: u32 error, u64 offset, u32 length, data. The
    // reply has the layout of a write request, so a copy can pass it on without copying again.
    std::string &payload = PacketAccess::data(out)->payload;
    out << static_cast<uint32_t>(ErrOk) << offset << length;
    size_t base = payload.size();
    payload.resize(base + length);
    size_t got = 0;
    while (got < length) {
        ssize_t n =
            pread(it->second.fd, payload.data() + base + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            payload.clear();
            out << static_cast<uint32_t>(ErrIo) << offset << std::string();
            return;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    payload.resize(base + got);
    uint32_t size = static_cast<uint32_t>(got);
    for (int i = 0; i < 4; ++i)
        payload[base - 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
}

void FileServiceState::openWrite(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    uint64_t size = 0;
    int64_t mtime = 0;
    in >> size >> mtime;
    Resolved r = in.Failed() ? badRequest() : resolve(path, Follow::NotLast);
    if (r.error == ErrOk && r.root)
        r.error = ErrInvalidName;
    if (r.error == ErrOk && m_files.size() >= kMaxOpenFiles)
        r.error = ErrTooManyOpenFiles;
    if (r.error == ErrOk && !r.parent)
        r.error = r.parentError;
    // A folder under the name is not replaced. What resolving found there tells, unless it
    // was a link (followed here, never out of the drive) or was not looked at.
    using Found = Resolved::Found;
    const bool plainEntry = r.found == Found::There && !S_ISLNK(r.entry.st_mode);
    auto isFolder = [&] {
        if (plainEntry)
            return S_ISDIR(r.entry.st_mode);
        UniqueFd entry(openResolved(r, O_PATH));
        struct stat st;
        return entry && fstat(entry.get(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (r.error == ErrOk && r.found != Found::Missing && isFolder())
        r.error = ErrExists;
    if (r.error != ErrOk) {
        out << static_cast<uint32_t>(r.error) << uint32_t(0);
        return;
    }
    // Written under a temporary name in the target folder and renamed into place when complete,
    // so a dropped link never leaves a partial file under the final name. The new file keeps
    // the mode of the file it replaces (never its set-id bits), else gets what a new file gets.
    replacefile::Options options;
    options.prefix = kTempPrefix;
    options.keptBits = 0777;
    options.newFileMode = 0666 & ~m_umask;
    options.locked = true;
    options.expectNew = r.found == Found::Missing;
    // A file that comes whole in one write block stays without a name until its commit, which
    // then only has to give it its final name; any other is seen under its temporary name while
    // it is written.
    options.nameLater = true;
    // Temporary files that a killed writer left in this folder go the first time this service
    // writes into it.
    const std::string folder = std::string(1, r.drive ? r.drive : '/') + ":" + r.relative();
    if (m_sweptFolders.insert(folder.substr(0, folder.size() - r.last().size())).second)
        sweepFolder(r.parent.get());
    // Made, named and committed in the folder opened now (it takes the descriptor over):
    // whatever becomes of the path meanwhile (a folder on it swapped for a link), the file lands
    // there or nowhere.
    auto writer = std::make_unique<replacefile::ReplacingFile>(r.parent.release(), r.last(), options);
    if (!writer->IsOpen()) {
        out << static_cast<uint32_t>(errnoCode(writer->Error())) << uint32_t(0);
        return;
    }
    if (!hasRoom(writer->Descriptor(), size)) {
        out << static_cast<uint32_t>(ErrNoSpace) << uint32_t(0);
        return;
    }
    if (size > kMaxBlock && !writer->Name()) {
        out << static_cast<uint32_t>(errnoCode(writer->Error())) << uint32_t(0);
        return;
    }
    uint32_t id = m_nextHandle++;
    OpenFile &f = m_files[id];
    f.writer = std::move(writer);
    f.modificationTime = mtime;
    f.declaredSize = size;
    out << static_cast<uint32_t>(ErrOk) << id;
}

void FileServiceState::writeBlock(Packet &in, Packet &out)
{
    uint32_t id = 0;
    uint64_t offset = 0;
    const char *data = nullptr;
    size_t size = 0;
    in >> id >> offset;
    bool ok = in.ReadBytes(data, size);
    auto it = m_files.find(id);
    if (!ok || in.Failed() || it == m_files.end() || !it->second.writer) {
        out << static_cast<uint32_t>(ErrBadRequest);
        return;
    }
    OpenFile &f = it->second;
    // Blocks go within the size announced at opening, and without gaps: a write past the end
    // or beyond what was written so far would leave a file that is not the one announced.
    if (offset > f.written || size > f.declaredSize || offset > f.declaredSize - size) {
        out << static_cast<uint32_t>(ErrBadRequest);
        return;
    }
    size_t put = 0;
    while (put < size) {
        ssize_t n = pwrite(f.writer->Descriptor(), data + put, size - put, static_cast<off_t>(offset + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out << static_cast<uint32_t>(n < 0 ? errnoCode(errno) : ErrIo);
            return;
        }
        put += static_cast<size_t>(n);
    }
    f.written = std::max<uint64_t>(f.written, offset + size);
    if (f.written < f.declaredSize && !f.writer->Name()) {
        out << static_cast<uint32_t>(errnoCode(f.writer->Error()));
        return;
    }
    out << static_cast<uint32_t>(ErrOk);
}

void FileServiceState::closeFile(Packet &in, Packet &out)
{
    uint32_t id = 0;
    bool commit = false;
    in >> id >> commit;
    auto it = m_files.find(id);
    if (in.Failed() || it == m_files.end()) {
        out << static_cast<uint32_t>(ErrBadRequest);
        return;
    }
    OpenFile f = std::move(it->second);
    m_files.erase(it);
    int32_t error = ErrOk;
    if (f.writer && commit) {
        if (f.written != f.declaredSize)
            error = ErrIo; // fewer bytes than announced: the old file stays
        struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(f.modificationTime), 0}};
        if (error == ErrOk && f.modificationTime > 0)
            futimens(f.writer->Descriptor(), times);
        if (error == ErrOk && !f.writer->Commit())
            error = errnoCode(f.writer->Error());
    }
    discard(f);
    out << static_cast<uint32_t>(error);
}

namespace {

/// Removes the stale temporary files of the folder @p folder and of every folder below it,
/// each opened from the one above without following a link.
void sweepTree(int folder)
{
    sweepFolder(folder);
    std::vector<FolderEntry> entries;
    if (!listFolderAt(folder, entries))
        return;
    for (const FolderEntry &e : entries) {
        if (e.type != DT_DIR && e.type != DT_UNKNOWN)
            continue;
        UniqueFd inner(openat(folder, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner)
            sweepTree(inner.get());
    }
}

} // namespace

void RemoveStaleTempFiles(const std::string &root)
{
    // Symbolic links are not followed: only what lies below the root is swept.
    UniqueFd folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        sweepTree(folder.get());
}

} // namespace Quaylink
