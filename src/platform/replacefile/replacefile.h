#pragma once

// Replacing a file whole: the new content goes to a temporary file in the target's folder,
// which is renamed over the target only when it is complete, so the target is always either
// the old file or the whole new one.
//
// @code
//   replacefile::ReplacingFile file("/data/m.txt");       // ".vexhaul-XXXXXX" in /data
//   file.Write(text.data(), text.size());
//   if (!file.Commit())                                    // the temp file is gone, m.txt as it was
//       report(std::strerror(file.Error()));
//
//   int error = replacefile::WriteReplacing("/data/m.txt", text);   // the same in one call
// @endcode
//
// The new file keeps the permission bits of the regular file it replaces; a new name gets what
// a new file gets (0666 less the umask). A file that is dropped, or whose write, close or
// rename fails, leaves no temporary file behind.
//
// The target's folder is opened once, when the file is made, and every later step (naming,
// the rename, removing the temporary file) works in that folder through its descriptor: a
// folder on the target's path swapped for a link meanwhile never sends the file elsewhere.
// A caller that has opened the folder itself (a server that checked where it leads) passes
// the descriptor and the name:
//
// @code
//   replacefile::ReplacingFile file(folderFd, "m.txt");   // made in that folder; closes folderFd
// @endcode

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace replacefile {

struct Options {
    /// The temporary file's name in the target's folder is prefix + six unique characters +
    /// suffix; it does not grow with the target's name, which may be as long as the file system
    /// allows.
    std::string prefix = ".vexhaul-";
    std::string suffix;
    /// Whether the new file keeps the mode of the regular file it replaces (these bits of it).
    bool keepMode = true;
    mode_t keptBits = 07777;
    /// The mode of a file that replaces nothing (or of every file when keepMode is off); unset:
    /// 0666 less the process's umask.
    std::optional<mode_t> newFileMode;
    /// Flush the content to the disk before the rename, so a crash after it finds the new
    /// content under the name.
    bool sync = false;
    /// Hold an exclusive lock (flock) on the temporary file from before its name appears until
    /// it is renamed or removed, so that another process that removes the temporary files
    /// nobody holds (IsUnheldTempFile) never takes one being written.
    bool locked = false;
    /// The caller found nothing under the target's name. The commit then gives the new file
    /// the mode of a new file without looking at the target, and renames without replacing;
    /// a target that appeared meanwhile is looked at and replaced as it would be otherwise.
    bool expectNew = false;
    /// With locked: the file stays without a name, where the file system can make one so,
    /// until Name() or Commit(). A commit of a file never named, with expectNew, gives it the
    /// target's name at once when that name is still free (no temporary name, no rename);
    /// otherwise it is named (and locked) first and replaces the target as any other. A file
    /// without a name that is dropped, or whose process ends, leaves nothing behind.
    bool nameLater = false;
};

class ReplacingFile {
public:
    /// Creates the temporary file exclusively in the folder of @p target (".": a bare name).
    explicit ReplacingFile(std::string target, Options options = {});
    /// Creates the temporary file exclusively in the folder @p folderFd (any descriptor of a
    /// folder, O_PATH included) for the target @p name of that folder. The file takes the
    /// descriptor over: it closes it when it goes.
    ReplacingFile(int folderFd, std::string name, Options options = {});
    /// Drops the temporary file unless Commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    /// Gives a file made with Options::nameLater its locked temporary name now (a file written
    /// over a while is seen there); nothing for a file named already. False when it failed.
    bool Name();

    /// Whether the temporary file was made and no step has failed yet.
    bool IsOpen() const { return m_fd >= 0 && m_error == 0; }
    /// The errno of the first failed step; 0 while none has failed.
    int Error() const { return m_error; }
    const std::string &Target() const { return m_target; }
    /// The temporary file's path (made in a folder descriptor: its name in that folder); empty
    /// while it has no name (Options::nameLater).
    const std::string &TempPath() const { return m_tempPath; }
    /// The open temporary file, for writers of their own (a copy loop, positioned writes); -1
    /// when none is open. Report their failures with Fail().
    int Descriptor() const { return m_fd; }

    /// Appends @p size bytes; false (and the file failed) when they could not all be written.
    bool Write(const void *data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    /// Marks the file failed with @p error (an errno value): Commit() then drops it.
    void Fail(int error);
    /// Sets the mode, flushes when asked, closes and renames over the target. False when any
    /// step failed (Error() says why): the temporary file is removed, the target untouched.
    bool Commit();
    /// Closes and removes the temporary file; the target stays as it is.
    void Discard();

private:
    /// Makes the temporary file in m_folder.
    void create();
    /// Sets m_tempName and m_tempPath to the temporary name @p name.
    void setTempName(const std::string &name);
    mode_t newFileMode() const;
    mode_t modeForTarget() const;
    /// Renames the closed temporary file over the target; with @p modeOfNewFile (its mode is
    /// that of a new file) without replacing first. False with errno when it failed.
    bool renameOverTarget(bool modeOfNewFile);
    /// Commits a file that has no name yet: linked under the target's name when it is free,
    /// else named and renamed over it. False with errno when it failed.
    bool commitUnnamed();

    std::string m_target;
    Options m_options;
    std::string m_folderPath; ///< the target's folder as a path; empty: made in a descriptor
    std::string m_name;       ///< the target's name in its folder
    int m_folder = -1;        ///< the target's folder, opened when the file was made
    std::string m_tempName;   ///< the temporary file's name in m_folder; empty: none
    std::string m_tempPath;
    int m_fd = -1;
    int m_lockFd = -1; ///< with Options::locked: holds the lock while m_fd is closed for the rename
    int m_error = 0;
    bool m_unnamed = false; ///< Options::nameLater: the open file has no name yet
};

/// Whether the temporary file @p name of the folder @p folderFd, opened as @p fd, is held by no
/// writer that made it with Options::locked: takes the lock on @p fd (kept until @p fd is
/// closed) and checks that the name still leads to that file. Only then may it be removed.
bool IsUnheldTempFile(int folderFd, const char *name, int fd);

/// Replaces @p target by @p bytes through a ReplacingFile; 0, or the errno of the failed step.
int WriteReplacing(const std::string &target, std::string_view bytes, const Options &options = {});

/// The process's file-creation mask, read without changing it (022 when it cannot be read).
mode_t CurrentUmask();

} // namespace replacefile
