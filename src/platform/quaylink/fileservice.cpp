// The serving side: answers request packets against a set of drives (PC folders).

#include "packet_p.h"
#include "pathnames_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quaylink {

namespace {

constexpr size_t kEntriesPerReply = 100;
constexpr uint32_t kMaxBlock = 1024 * 1024;
constexpr size_t kMaxOpenFiles = 64;

int32_t errnoCode(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ErrNotFound;
    case EEXIST:
    case ENOTEMPTY:
        return ErrExists;
    default:
        return ErrIo;
    }
}

FileInfo infoFromStat(const std::string &name, const struct stat &st)
{
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FaDirectory;
    if (!(st.st_mode & S_IWUSR))
        attributes |= FaReadOnly;
    if (!name.empty() && name[0] == '.')
        attributes |= FaHidden;
    if (attributes == 0)
        attributes = FaNormal;
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    return FileInfo(name, attributes, size, static_cast<int64_t>(st.st_mtime));
}

/// Sorted names of a folder, without "." and "..".
bool listFolder(const std::string &path, std::vector<std::string> &names)
{
    names.clear();
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return false;
    while (dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

int32_t removeTree(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errnoCode(errno);
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (!listFolder(path, names))
            return errnoCode(errno);
        for (const std::string &n : names)
            if (int32_t e = removeTree(path + "/" + n))
                return e;
        return rmdir(path.c_str()) == 0 ? ErrOk : errnoCode(errno);
    }
    return unlink(path.c_str()) == 0 ? ErrOk : errnoCode(errno);
}

int32_t makePath(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ErrOk : ErrExists;
    size_t cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0)
        if (int32_t e = makePath(path.substr(0, cut)))
            return e;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return errnoCode(errno);
    return ErrOk;
}

struct OpenFile {
    int fd = -1;
    bool writing = false;
    std::string tempPath;
    std::string finalPath;
    int64_t modificationTime = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------

class FileServiceState {
public:
    FileServiceState(std::vector<Drive> drives, bool allowHostPaths)
        : m_drives(std::move(drives)), m_allowHost(allowHostPaths)
    {
        if (!m_drives.empty())
            m_currentDrive = m_drives.front().letter;
    }

    ~FileServiceState()
    {
        for (auto &[id, f] : m_files)
            discard(f);
    }

    Packet handle(const Packet &requestIn);

private:
    struct Resolved {
        int32_t error = ErrOk;
        std::string host;               // PC path
        std::string display;            // "C:\a\b"
        char drive = 0;
        std::vector<std::string> parts; // below the drive root
    };

    static Resolved badRequest()
    {
        Resolved r;
        r.error = ErrBadRequest;
        return r;
    }

    const Drive *drive(char letter) const
    {
        for (const Drive &d : m_drives)
            if (toupper(static_cast<unsigned char>(d.letter)) == toupper(static_cast<unsigned char>(letter)))
                return &d;
        return nullptr;
    }

    Resolved resolve(const std::string &path) const;
    void discard(OpenFile &f)
    {
        if (f.fd >= 0)
            close(f.fd);
        f.fd = -1;
        if (f.writing && !f.tempPath.empty())
            unlink(f.tempPath.c_str());
    }

    void changeDirectory(Packet &in, Packet &out);
    void readDirectory(Packet &in, Packet &out);
    void rename(Packet &in, Packet &out);
    void removeFile(Packet &in, Packet &out);
    void removeDirectory(Packet &in, Packet &out);
    void driveList(Packet &out);
    void fileInfo(Packet &in, Packet &out);
    void listPath(Packet &in, Packet &out);
    void openRead(Packet &in, Packet &out);
    void readBlock(Packet &in, Packet &out);
    void openWrite(Packet &in, Packet &out);
    void writeBlock(Packet &in, Packet &out);
    void closeFile(Packet &in, Packet &out);
    void makeDirectory(Packet &in, Packet &out);

