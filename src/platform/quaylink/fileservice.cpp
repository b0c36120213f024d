// The serving side: answers request packets against a set of drives (PC folders). The folder
// requests are here; paths are in servicepaths.cpp, files in servicefiles.cpp.

#include "pathnames_p.h"
#include "service_p.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Quaylink {

namespace {

// A listing of 250 entries goes out as replies of 100, 100 and 50, with the "more" flag true, true
// and false.
constexpr size_t kEntriesPerReply = 100;

/// Removes the entry @p name of the folder @p folder and, when it is a folder (not a link to
/// one), everything below it: each level opened from the one above without following a link.
int32_t removeTree(int folder, const std::string &name)
{
    struct stat st;
    // Without following links, a link to a folder is seen as a link and unlinked itself; its
    // target stays.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errnoCode(errno);
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(folder, name.c_str(), 0) == 0 ? ErrOk : errnoCode(errno);
    // O_NOFOLLOW makes the open fail if the entry has become a link since the check above.
    UniqueFd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<FolderEntry> entries;
    if (!inner || !listFolderAt(inner.get(), entries))
        return errnoCode(errno);
    // Names are collected before the first removal, so the folder is not changed while it is being
    // read. The first error stops the work, and what was removed by then stays removed.
    for (const FolderEntry &e : entries)
        if (int32_t error = removeTree(inner.get(), e.name))
            return error;
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? ErrOk : errnoCode(errno);
}

/// The error of a path that could not be opened for a request (errno @p e).
int32_t openError(int e)
{
    // Errors that leavesFolder recognises are told to the client as a bad name, the others by
    // their errno.
    return leavesFolder(e) ? ErrInvalidName : errnoCode(e);
}

} // namespace

// ---------------------------------------------------------------------------------------------

