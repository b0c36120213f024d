#pragma once

// Descriptors owned by one object, and paths opened from a folder's descriptor without a
// symbolic link taking them elsewhere. Two walks, for two kinds of caller:
//
// - WalkFolders: every level a real folder, opened with O_NOFOLLOW | O_DIRECTORY from the one
//   before (and made when missing, when asked): a link anywhere on the way fails the walk. Our
//   own folders below a folder we chose (arrival folders, earlier copies, the simulated
//   server's targets, private folders).
// - OpenBeneath: a path below a folder, links inside it followed as long as they stay inside
//   it (openat2 with RESOLVE_BENEATH, or the same rules walked level by level where the kernel
//   has no openat2). The drives a file service serves to other users.
//
// Neither ever checks a name and then uses the name: each step works from the descriptor of the
// level before.
//
// @code
//   pathwalk::Walk walk = pathwalk::WalkFolders(
//       pathwalk::UniqueFd(::open("/data", O_PATH | O_DIRECTORY | O_CLOEXEC)),
//       pathwalk::PathLevels("Site/MEAS"), {O_PATH, 0777});  // made when missing
//   if (!walk)
//       return Problem(walk.parent.get(), walk.failedLevel, walk.error);
//   ::renameat(from, name, walk.folder.get(), name);
//
//   pathwalk::UniqueFd file(pathwalk::OpenBeneath(drive, "MEAS/a.vbf", O_RDONLY));
// @endcode

#include <cstddef>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pathwalk {

/// A descriptor owned by one object: closed when the object goes; moved, never copied.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    /// Gives the descriptor up to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    /// Closes the descriptor held and holds @p fd instead.
    void reset(int fd = -1);
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

/// How each level of a walk is opened.
struct Levels {
    /// Added to O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC. O_PATH: a place to look names up and make
    /// entries in, which needs only search permission on it.
    int flags = O_PATH;
    /// A missing level is made with this mode (less the umask); -1: a missing level fails.
    int makeMode = -1;
};

/// Opens the folder @p name of the folder @p dir as @p how says (making it when missing and
/// asked), never through a link. -1 with errno otherwise; @p making (when given) tells whether
/// it was making the folder that failed.
int OpenLevel(int dir, const std::string &name, const Levels &how, bool *making = nullptr);

/// Where a walk ended.
struct Walk {
    /// The last level, when every level was opened (the base itself for no levels).
    UniqueFd folder;
    // When a level failed: the folder holding it, its index, whether making it failed, errno.
    UniqueFd parent;
    size_t failedLevel = 0;
    bool making = false;
    int error = 0;

    explicit operator bool() const { return static_cast<bool>(folder); }
};

/// Opens @p levels in turn from @p base (taken over; an invalid one fails the walk at once
/// with EBADF and no parent), each with OpenLevel. Each name is used as given: an empty one is
/// not there, and ".." is the folder's own entry (split with PathLevels, and refuse "." and
/// "..", where that matters). On failure errno is the walk's error too.
Walk WalkFolders(UniqueFd base, const std::vector<std::string> &levels, const Levels &how = {});

/// The names of @p path between its slashes, without empty ones ("a//b/" -> a, b).
std::vector<std::string> PathLevels(std::string_view path);

/// Opens @p relative ("a/b", "." or empty for the folder itself) below the folder @p base with
/// @p flags, never leaving that folder on the way: a symbolic link that leads out of it (an
/// absolute one, or one whose ".." climbs above it) or a /proc "magic" link fails the call
/// with EXDEV or ELOOP. Uses openat2 with RESOLVE_BENEATH; where the kernel (or a sandbox)
/// refuses it, walks the levels itself (OpenWalkingBeneath). -1 with errno otherwise.
int OpenBeneath(int base, const std::string &relative, int flags);
/// OpenBeneath without openat2: each level opened with O_NOFOLLOW from the one before, a
/// link read through its own descriptor and resolved by the same walk, ".." taken back to
/// the level before and refused above @p base. Kept apart so that tests can run it where the
/// kernel has openat2.
int OpenWalkingBeneath(int base, const std::string &relative, int flags);

} // namespace pathwalk
