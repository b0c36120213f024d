/*
 * Builds the rows for browsing the PC: first the places to start from, then the contents of one
 * folder. PcDrives gathers candidate places from Qt's storage information and keeps those the
 * drivemap selects, and ListPcDrives turns such a list into rows. ListPcFolder reads one
 * directory, makes the folder rows itself and passes other entries to ListPcFile together with the
 * open directory's descriptor. Rows are appended in the order they are met, so the caller has to
 * clear and sort the model.
 */
#include "pclisting.h"

#include "browser/models/pclisting_p.h"
#include "common/fileid.h"
#include "common/pathutil.h"
#include "common/regularfile.h"
#include "platform/measreader/instrumentcodes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

using common::JoinPath;
using common::OpenRegularFile;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

// Upper limit on the positions PcDrives tests against the drivemap; places after the 26th are not
// shown, however long the map is.
constexpr size_t kDriveCount = 26;

constexpr uint32_t kFolderFlags = fileflags::PcItem | fileflags::Folder;
/// A project folder is also a measurement: it converts as one file.
constexpr uint32_t kProjectFolderFlags = kFolderFlags | fileflags::MeasurementData | fileflags::ProjectFolder;

// Closes the directory on every way out of ListPcFolder; a failed opendir leaves a null handle,
// for which unique_ptr does not call this.
struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool isHidden(const char *name)
{
    // "." and ".." too.
    return name[0] == '.';
}

// Picks the image number by substring, so variants of a type match too: "nfs4" and "fuse.sshfs"
// both give 4. A type that matches nothing, an empty one included, gives 3.
int driveImage(const QByteArray &fileSystem)
{
    const QByteArray type = fileSystem.toLower();
    for (const char *network : {"nfs", "cifs", "smb", "sshfs", "9p"}) {
        if (type.contains(network))
            return 4;
    }
    if (type.contains("iso9660") || type.contains("udf"))
        return 5;
    return 3;
}

} // namespace

std::string FormatModified(time_t seconds)
{
    struct tm local {};
    if (::localtime_r(&seconds, &local) == nullptr)
        return {};
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, length);
}

// The output is written only after all the reads succeed, so a failure leaves the earlier contents
// of info alone. The file position moves and is not restored.
int ReadFileHeaderInfo(FILE *file, FileHeaderInfo &info)
{
    char text14[14];
    char text50[50];
    unsigned char number[2];
    if (std::fseek(file, 54, SEEK_SET) != 0 || std::fread(text14, sizeof text14, 1, file) != 1 ||
        std::fread(text50, sizeof text50, 1, file) != 1 || std::fread(number, sizeof number, 1, file) != 1)
        return 0;
    // A field may fill its array without a NUL, so strnlen bounds the length.
    info.text14.assign(text14, strnlen(text14, sizeof text14));
    info.text50.assign(text50, strnlen(text50, sizeof text50));
    // Low byte first, whatever the host's byte order, then taken as signed: the bytes FE FF make
    // 65534, stored as -2.
    info.number = static_cast<int16_t>(number[0] | (number[1] << 8));
    return 1;
}

std::string DriveLabel(const std::string &path, const std::string &volumeLabel, const std::string &home)
{
    if (path == "/")
        return "File System";
    if (!home.empty() && path == home)
        return "Home";
    if (!volumeLabel.empty())
        return volumeLabel;
    return GetFileName(path);
}

