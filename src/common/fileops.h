#pragma once

// File-system operations the browser and the converters share: delete to the trash, copy with
// overwrite questions, rename with questions, the program-wide copy list, folder creation,
// the temporary folder and exclusive temp files, and the recursive search for files of one
// extension.
//
// @code
//   if (DeletePath("/home/u/old.vbf", false) != 0) ...        // to the trash
//   CMultiArray found = FindFilesByExtension("/data", "vbf");  // escaped full paths
//   std::string tmp = CreateTempFile("/data", ".book");        // exclusive, empty
// @endcode
//
// Results of the shell-like operations are 0 for success and an errno value otherwise.
// Paths are used exactly as given: no wildcard expansion, no fixed-size buffers; a path longer
// than the system allows is refused (ENAMETOOLONG), never cut. Recursive walks never follow a
// symbolic link to a folder.

#include "common/listtext.h"

#include <list>
#include <string>
#include <sys/types.h>
#include <vector>

/// Moves @p path (a file, or a folder with its content) to the trash.
///
/// @param silent  false: a failure is reported in a box titled "Deleting files"
/// @return 0, or an errno value
int DeletePath(const std::string &path, bool silent);

/// Renames @p oldPath to @p newPath, asking before an extension change and before replacing.
///
/// @return 0 on success (also when both name the same item); 1 for a missing path or a refused
///         extension change; 1 for a refused replacement; an errno value when the rename fails
/// @note An existing @p newPath goes to the trash only after the rename has succeeded; when
///       the rename fails it is left as it was.
int RenameWithPrompt(const std::string &oldPath, const std::string &newPath, bool silent);

/// Appends @p path to @p copyList (paths collected for a later PasteCopyList or PasteMoveList),
/// emptying the list first when *@p newList is set; then clears *@p newList.
void AddToCopyList(std::list<std::string> &copyList, const std::string &path, bool *newList);

/// Copies every path of @p copyList, in order, into the folder @p target.
int PasteCopyList(const std::list<std::string> &copyList, const std::string &target, bool silent);

/// Copies one file or folder: into @p target when that is a folder, else to the name @p target.
int CopyPath(const std::string &source, const std::string &target, bool silent);

/// Copies files and folders (folders with their content) into @p target.
///
/// With one source, @p target is the copy's name unless it is an existing folder; with several
/// it is a folder, created when missing. Missing parent folders are created without asking.
///
/// @param silent  true: existing files are replaced without a question and failures are not
///                shown; false: each existing file is replaced only after a Yes, failures are
///                shown in a box titled "Copying files"
/// @note A file is replaced by writing a temp file beside it and renaming it over, so a failed
///       copy never leaves half a file. A folder is never copied into itself.
int ShellCopy(const std::vector<std::string> &sources, const std::string &target, bool silent);

/// True when @p path exists and is a folder.
bool IsDirectory(const std::string &path);
/// True when @p path is a file that can be opened for reading.
bool FileExists(const std::string &path);
/// Creates the folder @p path and its missing parents; true when it exists afterwards.
bool CreateDirectoryPath(const std::string &path);

/// The temporary folder: $TMP, else $TEMP, else $TMPDIR, else "/tmp". Creates nothing.
std::string GetTempFolder();

/// Full paths of the files below @p folder whose extension equals @p ext (case-insensitive).
///
/// Hidden entries (names beginning with '.') are skipped and not searched; symbolic links to
/// folders are not followed. Each path is stored through EscapeListText, so apply
/// UnescapeListText to an element's value. Entries of a folder are visited in name order; a
/// sub-folder's files stand where the sub-folder was met.
CMultiArray FindFilesByExtension(const std::string &folder, const std::string &ext);

/// FindFilesByExtension for each extension of @p exts in turn (each element's value, unescaped),
/// the results appended in that order.
CMultiArray FindFilesByExtensions(const std::string &folder, const CMultiArray &exts);

// Our own helpers beside the system's names above.
namespace common {

/// Moves every path of @p copyList into the folder @p target: the list is copied as
/// PasteCopyList does, then each source goes to the trash only when its copy stands complete
/// (IsCompleteCopy). A source whose copy failed, was declined or was cancelled stays.
///
/// @return 0 when every source was moved; else the copy's errno value, or EIO when a source
///         stayed for another reason
int PasteMoveList(const std::list<std::string> &copyList, const std::string &target, bool silent);

/// True when @p copy is a complete copy of @p source and another item than it: a file of the
/// same bytes, a link with the same target, or a folder (not inside @p source) that holds a
/// complete copy of each of its entries.
bool IsCompleteCopy(const std::string &source, const std::string &copy);

/// Creates a new empty file named @p prefix + a unique part + @p suffix in @p folder,
/// exclusively (no existing file is ever opened).
///
/// @return its path, or the empty text when it could not be created
std::string CreateTempFile(const std::string &folder, const std::string &prefix,
                           const std::string &suffix = std::string());
/// Deletes a temp file this program created (outright, not to the trash); false on failure.
bool RemoveTempFile(const std::string &path);

} // namespace common
