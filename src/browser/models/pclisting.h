#pragma once

// The PC side of the browser's list: the drives of "My Computer", and the folders and known
// files of one folder, each typed and described. Measurement files are typed through the
// measurement-file reader, raw Vex407/Vex412 files from their own headers, and a project file
// ("VEX-423.VPF", any case) gets one more row per report it holds.
//
// @code
//   CListModel model;
//   PcListing listing = ListPcFolder(model, "/home/u/Measurements");
//   if (!listing.ok) ... listing.error ...
//   model.SortRows(0, true);
// @endcode
//
// Paths are absolute; nothing here changes the process's current folder. No message box is
// shown: a file the reader cannot open is listed as a plain file.

#include "common/pathutil.h"
#include "platform/measreader/projectfile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace browser {

/// True for the classes of the measurement files themselves (vbf, sdf, vpf, vdf).
inline bool IsMeasurementFileClass(FileClass fileClass)
{
    return fileClass == FileClassVbf || fileClass == FileClassVdf || fileClass == FileClassVpf ||
           fileClass == FileClassSdf;
}

class CListModel;

/// The three fields at offset 54 of a measurement file (a text field ends at its first NUL).
struct FileHeaderInfo {
    std::string text14;
    std::string text50;
    int16_t number = 0;
};

/// Reads the header fields from @p file (opened in binary mode): 1 when all 66 bytes were read,
/// else 0.
int ReadFileHeaderInfo(FILE *file, FileHeaderInfo &info);

/// The project file of @p folder (the one rule of platform/measreader/projectfile.h).
using ::FindProjectFile;

/// One place of "My Computer": the root folder, the home folder or a mounted volume.
struct PcDrive {
    std::string label;
    std::string path;
    int image = 3;
};

/// The name a place of "My Computer" shows, as desktop file managers name them: "File System"
/// for the root folder, "Home" for a volume mounted at the home folder @p home, else the
/// volume's label, else the last name of its path.
std::string DriveLabel(const std::string &path, const std::string &volumeLabel, const std::string &home);

/// The root folder, the home folder ($HOME, named "Home", whether it is a mount point or not;
/// left out when it is no folder or the root folder itself), then the other mounted volumes in
/// the order of their paths; position n (from 1) is shown when character n of @p drivemap is
/// "1".
std::vector<PcDrive> PcDrives(const std::string &drivemap);

/// Lists @p drives into @p model as drive rows (flags fileflags::Drive, the path kept as the record's
/// kDrivePath text), unsorted.
void ListPcDrives(CListModel &model, const std::vector<PcDrive> &drives);

struct PcListing {
    /// False when the folder could not be read; the list then stays empty.
    bool ok = false;
    /// Why the folder could not be read.
    std::string error;
    int folders = 0;
    int files = 0;
};

/// Appends the folders and known files of @p folder to @p model (the caller clears it first and
/// sorts afterwards).
PcListing ListPcFolder(CListModel &model, const std::string &folder);

} // namespace browser
