#pragma once

// Message boxes while a bus client waits for its answer.
//
// @code
//   QString CAppServer::ConverFile(...)
//   {
//       const BusCallMessages messages(calledFromDBus());
//       ...                                   // a failing conversion shows its message
//       return result;                        // answered at once; the box follows
//   }
// @endcode
//
// A call from the bus must never wait on a person: a box that waits for its OK would hold the
// reply until someone pressed it, and the client's own time-out would fire first. While a
// BusCallMessages lives, a box asks nobody: its text still becomes the last result text (the
// client reads it with LastResult), an OK box is kept and shown once the call has been
// answered, and a question gets its safe (negative) answer at once. A box of a script's call
// made while nobody sees the program is answered the unseen way there and then (the text to
// stderr and the log): a window shown before the call ends does not bring it up.
//
// The hand-over of a template by a second start is the user's own action, also when it comes
// while a script's call waits (for its dialog, or for an instrument): its messages are the
// user's. They are kept apart from the script's (never in its last result text, never among its
// held boxes) and shown to the user once the hand-over has been answered, also while the
// script's call still runs.

#include "common/separatemessages.h"
#include "platform/ui/ui.h"

#include <memory>
#include <optional>

namespace app {

class BusCallMessages {
public:
    /// Whose action the call is.
    enum class Whose {
        Script, ///< a client's call to the program
        User    ///< the user's hand-over of a template through a second start
    };

    /// Holds the boxes back when @p fromBus. For a script's call it does nothing otherwise, and
    /// nothing for a call made while another one's boxes are held back already; the user's
    /// boxes are always held apart.
    explicit BusCallMessages(bool fromBus, Whose whose = Whose::Script);
    /// Puts the prompter back and shows the boxes held back, after the reply has gone.
    ~BusCallMessages();
    BusCallMessages(const BusCallMessages &) = delete;
    BusCallMessages &operator=(const BusCallMessages &) = delete;

private:
    std::unique_ptr<ui::Prompter> m_previous;
    bool m_user = false;
    /// The user's messages: kept out of the last result text (and, held back by this call's
    /// prompter, out of the message records of the script's work).
    std::optional<common::SeparateMessages> m_apart;
};

} // namespace app
