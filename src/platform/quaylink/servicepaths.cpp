// The file service's paths: request paths resolved into PC paths that stay inside the drives.

#include "pathnames_p.h"
#include "service_p.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Quaylink {

std::string realPath(const std::string &path)
{
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

namespace {

/// True when the resolved path @p inner is @p outer or lies below it.
bool isWithin(const std::string &inner, const std::string &outer)
{
    if (inner.empty() || outer.empty())
        return false;
    if (outer == "/" || inner == outer)
        return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

/// A PC path the file system can take: no part longer than a name may be, and not longer in
/// all than a path may be. Checked before any file-system call, so a request with thousands of
/// parts costs no more than its length.
bool withinLimits(const std::string &folder, const std::vector<std::string> &parts)
{
    size_t length = folder.size();
    for (const std::string &p : parts) {
        if (p.size() > NAME_MAX)
            return false;
        length += 1 + p.size();
    }
    return length < PATH_MAX;
}

} // namespace

int32_t errnoCode(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ErrNotFound;
    case EEXIST:
    case ENOTEMPTY:
        return ErrExists;
    case ENAMETOOLONG:
    case ELOOP:
        return ErrInvalidName;
    case ENOSPC:
    case EDQUOT:
        return ErrNoSpace;
    case EACCES:
    case EPERM:
        return ErrAccessDenied;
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

bool listFolder(const std::string &path, std::vector<std::string> &names,
                const std::function<bool(const std::string &name, unsigned char type)> &keep)
{
    names.clear();
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return false;
    while (dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != ".." && (!keep || keep(n, e->d_type)))
            names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

std::vector<FileInfo> entryInfos(const std::string &folder, const std::vector<std::string> &names,
                                 size_t first, size_t count)
{
    // Looked up in the folder opened once, not each by its whole path (without a descriptor
    // to spare: by path).
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::vector<FileInfo> infos;
    for (size_t i = first; i < names.size() && infos.size() < count; ++i) {
        struct stat st;
        const bool there = dir >= 0 ? fstatat(dir, names[i].c_str(), &st, 0) == 0
                                    : stat((folder + "/" + names[i]).c_str(), &st) == 0;
        if (there)
            infos.push_back(infoFromStat(names[i], st));
    }
    if (dir >= 0)
        close(dir);
    return infos;
}

mode_t processUmask()
{
    // umask() can only be read by setting it, which would race with threads creating files;
    // the kernel shows it in the process's status instead. Read once, while descriptors are at
    // hand: a server out of them still knows it.
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        return static_cast<mode_t>(022);
    }();
    return mask;
}

// ---------------------------------------------------------------------------------------------

const Drive *FileServiceState::drive(char letter) const
{
    for (const Drive &d : m_drives)
        if (toupper(static_cast<unsigned char>(d.letter)) == toupper(static_cast<unsigned char>(letter)))
            return &d;
    return nullptr;
}

bool FileServiceState::staysInside(const Drive &d, const std::string &host, Follow follow) const
{
    auto root = m_realFolders.find(d.letter);
    if (root == m_realFolders.end())
        return false;
    // The folders on the way must resolve inside the drive; a part that does not exist yet
    // (a folder or file about to be made) is checked through its deepest existing parent.
    std::string probe = host;
    bool last = true;
    while (probe.size() > d.folder.size()) {
        struct stat st;
        if (::lstat(probe.c_str(), &st) == 0) {
            if (last && follow == Follow::NotLast) {
                last = false;
                probe.resize(probe.find_last_of('/'));
                continue;
            }
            return isWithin(realPath(probe), root->second);
        }
        if (errno != ENOENT)
            return false;
        last = false;
        probe.resize(probe.find_last_of('/'));
    }
    return true;
}

bool FileServiceState::holdsDriveRoot(const std::string &host, Resolved &r) const
{
    // Nothing there, or a plain file (not a link), holds no folder: no need to resolve it.
    struct stat &st = r.entry;
    if (::lstat(host.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        r.found = Resolved::Found::Missing;
        return false;
    }
    r.found = Resolved::Found::There;
    if (S_ISREG(st.st_mode))
        return false;
    std::string real = realPath(host);
    if (real.empty())
        return false;
    for (const auto &[letter, folder] : m_realFolders)
        if (isWithin(folder, real))
            return true;
    return false;
}

FileServiceState::DrivePath FileServiceState::parseDrivePath(const std::string &path) const
{
    DrivePath out;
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
    if (!splitPath(rest, out.parts)) {
        out.error = ErrInvalidName;
        return out;
    }
    if (!absolute)
        out.parts.insert(out.parts.begin(), m_currentParts.begin(), m_currentParts.end());
    out.drive = drive(letter);
    if (!out.drive || out.drive->folder.empty())
        out.error = ErrNotFound;
    else if (!withinLimits(out.drive->folder, out.parts))
        out.error = ErrInvalidName;
    return out;
}

int FileServiceState::openInsideDrive(const std::string &path, std::vector<std::string> &parts) const
{
    static std::atomic<bool> available{true};
    if (!available.load(std::memory_order_relaxed) || (m_allowHost && !path.empty() && path[0] == '/'))
        return -1;
    DrivePath where = parseDrivePath(path);
    if (where.error != ErrOk || where.parts.empty())
        return -1;
    auto root = m_driveFolders.find(where.drive->letter);
    if (root == m_driveFolders.end())
        return -1;
    // Never blocking (a named pipe would hold the serving thread), and beneath the drive's
    // folder all the way: a link on the way that leads out of it (or any absolute one, or one
    // of /proc's) fails the call, as does a name missing in this case.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string relative = joinParts(where.parts, '/');
    const int fd = static_cast<int>(::syscall(SYS_openat2, root->second, relative.c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == EINVAL))
        available.store(false, std::memory_order_relaxed); // not this kernel's (or not allowed)
    if (fd >= 0)
        parts = std::move(where.parts);
    return fd;
}

FileServiceState::Resolved FileServiceState::resolve(const std::string &path, Follow follow) const
{
    Resolved r;
    if (m_allowHost && !path.empty() && path[0] == '/') {
        std::vector<std::string> parts;
        if (!splitPath(path, parts) || !withinLimits("", parts)) {
            r.error = ErrInvalidName;
            return r;
        }
        r.host = "/" + joinParts(parts, '/');
        r.display = r.host;
        r.root = holdsDriveRoot(r.host, r);
        return r;
    }
    DrivePath where = parseDrivePath(path);
    if (where.error != ErrOk) {
        r.error = where.error;
        return r;
    }
    const Drive *d = where.drive;
    std::vector<std::string> &parts = where.parts;
    // Instrument names are matched without regard to case when the exact name is missing.
    std::string host = d->folder;
    // Every part there and none a link: the path is the drive's folder and plain names below
    // it, so it stays inside without resolving it again.
    bool plain = true;
    for (std::string &p : parts) {
        std::string candidate = host + "/" + p;
        struct stat &st = r.entry;
        const bool there = lstat(candidate.c_str(), &st) == 0;
        if (!there && errno == EACCES) {
            r.error = ErrAccessDenied; // a folder on the way the server may not enter
            return r;
        }
        r.found = there             ? Resolved::Found::There
                  : errno == ENOENT ? Resolved::Found::Missing
                                    : Resolved::Found::Unknown;
        plain = plain && there && !S_ISLNK(st.st_mode);
        if (!there) {
            std::vector<std::string> names;
            if (listFolder(host, names))
                for (const std::string &n : names)
                    if (strcasecmp(n.c_str(), p.c_str()) == 0) {
                        p = n;
                        r.found = Resolved::Found::Unknown; // there under another case
                        break;
                    }
        }
        host += "/" + p;
    }
    if (!m_realFolders.count(d->letter) || (!plain && !staysInside(*d, host, follow))) {
        r.error = ErrInvalidName;
        return r;
    }
    r.host = host;
    r.drive = d->letter;
    r.parts = parts;
    r.root = parts.empty();
    r.display = std::string(1, d->letter) + ":\\" + joinParts(parts, '\\');
    return r;
}

bool FileServiceState::visibleNames(const Drive *d, const std::string &folder,
                                    std::vector<std::string> &names) const
{
    if (!d)
        return listFolder(folder, names);
    return listFolder(folder, names, [&](const std::string &name, unsigned char type) {
        bool maybeLink = type == DT_LNK || type == DT_UNKNOWN;
        return !maybeLink || staysInside(*d, folder + "/" + name, Follow::Last);
    });
}

} // namespace Quaylink