    std::vector<Drive> m_drives;
    bool m_allowHost;
    char m_currentDrive = 'C';
    std::vector<std::string> m_currentParts;
    // Folder listing in progress (ReadDirectory and its continuations).
    std::vector<FileInfo> m_listing;
    size_t m_listingPos = 0;
    std::map<uint32_t, OpenFile> m_files;
    uint32_t m_nextHandle = 1;
};

FileServiceState::Resolved FileServiceState::resolve(const std::string &path) const
{
    Resolved r;
    if (m_allowHost && !path.empty() && path[0] == '/') {
        std::vector<std::string> parts;
        if (!splitPath(path, parts)) {
            r.error = ErrInvalidName;
            return r;
        }
        r.host = "/" + joinParts(parts, '/');
        r.display = r.host;
        return r;
    }
    std::string rest = path;
    char letter = m_currentDrive;
    bool absolute = false;
    if (rest.size() >= 2 && rest[1] == ':' && isalpha(static_cast<unsigned char>(rest[0]))) {
        letter = static_cast<char>(toupper(static_cast<unsigned char>(rest[0])));
        rest = rest.substr(2);
        absolute = true;
    } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
        absolute = true;
    }
    std::vector<std::string> parts;
    if (!splitPath(rest, parts)) {
        r.error = ErrInvalidName;
        return r;
    }
    if (!absolute)
        parts.insert(parts.begin(), m_currentParts.begin(), m_currentParts.end());
    const Drive *d = drive(letter);
    if (!d || d->folder.empty()) {
        r.error = ErrNotFound;
        return r;
    }
    // Instrument names are matched without regard to case when the exact name is missing.
    std::string host = d->folder;
    for (std::string &p : parts) {
        std::string candidate = host + "/" + p;
        struct stat st;
        if (lstat(candidate.c_str(), &st) != 0) {
            std::vector<std::string> names;
            if (listFolder(host, names))
                for (const std::string &n : names)
                    if (strcasecmp(n.c_str(), p.c_str()) == 0) {
                        p = n;
                        break;
                    }
        }
        host += "/" + p;
    }
    r.host = host;
    r.drive = d->letter;
    r.parts = parts;
    r.display = std::string(1, d->letter) + ":\\" + joinParts(parts, '\\');
    return r;
}

Packet FileServiceState::handle(const Packet &requestIn)
{
    Packet in = requestIn;
    Packet out(in.Type(), PacketSize::Medium);
    switch (in.Type()) {
    case PtChangeDirectory:
        changeDirectory(in, out);
        break;
    case PtReadDirectory:
        readDirectory(in, out);
        break;
    case PtRename:
        rename(in, out);
        break;
    case PtRemoveFile:
        removeFile(in, out);
        break;
    case PtRemoveDirectory:
        removeDirectory(in, out);
        break;
    case PtDriveList:
        driveList(out);
        break;
    case PtFileInfo:
        fileInfo(in, out);
        break;
    case PtListPath:
        listPath(in, out);
        break;
    case PtOpenRead:
        openRead(in, out);
        break;
    case PtReadBlock:
        readBlock(in, out);
        break;
    case PtOpenWrite:
        openWrite(in, out);
        break;
    case PtWriteBlock:
        writeBlock(in, out);
        break;
    case PtCloseFile:
        closeFile(in, out);
        break;
    case PtMakeDirectory:
        makeDirectory(in, out);
        break;
    default:
        out << static_cast<uint32_t>(ErrBadRequest);
        break;
    }
    return out;
}

