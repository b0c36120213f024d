#pragma once

// Which process still uses an entry of the transfer folder, told by a lock rather than by a
// process number: a process holds a lock on the entry (a place record's holder, an arrival
// folder) for as long as it may use it, and the kernel drops the lock when the process ends, how
// ever it ends. Every process that sees the file system sees the lock, also one in another PID
// namespace (a sandbox, a container), where process numbers name other processes or none.
//
// @code
//   pathwalk::UniqueFd folder(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
//   HoldEntry(folder.get());                  // the maker, for as long as it keeps the descriptor
//   ...
//   pathwalk::UniqueFd seen(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
//   if (EntryHolder(seen.get()) == Holder::Ended)
//       ... remove it while `seen` is open: nobody takes it up meanwhile ...
// @endcode

namespace instrument {

/// Holds the entry open as @p fd for this process (a shared lock on it). False when another
/// process is taking it away (it found the entry ended); true also where the file system keeps
/// no locks (then nobody can tell it ended, and it counts as used).
bool HoldEntry(int fd);

enum class Holder {
    Ended,   ///< nobody holds it; the lock is now the caller's until @p fd is closed
    Running, ///< a running process holds it
    Unknown, ///< the file system cannot tell (no locks): it counts as used
};

/// Who holds the entry open as @p fd (opened anew by the caller, not a holder's own descriptor).
Holder EntryHolder(int fd);

} // namespace instrument
