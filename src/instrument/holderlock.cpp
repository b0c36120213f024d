/*
 * Both functions try the lock without waiting and retry only when a signal interrupts the call, so
 * neither blocks while another process holds the entry.
 */
#include "instrument/holderlock.h"

#include <cerrno>
#include <sys/file.h>

namespace instrument {

bool HoldEntry(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return errno != EWOULDBLOCK;
    }
}

Holder EntryHolder(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Holder::Ended;
        if (errno != EINTR)
            return errno == EWOULDBLOCK ? Holder::Running : Holder::Unknown;
    }
}

} // namespace instrument
