#pragma once

// The inside of FileService: resolving request paths into PC paths kept inside the drives
// (servicepaths.cpp), the folder requests (fileservice.cpp) and the file requests
// (servicefiles.cpp).

#include "quaylink.h"

#include "platform/replacefile/replacefile.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace Quaylink {

/// errno value -> link error code.
int32_t errnoCode(int e);
/// File information of an entry called @p name with status @p st.
FileInfo infoFromStat(const std::string &name, const struct stat &st);
/// Sorted names of a folder, without "." and ".." and without those @p keep refuses (it gets
/// the name and the entry's type, DT_*).
bool listFolder(const std::string &path, std::vector<std::string> &names,
                const std::function<bool(const std::string &name, unsigned char type)> &keep = {});
/// File information of @p names[@p first] on (at most @p count of them), entries of @p folder;
/// those that cannot be looked at (gone meanwhile) are left out. Links are followed.
std::vector<FileInfo> entryInfos(const std::string &folder, const std::vector<std::string> &names,
                                 size_t first, size_t count);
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
        std::string host;    // PC path
        std::string display; // "C:\a\b"
        char drive = 0;
        std::vector<std::string> parts; // below the drive root
        bool root = false;              // a drive root, or a PC path holding one
        /// What resolving found under the path itself (not following a last link): Unknown
        /// when it was not looked at, else Missing or There with its status in @c entry.
        enum class Found { Unknown, Missing, There } found = Found::Unknown;
        struct stat entry {};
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
    /// parts is there under its exact name and no link on the way leads out of the drive;
    /// fills in @p parts then. -1 otherwise: the path is then resolved part by part.
    int openInsideDrive(const std::string &path, std::vector<std::string> &parts) const;
    /// The PC path of @p path. Too long a path, a ".." part, or a symbolic link that leads out
    /// of the drive's folder gives ErrInvalidName before anything is created or removed.
    Resolved resolve(const std::string &path, Follow follow) const;
    bool staysInside(const Drive &d, const std::string &host, Follow follow) const;
    /// Whether the PC path @p host is a drive's folder or holds one; fills in what is there.
    bool holdsDriveRoot(const std::string &host, Resolved &r) const;
    /// Sorted names of @p folder without "." and ".." and, in drive @p d (null: a PC folder),
    /// without symbolic links that lead out of the drive.
    bool visibleNames(const Drive *d, const std::string &folder, std::vector<std::string> &names) const;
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
    bool m_allowHost;
    mode_t m_umask;
    char m_currentDrive = 'C';
    std::vector<std::string> m_currentParts;
    // Folder listing in progress (ReadDirectory and its continuations).
    std::vector<FileInfo> m_listing;
    size_t m_listingPos = 0;
    std::map<uint32_t, OpenFile> m_files;
    uint32_t m_nextHandle = 1;
    /// Folders written into, whose stale temporary files have been removed.
    std::set<std::string> m_sweptFolders;
};

} // namespace Quaylink