std::vector<PcDrive> PcDrives(const std::string &drivemap)
{
    struct Place {
        std::string path;
        std::string volumeLabel;
        QByteArray fileSystem;
    };
    const QStorageInfo root = QStorageInfo::root();
    // Drivemap positions refer to the order of this vector: the root is 1, the home folder 2 when
    // it is listed, then the volumes. Without a home place the volumes start at 2.
    std::vector<Place> places = {
        {QFile::encodeName(root.rootPath()).toStdString(), root.name().toStdString(), root.fileSystemType()}};

    // The home folder is always a place of its own, mounted or not, as desktops show it.
    const QString homePath = QDir::homePath();
    const std::string home = QFile::encodeName(homePath).toStdString();
    // Links are resolved here and for the volumes below, so a home folder reached through a link
    // still matches the volume mounted there. A missing folder gives an empty path.
    const QString realHome = QFileInfo(homePath).canonicalFilePath();
    const bool homeListed = !realHome.isEmpty() && realHome != QStringLiteral("/") && QFileInfo(homePath).isDir();
    if (homeListed)
        places.push_back({home, std::string(), QStorageInfo(homePath).fileSystemType()});

    std::vector<QStorageInfo> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Bind mounts of single files are not places to browse; a volume mounted at the home
        // folder is the home place already.
        if (volume.isValid() && volume.isReady() && !volume.isRoot() && QFileInfo(volume.rootPath()).isDir() &&
            !(homeListed && QFileInfo(volume.rootPath()).canonicalFilePath() == realHome))
            volumes.push_back(volume);
    }
    // Sorting ties a volume's position to the paths, not to the order in which volumes were
    // mounted.
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo &a, const QStorageInfo &b) { return a.rootPath() < b.rootPath(); });
    for (const QStorageInfo &volume : volumes)
        places.push_back(
            {QFile::encodeName(volume.rootPath()).toStdString(), volume.name().toStdString(), volume.fileSystemType()});

    std::vector<PcDrive> drives;
    for (size_t n = 1; n <= std::min(kDriveCount, places.size()); ++n) {
        // Character 0 of the map is not read. With three places and the map "0101", n = 1 and n =
        // 3 are shown and n = 2 is skipped; places past the end of the map are skipped too.
        if (n >= drivemap.size() || drivemap[n] != '1')
            continue;
        const Place &place = places[n - 1];
        PcDrive drive;
        drive.path = place.path;
        drive.label = DriveLabel(drive.path, place.volumeLabel, home);
        drive.image = driveImage(place.fileSystem);
        drives.push_back(std::move(drive));
    }
    // Two places of the same name are told apart by their paths.
    std::vector<bool> shared(drives.size());
    // Duplicates are marked before a label changes. Renaming in this same pass would make the
    // second of two equal labels look unique and leave it without its path.
    for (size_t i = 0; i < drives.size(); ++i) {
        const std::string &label = drives[i].label;
        shared[i] = std::count_if(drives.begin(), drives.end(),
                                  [&label](const PcDrive &other) { return other.label == label; }) > 1;
    }
    for (size_t i = 0; i < drives.size(); ++i) {
        if (shared[i])
            drives[i].label += " (" + drives[i].path + ")";
    }
    return drives;
}

void ListPcDrives(CListModel &model, const std::vector<PcDrive> &drives)
{
    for (const PcDrive &drive : drives) {
        ListObjectInfo row(ListObjectInfo::kPcKind, fileflags::Drive);
        row.m_Text[ListObjectInfo::kName] = drive.label;
        row.m_Text[ListObjectInfo::kDrivePath] = drive.path;
        model.AddRow(std::move(row), drive.image);
    }
}

PcListing ListPcFolder(CListModel &model, const std::string &folder)
{
    PcListing listing;
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) {
        // Read at once, before another call can overwrite errno.
        listing.error = std::strerror(errno);
        return listing;
    }
    listing.ok = true;
    // The descriptor belongs to dir and must not be closed separately.
    const int fd = ::dirfd(dir.get());
    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        const char *name = entry->d_name;
        if (isHidden(name))
            continue;
        // The first lookup follows links, so a link to a folder is listed as a folder.
        struct stat st {};
        // A broken link is listed by its own entry; an entry gone meanwhile is skipped.
        if (::fstatat(fd, name, &st, 0) != 0 && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const std::string path = JoinPath(folder, name);
            const bool project = !FindProjectFile(path).empty();
            ListObjectInfo row(ListObjectInfo::kPcKind, project ? kProjectFolderFlags : kFolderFlags);
            row.m_Text[ListObjectInfo::kName] = name;
            row.m_Text[ListObjectInfo::kType] = project ? "VEX-423 Folder" : "File Folder";
            row.m_Text[ListObjectInfo::kModified] = FormatModified(st.st_mtime);
            // The same call reads the row's texts for the columns, so the row is not moved here as
            // it is in ListPcDrives.
            model.AddRow(row, project ? 42 : 12,
                         {name, " ", row.m_Text[ListObjectInfo::kType], row.m_Text[ListObjectInfo::kModified], " ", ""});
            ++listing.folders;
        } else if (ListPcFile(model, folder, name, st, fd)) {
            ++listing.files;
        }
    }
    return listing;
}

} // namespace browser
