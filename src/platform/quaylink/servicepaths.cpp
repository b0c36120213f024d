// The file service's paths: request paths resolved below the drives' folders, by descriptor.

#include "pathnames_p.h"
#include "service_p.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <strings.h>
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

bool listFolderAt(int folder, std::vector<FolderEntry> &entries)
{
    entries.clear();
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        errno = e;
        return false;
    }
    while (const dirent *e = readdir(dir)) {
        const char *n = e->d_name;
        if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0)
            entries.push_back({n, e->d_type});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end());
    return true;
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

std::string FileServiceState::Resolved::relative() const
{
    return parts.empty() ? std::string(".") : joinParts(parts, '/');
}

int FileServiceState::openIn(const Resolved &r, const std::string &relative, int flags) const
{
    if (r.beneath)
        return pathwalk::OpenBeneath(r.base, relative, flags);
    return ::openat(r.base, relative.empty() ? "." : relative.c_str(), flags | O_CLOEXEC);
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
    if (m_allowHost && !path.empty() && path[0] == '/') {
        errno = ENOENT;
        return -1;
    }
    DrivePath where = parseDrivePath(path);
    auto root = where.error == ErrOk ? m_driveFolders.find(where.drive->letter) : m_driveFolders.end();
    if (where.parts.empty() || root == m_driveFolders.end()) {
        errno = ENOENT;
        return -1;
    }
    // Never blocking (a named pipe would hold the serving thread), and beneath the drive's
    // folder all the way.
    const int fd = pathwalk::OpenBeneath(root->second, joinParts(where.parts, '/'), O_RDONLY | O_NONBLOCK);
    if (fd >= 0)
        parts = std::move(where.parts);
    return fd;
}

void FileServiceState::matchCase(Resolved &r, size_t end) const
{
    // Each level opened beneath the drive's folder as it is named so far; a part missing
    // there is looked for in that level's listing.
    UniqueFd level(openIn(r, ".", O_PATH | O_DIRECTORY));
    for (size_t i = 0; i < end && level; ++i) {
        struct stat st;
        std::string &p = r.parts[i];
        if (::fstatat(level.get(), p.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return;
            std::vector<FolderEntry> entries;
            if (!listFolderAt(level.get(), entries))
                return;
            auto same = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry &e) {
                return strcasecmp(e.name.c_str(), p.c_str()) == 0;
            });
            if (same == entries.end())
                return;
            p = same->name;
        }
        if (i + 1 < end) {
            std::vector<std::string> prefix(r.parts.begin(), r.parts.begin() + static_cast<long>(i) + 1);
            level.reset(openIn(r, joinParts(prefix, '/'), O_PATH | O_DIRECTORY));
        }
    }
}

