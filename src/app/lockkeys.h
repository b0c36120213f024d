#pragma once

// The state of the Caps Lock, Num Lock and Scroll Lock keys for the status bar's CAP, NUM and
// SCRL panes. Read from the X server's keyboard extension where the program runs on X11; other
// platforms (Wayland, offscreen) give no state, and the panes are then hidden rather than shown
// as off.
//
// @code
//   if (std::optional<LockKeyStates> keys = ReadLockKeys())
//       capPane->setText(keys->caps ? "CAP" : "");
// @endcode

#include <functional>
#include <optional>

namespace app {

struct LockKeyStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

/// The lock keys' states now; none where the platform does not tell them.
std::optional<LockKeyStates> ReadLockKeys();

/// Replaces the reader (tests); an empty function restores the platform's.
void SetLockKeyReader(std::function<std::optional<LockKeyStates>()> reader);

} // namespace app