void FileServiceState::changeDirectory(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    struct stat st;
    if (r.error == ErrOk && (r.drive == 0 || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        r.error = ErrNotFound;
    if (r.error != ErrOk) {
        out << static_cast<uint32_t>(r.error) << path;
        return;
    }
    m_currentDrive = r.drive;
    m_currentParts = r.parts;
    out << static_cast<uint32_t>(ErrOk) << r.display;
}

void FileServiceState::readDirectory(Packet &in, Packet &out)
{
    bool full = true, start = true, b3 = false, b4 = false;
    std::string pattern;
    in >> full >> start >> pattern >> b3 >> b4;
    if (start) {
        m_listing.clear();
        m_listingPos = 0;
        Resolved r = resolve("");
        std::vector<std::string> names;
        if (r.error == ErrOk && listFolder(r.host, names)) {
            for (const std::string &n : names) {
                struct stat st;
                if (stat((r.host + "/" + n).c_str(), &st) == 0)
                    m_listing.push_back(infoFromStat(n, st));
            }
        }
    }
    out << full << start;
    size_t end = std::min(m_listing.size(), m_listingPos + kEntriesPerReply);
    for (; m_listingPos < end; ++m_listingPos)
        WriteFileInfoToPacket(out, m_listing[m_listingPos], full);
    bool more = m_listingPos < m_listing.size();
    out << more;
    if (!more) {
        m_listing.clear();
        m_listingPos = 0;
    }
}

void FileServiceState::rename(Packet &in, Packet &out)
{
    std::string from = in.ReadString();
    std::string to = in.ReadString();
    Resolved a = resolve(from);
    Resolved b = resolve(to);
    int32_t error = in.Failed() ? ErrBadRequest : (a.error ? a.error : b.error);
    struct stat st;
    if (error == ErrOk && lstat(b.host.c_str(), &st) == 0)
        error = ErrExists; // never replace an existing entry by a rename
    if (error == ErrOk && ::rename(a.host.c_str(), b.host.c_str()) != 0)
        error = errnoCode(errno);
    out << static_cast<uint32_t>(error);
}

void FileServiceState::removeFile(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    int32_t error = r.error;
    struct stat st;
    if (error == ErrOk && (lstat(r.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)))
        error = ErrNotFound;
    if (error == ErrOk && unlink(r.host.c_str()) != 0)
        error = errnoCode(errno);
    out << static_cast<uint32_t>(error);
}

void FileServiceState::removeDirectory(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    bool recursive = false;
    in >> recursive;
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    int32_t error = r.error;
    struct stat st;
    if (error == ErrOk && (r.parts.empty() && r.drive != 0))
        error = ErrInvalidName; // a drive root is never removed
    if (error == ErrOk && (lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        error = ErrNotFound;
    if (error == ErrOk)
        error = recursive ? removeTree(r.host) : (rmdir(r.host.c_str()) == 0 ? ErrOk : errnoCode(errno));
    out << static_cast<uint32_t>(error);
}

void FileServiceState::driveList(Packet &out)
{
    for (const Drive &d : m_drives)
        out << static_cast<int32_t>(toupper(static_cast<unsigned char>(d.letter)) - 'A') << d.description << d.type
            << d.iconIndex;
}

void FileServiceState::fileInfo(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    bool full = true;
    in >> full;
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    struct stat st;
    if (r.error == ErrOk && stat(r.host.c_str(), &st) != 0)
        r.error = ErrNotFound;
    out << static_cast<uint32_t>(r.error) << full;
    if (r.error != ErrOk)
        return;
    std::string name = r.parts.empty() ? (r.drive ? std::string(1, r.drive) + ":" : r.host) : r.parts.back();
    if (r.drive == 0)
        name = FileInfo(r.host, 0, 0, 0).FileName(true);
    WriteFileInfoToPacket(out, infoFromStat(name, st), full);
}

void FileServiceState::listPath(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    uint32_t start = 0;
    in >> start;
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    std::vector<std::string> names;
    if (r.error == ErrOk && !listFolder(r.host, names))
        r.error = errnoCode(errno);
    out << static_cast<uint32_t>(r.error);
    if (r.error != ErrOk)
        return;
    std::vector<FileInfo> infos;
    for (size_t i = start; i < names.size() && infos.size() < 256; ++i) {
        struct stat st;
        if (stat((r.host + "/" + names[i]).c_str(), &st) == 0)
            infos.push_back(infoFromStat(names[i], st));
    }
    bool more = start + 256 < names.size();
    out << static_cast<uint32_t>(infos.size()) << more;
    for (const FileInfo &f : infos)
        WriteFileInfoToPacket(out, f, true);
}

void FileServiceState::openRead(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    if (r.error == ErrOk && m_files.size() >= kMaxOpenFiles)
        r.error = ErrIo;
    int fd = -1;
    struct stat st;
    if (r.error == ErrOk) {
        fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            r.error = fd < 0 ? errnoCode(errno) : ErrNotFound;
            if (fd >= 0)
                close(fd);
        }
    }
    if (r.error != ErrOk) {
        out << static_cast<uint32_t>(r.error) << uint32_t(0);
        return;
    }
    uint32_t id = m_nextHandle++;
    m_files[id] = OpenFile{fd, false, {}, {}, 0};
    out << static_cast<uint32_t>(ErrOk) << id;
    WriteFileInfoToPacket(out, infoFromStat(r.parts.empty() ? r.host : r.parts.back(), st), true);
}

void FileServiceState::readBlock(Packet &in, Packet &out)
{
    uint32_t id = 0, length = 0;
    uint64_t offset = 0;
    in >> id >> offset >> length;
    auto it = m_files.find(id);
    if (in.Failed() || it == m_files.end() || it->second.writing || length > kMaxBlock) {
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
        ssize_t n = pread(it->second.fd, payload.data() + base + got, length - got, static_cast<off_t>(offset + got));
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
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    if (r.error == ErrOk && (m_files.size() >= kMaxOpenFiles || (r.parts.empty() && r.drive != 0)))
        r.error = ErrInvalidName;
    struct stat st;
    if (r.error == ErrOk && stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        r.error = ErrExists;
    if (r.error != ErrOk) {
        out << static_cast<uint32_t>(r.error) << uint32_t(0);
        return;
    }
    // Written under a temporary name in the target folder and renamed into place when complete,
    // so a dropped link never leaves a partial file under the final name.
    size_t cut = r.host.find_last_of('/');
    std::string folder = r.host.substr(0, cut);
    std::string temp = folder + "/." + r.host.substr(cut + 1) + ".quaypart-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        out << static_cast<uint32_t>(errnoCode(errno)) << uint32_t(0);
        return;
    }
    uint32_t id = m_nextHandle++;
    m_files[id] = OpenFile{fd, true, temp, r.host, mtime};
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
    if (!ok || in.Failed() || it == m_files.end() || !it->second.writing) {
        out << static_cast<uint32_t>(ErrBadRequest);
        return;
    }
    size_t put = 0;
    while (put < size) {
        ssize_t n = pwrite(it->second.fd, data + put, size - put, static_cast<off_t>(offset + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out << static_cast<uint32_t>(ErrIo);
            return;
        }
        put += static_cast<size_t>(n);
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
    OpenFile f = it->second;
    m_files.erase(it);
    int32_t error = ErrOk;
    if (f.writing && commit) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(f.modificationTime), 0}};
        if (f.modificationTime > 0)
            futimens(f.fd, times);
        if (close(f.fd) != 0)
            error = ErrIo;
        f.fd = -1;
        if (error == ErrOk && ::rename(f.tempPath.c_str(), f.finalPath.c_str()) != 0)
            error = errnoCode(errno);
        if (error != ErrOk)
            unlink(f.tempPath.c_str());
    } else {
        discard(f);
    }
    out << static_cast<uint32_t>(error);
}

void FileServiceState::makeDirectory(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    Resolved r = in.Failed() ? badRequest() : resolve(path);
    int32_t error = r.error ? r.error : makePath(r.host);
    out << static_cast<uint32_t>(error);
}

// ---------------------------------------------------------------------------------------------

FileService::FileService(std::vector<Drive> drives, bool allowHostPaths)
    : m_state(std::make_unique<FileServiceState>(std::move(drives), allowHostPaths))
{
}

FileService::~FileService() = default;

Packet FileService::Handle(const Packet &request) { return m_state->handle(request); }

std::vector<Drive> DrivesFromRoot(const std::string &root)
{
    std::vector<Drive> drives;
    std::vector<std::string> names;
    listFolder(root, names);
    for (const std::string &n : names) {
        struct stat st;
        if (n.size() == 1 && isalpha(static_cast<unsigned char>(n[0])) && stat((root + "/" + n).c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode)) {
            Drive d;
            d.letter = static_cast<char>(toupper(static_cast<unsigned char>(n[0])));
            d.folder = root + "/" + n;
            d.description = std::string("Local Disk (") + d.letter + ":)";
            drives.push_back(d);
        }
    }
    std::ifstream in(root + "/drives.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, ';'))
            fields.push_back(f);
        if (fields.empty() || fields[0].size() != 1 || !isalpha(static_cast<unsigned char>(fields[0][0])))
            continue;
        char letter = static_cast<char>(toupper(static_cast<unsigned char>(fields[0][0])));
        auto it = std::find_if(drives.begin(), drives.end(), [&](const Drive &d) { return d.letter == letter; });
        if (it == drives.end()) {
            Drive d;
            d.letter = letter;
            d.description = std::string("Local Disk (") + letter + ":)";
            drives.push_back(d);
            it = drives.end() - 1;
        }
        if (fields.size() > 1 && !fields[1].empty())
            it->description = fields[1];
        if (fields.size() > 2)
            it->type = static_cast<uint32_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
        if (fields.size() > 3)
            it->iconIndex = static_cast<int32_t>(std::strtol(fields[3].c_str(), nullptr, 10));
    }
    std::sort(drives.begin(), drives.end(), [](const Drive &a, const Drive &b) { return a.letter < b.letter; });
    return drives;
}

} // namespace Quaylink