FileServiceState::Resolved FileServiceState::resolve(const std::string &path, Follow follow) const
{
    Resolved r;
    using Found = Resolved::Found;
    if (m_allowHost && !path.empty() && path[0] == '/') {
        if (!splitPath(path, r.parts) || !withinLimits("", r.parts)) {
            r.error = ErrInvalidName;
            return r;
        }
        // A PC path of the local link: the user's own, resolved as any of the PC's paths, from
        // "/" by descriptor all the same.
        r.host = "/" + joinParts(r.parts, '/');
        r.display = r.host;
        r.base = m_hostRoot;
        r.beneath = false;
        r.root = holdsDriveRoot(r.host, r) || r.parts.empty();
        if (r.base < 0)
            r.error = ErrIo;
    } else {
        DrivePath where = parseDrivePath(path);
        if (where.error != ErrOk) {
            r.error = where.error;
            return r;
        }
        const Drive *d = where.drive;
        auto base = m_driveFolders.find(d->letter);
        if (base == m_driveFolders.end()) {
            r.error = ErrInvalidName;
            return r;
        }
        r.base = base->second;
        r.drive = d->letter;
        r.parts = std::move(where.parts);
        r.root = r.parts.empty();
    }
    if (r.error != ErrOk || r.parts.empty()) {
        if (r.error == ErrOk && r.drive != 0) {
            r.found = ::fstat(r.base, &r.entry) == 0 ? Found::There : Found::Unknown;
            r.host = drive(r.drive)->folder;
            r.display = std::string(1, r.drive) + ":\\";
        }
        return r;
    }
    // The folder holding the last part, opened beneath the drive's folder. Instrument names
    // are matched without regard to case when the exact name is missing.
    auto openParent = [&] {
        std::vector<std::string> folders(r.parts.begin(), r.parts.end() - 1);
        r.parent.reset(openIn(r, folders.empty() ? std::string(".") : joinParts(folders, '/'),
                              O_PATH | O_DIRECTORY));
    };
    // PC paths are the PC's own: their names are matched exactly.
    const bool matchCases = r.drive != 0;
    openParent();
    if (!r.parent && errno == ENOENT && r.parts.size() > 1 && matchCases) {
        matchCase(r, r.parts.size() - 1);
        openParent();
    }
    if (!r.parent) {
        const int e = errno;
        if (leavesFolder(e)) {
            r.error = ErrInvalidName;
            return r;
        }
        if (e == EACCES) {
            r.error = ErrAccessDenied; // a folder on the way the server may not enter
            return r;
        }
        r.parentError = errnoCode(e);
        r.found = e == ENOENT ? Found::Missing : Found::Unknown;
    } else {
        struct stat &st = r.entry;
        // A PC path's entry was looked at already (holdsDriveRoot).
        bool there = r.found == Found::There;
        if (r.found == Found::Unknown || (r.found == Found::Missing && matchCases))
            there = ::fstatat(r.parent.get(), r.last().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        else
            errno = there ? 0 : ENOENT;
        if (!there && errno == EACCES) {
            r.error = ErrAccessDenied;
            return r;
        }
        if (!there && errno == ENOENT && matchCases) {
            std::vector<FolderEntry> entries;
            if (listFolderAt(r.parent.get(), entries))
                for (const FolderEntry &e : entries)
                    if (strcasecmp(e.name.c_str(), r.last().c_str()) == 0) {
                        r.parts.back() = e.name;
                        there = ::fstatat(r.parent.get(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
                        break;
                    }
        }
        r.found = there ? Found::There : errno == ENOENT ? Found::Missing : Found::Unknown;
        // A last part that is a link is refused where it is followed and leads out; it is
        // opened beneath the drive again when it is used.
        if (there && S_ISLNK(st.st_mode) && follow == Follow::Last && r.beneath) {
            UniqueFd target(openIn(r, r.relative(), O_PATH));
            if (!target && leavesFolder(errno)) {
                r.error = ErrInvalidName;
                return r;
            }
        }
    }
    if (r.drive != 0) {
        r.host = drive(r.drive)->folder + "/" + joinParts(r.parts, '/');
        r.display = std::string(1, r.drive) + ":\\" + joinParts(r.parts, '\\');
    }
    return r;
}

std::vector<FileInfo> FileServiceState::folderInfos(const Resolved &r, int folder, size_t first, size_t count,
                                                    size_t &visible) const
{
    std::vector<FileInfo> infos;
    visible = 0;
    std::vector<FolderEntry> entries;
    if (!listFolderAt(folder, entries))
        return infos;
    const std::string prefix = r.parts.empty() ? std::string() : joinParts(r.parts, '/') + "/";
    for (const FolderEntry &e : entries) {
        // A plain entry is looked at without following anything; a link (or an entry that
        // became one meanwhile) through the drive's folder, as a request would follow it: one
        // that leads out of the drive, or nowhere, is not shown.
        struct stat st;
        bool there = false;
        if (!r.beneath) {
            there = ::fstatat(folder, e.name.c_str(), &st, 0) == 0;
        } else {
            bool link = e.type == DT_LNK || e.type == DT_UNKNOWN;
            if (!link && ::fstatat(folder, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                link = S_ISLNK(st.st_mode);
                there = !link;
            }
            if (link) {
                UniqueFd target(pathwalk::OpenBeneath(r.base, prefix + e.name, O_PATH));
                there = target && ::fstat(target.get(), &st) == 0;
            }
        }
        if (!there)
            continue;
        if (visible >= first && infos.size() < count)
            infos.push_back(infoFromStat(e.name, st));
        ++visible;
    }
    return infos;
}

} // namespace Quaylink
