#pragma once

// The inside of FileService: resolving request paths to entries kept inside the drives
// (servicepaths.cpp), the folder requests (fileservice.cpp) and the file requests
// (servicefiles.cpp).
//
// A request path is never used by its name. Every request works from the descriptor of its
// drive's folder, opened when the service starts: each level below it is opened beneath that
// folder (pathwalk::OpenBeneath), and an entry is made, renamed or removed by its name in the folder so
// opened. A link swapped in on the way, at any moment, can therefore lead nowhere outside.

#include "quaylink.h"

#include "platform/pathwalk/pathwalk.h"
#include "platform/replacefile/replacefile.h"

#include <cerrno>
#include <dirent.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace Quaylink {

using pathwalk::UniqueFd;

/// Whether a failure of pathwalk::OpenBeneath (its errno @p e) means the path leads out of its folder.
inline bool leavesFolder(int e)
{
    return e == EXDEV || e == ELOOP;
}

/// errno value -> link error code.
int32_t errnoCode(int e);
/// File information of an entry called @p name with status @p st.
FileInfo infoFromStat(const std::string &name, const struct stat &st);
/// Sorted names of a folder, without "." and "..".
bool listFolder(const std::string &path, std::vector<std::string> &names);
/// One entry of a folder: its name and its type (DT_*).
struct FolderEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
    bool operator<(const FolderEntry &o) const { return name < o.name; }
};
/// The entries of the folder @p folder (any descriptor of it, O_PATH included), sorted by name,
/// without "." and "..". False with errno when it cannot be read.
bool listFolderAt(int folder, std::vector<FolderEntry> &entries);
/// The process's file-creation mask, read without changing it.
mode_t processUmask();
/// The resolved form of @p path, empty when it cannot be resolved (missing, a dangling link).
std::string realPath(const std::string &path);

struct OpenFile {
    int fd = -1;                                          ///< reading: the open file
    std::unique_ptr<replacefile::ReplacingFile> writer; ///< writing: the file replacing the target
    int64_t modificationTime = 0;
    uint64_t declaredSize = 0; ///< writing: the size announced when opened
    uint64_t written = 0;      ///< writing: bytes from offset 0 written so far
};

class FileServiceState {
public:
    FileServiceState(std::vector<Drive> drives, bool allowHostPaths);
    ~FileServiceState();

    Packet handle(const Packet &requestIn);

private:
    /// Whether the last part of a path is followed when it is a symbolic link: reading,
    /// listing and entering do; removing and renaming act on the link itself.
    enum class Follow { Last, NotLast };

    struct Resolved {
        int32_t error = ErrOk;
        std::string host;    // PC path, for names and messages: never opened by it
        std::string display; // "C:\a\b"
        char drive = 0;
        std::vector<std::string> parts; // below the drive root (a PC path: below "/")
        bool root = false;              // a drive root, or a PC path holding one
        /// The folder the path lies below (the drive's, or "/" for a PC path; not owned) and
        /// whether it is kept below it (a drive path) or resolved as any PC path.
        int base = -1;
        bool beneath = true;
        /// The folder holding the last part, opened below @c base; closed when the path is a
        /// root or a folder on the way is missing (@c parentError then says why).
        UniqueFd parent;
        int32_t parentError = ErrOk;
        /// What resolving found under the path itself (not following a last link): Unknown
        /// when it was not looked at, else Missing or There with its status in @c entry.
        enum class Found { Unknown, Missing, There } found = Found::Unknown;
        struct stat entry {};

        /// The path below @c base, "/"-separated ("." for @c base itself).
        std::string relative() const;
        /// The last part's name in @c parent.
        const std::string &last() const { return parts.back(); }
    };

    static Resolved badRequest()
    {
        Resolved r;
        r.error = ErrBadRequest;
        return r;
    }

    /// A drive path taken apart without looking at the file system.
    struct DrivePath {
        int32_t error = ErrOk;
        const Drive *drive = nullptr;
        std::vector<std::string> parts; // below the drive root, the current folder's first
    };

    const Drive *drive(char letter) const;
    DrivePath parseDrivePath(const std::string &path) const;
    /// Opens the file of the drive path @p path for reading in one call, when each of its
    /// parts is there under its exact name; fills in @p parts then. -1 with errno otherwise
    /// (ENOENT: the path is then resolved part by part, names matched without regard to case).
    int openInsideDrive(const std::string &path, std::vector<std::string> &parts) const;
    /// Resolves @p path below its drive's folder (a PC path: below "/"), opening the folder
    /// that holds its last part. Too long a path, a ".." part, or a symbolic link that leads
    /// out of the drive's folder gives ErrInvalidName before anything is created or removed.
    Resolved resolve(const std::string &path, Follow follow) const;
    /// Opens @p relative below the folder of @p r (beneath it for a drive path).
    int openIn(const Resolved &r, const std::string &relative, int flags) const;
    /// Opens the path @p r itself with @p flags (following a last link, never out of a drive).
    int openResolved(const Resolved &r, int flags) const { return openIn(r, r.relative(), flags); }
    /// Matches the parts of @p r missing under their exact names without regard to case, up
    /// to (not including) part @p end, each in the folder found for the one before.
    void matchCase(Resolved &r, size_t end) const;
    /// Whether the PC path @p host is a drive's folder or holds one; fills in what is there.
    bool holdsDriveRoot(const std::string &host, Resolved &r) const;
    /// The file information of the entries of the folder @p r (opened as @p folder), from the
    /// visible entry @p first on, at most @p count; @p visible gets how many there are in all.
    /// In a drive, symbolic links that lead out of it (or nowhere) are left out.
    std::vector<FileInfo> folderInfos(const Resolved &r, int folder, size_t first, size_t count,
                                      size_t &visible) const;
    void discard(OpenFile &f);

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
    std::map<char, std::string> m_realFolders; // drive letter -> resolved folder
    std::map<char, int> m_driveFolders;        // drive letter -> the folder opened (O_PATH)
    int m_hostRoot = -1;                       // "/" opened (O_PATH), for PC paths
    bool m_allowHost;
    mode_t m_umask;
    char m_currentDrive = 'C';
    std::vector<std::string> m_currentParts;
    // Folder listing in progress (ReadDirectory and its continuations).
    std::vector<FileInfo> m_listing;
    size_t m_listingPos = 0;
    std::map<uint32_t, OpenFile> m_files;
    uint32_t m_nextHandle = 1;
    /// Folders written into ("C:MEAS/", a PC path's "/home/"), whose stale temporary files
    /// have been removed.
    std::set<std::string> m_sweptFolders;
};

} // namespace Quaylink
