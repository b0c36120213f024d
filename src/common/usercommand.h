#pragma once

// Whether a command of the user is under way: one count for the whole program, held by every
// wait that serves events while the user's command runs (its progress window, an instrument
// wait, a file copy, the dialogs and boxes of a menu command) and asked by the bus calls'
// turns. A client's call that arrives meanwhile waits until the count is back at nought and
// only then starts its work: its work never runs inside the user's command.
//
// @code
//   {
//       const common::UserCommandUnderWay underWay;   // held for the whole wait
//       while (!ready())
//           QCoreApplication::processEvents();        // a client's call is only queued here
//   }
//   if (!common::UserCommandUnderWay::Any()) ...      // the turns: the queued call may run
// @endcode
//
// Holders nest; the count is asked on the user-interface thread, and may be held from any.

namespace common {

class UserCommandUnderWay {
public:
    UserCommandUnderWay();
    ~UserCommandUnderWay();
    UserCommandUnderWay(const UserCommandUnderWay &) = delete;
    UserCommandUnderWay &operator=(const UserCommandUnderWay &) = delete;

    /// Whether one is held now.
    static bool Any();
};

} // namespace common