FileServiceState::FileServiceState(std::vector<Drive> drives, bool allowHostPaths)
    : m_drives(std::move(drives)), m_allowHost(allowHostPaths), m_umask(processUmask())
{
    if (!m_drives.empty())
        m_currentDrive = m_drives.front().letter;
    for (const Drive &d : m_drives) {
        // A drive without a folder, or whose folder cannot be resolved, stays in m_drives and so
        // in the drive list, but gets no descriptor to work beneath.
        if (d.folder.empty())
            continue;
        std::string real = realPath(d.folder);
        if (real.empty())
            continue;
        m_realFolders[d.letter] = std::move(real);
        // Every request works beneath it, by descriptor.
        const int fd = open(d.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            m_driveFolders[d.letter] = fd;
    }
    if (m_allowHost)
        m_hostRoot = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FileServiceState::~FileServiceState()
{
    // Files a client left open are discarded first, then the descriptors opened by the constructor
    // are closed.
    for (auto &[id, f] : m_files)
        discard(f);
    for (const auto &[letter, fd] : m_driveFolders)
        close(fd);
    if (m_hostRoot >= 0)
        close(m_hostRoot);
}

// Answers one request with one reply of the same type, which the client's link checks when it
// matches replies. The current folder, the listing in progress and the open files are kept between
// calls, so the order of requests matters.
Packet FileServiceState::handle(const Packet &requestIn)
{
    // Reading fields advances the packet, so the work is done on a copy and the caller's request
    // stays as it was.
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
    case PtKeepAlive:
        out << static_cast<uint32_t>(ErrOk); // a client making sure it is served
        break;
    default:
        // An unknown type is answered too, so the client gets an error instead of waiting for its
        // timeout.
        out << static_cast<uint32_t>(ErrBadRequest);
        break;
    }
    return out;
}

void FileServiceState::changeDirectory(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    Resolved r = in.Failed() ? badRequest() : resolve(path, Follow::Last);
    // The current folder is kept as a drive letter and its parts, so a path outside the drives
    // (drive 0) cannot become current.
    if (r.error == ErrOk && r.drive == 0)
        r.error = ErrNotFound;
    if (r.error == ErrOk) {
        // Opened only to prove that it exists, is a folder and lies beneath its drive; the
        // descriptor closes at the end of this block.
        UniqueFd folder(openResolved(r, O_PATH | O_DIRECTORY));
        if (!folder)
            r.error = leavesFolder(errno) ? ErrInvalidName : ErrNotFound;
    }
    // The current folder is left alone on failure, and the path goes back as the client sent it.
    // On success the reply has the resolved display form instead.
    if (r.error != ErrOk) {
        out << static_cast<uint32_t>(r.error) << path;
        return;
    }
    m_currentDrive = r.drive;
    m_currentParts = r.parts;
    out << static_cast<uint32_t>(ErrOk) << r.display;
}

// Lists the current folder in parts. A request with start set takes a snapshot into m_listing, and
// those without it continue from m_listingPos, so changes made to the folder in between do not
// show.
void FileServiceState::readDirectory(Packet &in, Packet &out)
{
    bool full = true, start = true, b3 = false, b4 = false;
    std::string pattern;
    in >> full >> start >> pattern >> b3 >> b4;
    if (start) {
        m_listing.clear();
        m_listingPos = 0;
        Resolved r = resolve("", Follow::Last);
        UniqueFd folder(r.error == ErrOk ? openResolved(r, O_PATH | O_DIRECTORY) : -1);
        size_t visible = 0;
        // The reply has no error field: a folder that cannot be opened looks like an empty one.
        if (folder)
            m_listing = folderInfos(r, folder.get(), 0, SIZE_MAX, visible);
    }
    out << full << start;
    size_t end = std::min(m_listing.size(), m_listingPos + kEntriesPerReply);
    for (; m_listingPos < end; ++m_listingPos)
        WriteFileInfoToPacket(out, m_listing[m_listingPos], full);
    bool more = m_listingPos < m_listing.size();
    out << more;
    // The snapshot is released with its last part. A further request without start then gets no
    // entries and "more" false.
    if (!more) {
        m_listing.clear();
        m_listingPos = 0;
    }
}

void FileServiceState::rename(Packet &in, Packet &out)
{
    std::string from = in.ReadString();
    std::string to = in.ReadString();
    // The last part is not followed, so renaming a link renames the link and not its target.
    Resolved a = resolve(from, Follow::NotLast);
    Resolved b = resolve(to, Follow::NotLast);
    // A malformed request outranks path errors, and an error in the source outranks one in the
    // destination.
    int32_t error = in.Failed() ? ErrBadRequest : (a.error ? a.error : b.error);
    if (error == ErrOk && (a.root || b.root))
        error = ErrInvalidName; // a drive root is never moved away or replaced
    if (error == ErrOk && (!a.parent || !b.parent))
        error = a.parent ? b.parentError : a.parentError;
    // Renamed by the names in the folders opened, never replacing an existing entry.
    struct stat st;
    // The renameat fallback below relies on this check, while RENAME_NOREPLACE also catches an
    // entry that appears after it. Renaming an entry to its own name gives ErrExists.
    if (error == ErrOk && ::fstatat(b.parent.get(), b.last().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        error = ErrExists;
    if (error == ErrOk &&
        ::renameat2(a.parent.get(), a.last().c_str(), b.parent.get(), b.last().c_str(), RENAME_NOREPLACE) != 0) {
        // A file system that cannot refuse to replace: the entry was not there just now.
        if (errno == EINVAL || errno == ENOSYS) {
            if (::renameat(a.parent.get(), a.last().c_str(), b.parent.get(), b.last().c_str()) != 0)
                error = errnoCode(errno);
        } else {
            error = errnoCode(errno);
        }
    }
    out << static_cast<uint32_t>(error);
}

void FileServiceState::removeFile(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    Resolved r = in.Failed() ? badRequest() : resolve(path, Follow::NotLast);
    int32_t error = r.error;
    if (error == ErrOk && r.parts.empty())
        error = ErrNotFound; // a drive's folder, or "/"
    if (error == ErrOk && !r.parent)
        error = r.parentError;
    struct stat st;
    // The type is read only when fstatat has filled st. A folder counts as not found here, but a
    // link to a folder is a plain entry and can be removed.
    if (error == ErrOk &&
        (::fstatat(r.parent.get(), r.last().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)))
        error = ErrNotFound;
    if (error == ErrOk && ::unlinkat(r.parent.get(), r.last().c_str(), 0) != 0)
        error = errnoCode(errno);
    out << static_cast<uint32_t>(error);
}

void FileServiceState::removeDirectory(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    bool recursive = false;
    in >> recursive;
    Resolved r = in.Failed() ? badRequest() : resolve(path, Follow::NotLast);
    int32_t error = r.error;
    struct stat st;
    if (error == ErrOk && r.root)
        error = ErrInvalidName; // a drive root is never removed, however it is named
    if (error == ErrOk && !r.parent)
        error = r.parentError;
    // The reverse of removeFile: files, and links to folders, are not found here.
    if (error == ErrOk &&
        (::fstatat(r.parent.get(), r.last().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)))
        error = ErrNotFound;
    // Without recursive, a folder that still has entries makes unlinkat fail, and its errno
    // becomes the reply.
    if (error == ErrOk)
        error = recursive ? removeTree(r.parent.get(), r.last())
                          : (::unlinkat(r.parent.get(), r.last().c_str(), AT_REMOVEDIR) == 0 ? ErrOk : errnoCode(errno));
    out << static_cast<uint32_t>(error);
}

void FileServiceState::driveList(Packet &out)
{
    // Letters travel as numbers from 0, so drive C is sent as 2. No error or count comes first; a
    // service without drives sends an empty reply.
    for (const Drive &d : m_drives)
        out << static_cast<int32_t>(toupper(static_cast<unsigned char>(d.letter)) - 'A') << d.description << d.type
            << d.iconIndex;
}

void FileServiceState::fileInfo(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    bool full = true;
    in >> full;
    Resolved r = in.Failed() ? badRequest() : resolve(path, Follow::Last);
    struct stat st;
    if (r.error == ErrOk) {
        // O_PATH needs no read permission on the entry itself, so an unreadable file can still be
        // described. A link is described by its target.
        UniqueFd entry(openResolved(r, O_PATH));
        if (!entry || ::fstat(entry.get(), &st) != 0)
            r.error = openError(errno);
    }
    // The flag is echoed even on failure, when the reply ends right after it.
    out << static_cast<uint32_t>(r.error) << full;
    if (r.error != ErrOk)
        return;
    // The root of drive C is named "C:", and parts "docs" and "a.txt" give "a.txt". A host path
    // (drive 0) then gets its name from r.host instead.
    std::string name = r.parts.empty() ? (r.drive ? std::string(1, r.drive) + ":" : r.host) : r.parts.back();
    if (r.drive == 0)
        name = FileInfo(r.host, 0, 0, 0).FileName(true);
    WriteFileInfoToPacket(out, infoFromStat(name, st), full);
}

// Lists any folder by path in pages of 256. Nothing is kept between requests: the client passes
// the next start itself, and the folder is opened again for each page, so entries may shift if it
// changes meanwhile.
void FileServiceState::listPath(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    uint32_t start = 0;
    in >> start;
    Resolved r = in.Failed() ? badRequest() : resolve(path, Follow::Last);
    // Unlike O_PATH, O_RDONLY fails on a folder the process may not read, so the client gets an
    // error and not an empty list.
    UniqueFd folder(r.error == ErrOk ? openResolved(r, O_RDONLY | O_DIRECTORY) : -1);
    if (r.error == ErrOk && !folder)
        r.error = openError(errno);
    out << static_cast<uint32_t>(r.error);
    if (r.error != ErrOk)
        return;
    size_t visible = 0;
    std::vector<FileInfo> infos = folderInfos(r, folder.get(), start, 256, visible);
    // With 600 visible entries, starts 0 and 256 report more (256 and 512 are below 600), and
    // start 512 does not.
    bool more = start + 256 < visible;
    out << static_cast<uint32_t>(infos.size()) << more;
    for (const FileInfo &f : infos)
        WriteFileInfoToPacket(out, f, true);
}

// Makes the missing parents too, and succeeds when the folder is already there. For a/b/c with
// only "a" present, it opens a, makes b inside it, opens a/b, then makes and opens c. Levels made
// before an error are left in place.
void FileServiceState::makeDirectory(Packet &in, Packet &out)
{
    std::string path = in.ReadString();
    Resolved r = in.Failed() ? badRequest() : resolve(path, Follow::Last);
    int32_t error = r.error;
    // Level by level from the drive's folder: each opened beneath it, a missing one made by
    // its name in the level above.
    UniqueFd level(error == ErrOk ? openIn(r, ".", O_PATH | O_DIRECTORY) : -1);
    if (error == ErrOk && !level)
        error = openError(errno);
    for (size_t i = 0; error == ErrOk && i < r.parts.size(); ++i) {
        const std::string sofar = joinParts(std::vector<std::string>(r.parts.begin(), r.parts.begin() + static_cast<long>(i) + 1), '/');
        UniqueFd next(openIn(r, sofar, O_PATH | O_DIRECTORY));
        if (!next && errno == ENOENT) {
            // EEXIST means someone else made the entry after the failed open; opening it again
            // below decides whether it is a folder.
            if (::mkdirat(level.get(), r.parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
                error = errnoCode(errno);
                break;
            }
            next.reset(openIn(r, sofar, O_PATH | O_DIRECTORY));
        }
        // ENOTDIR means something other than a folder has this name, which the client hears as
        // ErrExists.
        if (!next)
            error = errno == ENOTDIR ? ErrExists : openError(errno);
        // The folder just opened is where the next mkdirat works. After an error it may be empty,
        // but the loop condition ends the loop before it is used.
        level = std::move(next);
    }
    out << static_cast<uint32_t>(error);
}

// ---------------------------------------------------------------------------------------------

FileService::FileService(std::vector<Drive> drives, bool allowHostPaths)
    : m_state(std::make_unique<FileServiceState>(std::move(drives), allowHostPaths))
{
}

// Defaulted here, where FileServiceState is complete, as unique_ptr needs to delete it.
FileService::~FileService() = default;

// Neither this nor handle takes a lock, though requests share state, so callers must not overlap
// their calls.
Packet FileService::Handle(const Packet &request) { return m_state->handle(request); }

// Builds the drives from two sources: folders of root named by a single letter, then drives.txt,
// whose lines refine those drives or add new ones.
std::vector<Drive> DrivesFromRoot(const std::string &root)
{
    std::vector<Drive> drives;
    std::vector<std::string> names;
    listFolder(root, names);
    for (const std::string &n : names) {
        struct stat st;
        // stat follows links, so a link to a folder also makes a drive. The cast keeps isalpha
        // defined for bytes above 127.
        if (n.size() == 1 && isalpha(static_cast<unsigned char>(n[0])) && stat((root + "/" + n).c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode)) {
            Drive d;
            d.letter = static_cast<char>(toupper(static_cast<unsigned char>(n[0])));
            // The folder keeps the case it has on disk while the letter is raised: "c" becomes
            // drive C over root/c.
            d.folder = root + "/" + n;
            d.description = std::string("Local Disk (") + d.letter + ":)";
            drives.push_back(d);
        }
    }
    // If the file is missing, the first getline fails and the folders alone make the drives.
    std::ifstream in(root + "/drives.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary, so lines ending in CR LF still carry the CR, which would end
        // up in the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        // "D;Backup;3;7" gives letter D, description "Backup", type 3 and icon index 7. Later
        // fields may be left out.
        while (std::getline(ss, f, ';'))
            fields.push_back(f);
        if (fields.empty() || fields[0].size() != 1 || !isalpha(static_cast<unsigned char>(fields[0][0])))
            continue;
        char letter = static_cast<char>(toupper(static_cast<unsigned char>(fields[0][0])));
        auto it = std::find_if(drives.begin(), drives.end(), [&](const Drive &d) { return d.letter == letter; });
        // A drive known only from this file has no folder: clients see it in the list, but the
        // service opens nothing for it.
        if (it == drives.end()) {
            Drive d;
            d.letter = letter;
            d.description = std::string("Local Disk (") + letter + ":)";
            drives.push_back(d);
            // push_back may move the elements, so the iterator is taken anew.
            it = drives.end() - 1;
        }
        // An empty description keeps the one already set, so "D;;3" changes only the type.
        if (fields.size() > 1 && !fields[1].empty())
            it->description = fields[1];
        // Text that is not a number gives 0, and so does an empty field, which here does replace
        // the earlier value.
        if (fields.size() > 2)
            it->type = static_cast<uint32_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
        if (fields.size() > 3)
            it->iconIndex = static_cast<int32_t>(std::strtol(fields[3].c_str(), nullptr, 10));
    }
    // FileServiceState starts on the first drive, so sorting makes the lowest letter current.
    std::sort(drives.begin(), drives.end(), [](const Drive &a, const Drive &b) { return a.letter < b.letter; });
    return drives;
}

} // namespace Quaylink
