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
// answered, and a question gets its safe (negative) answer at once.

#include "platform/ui/ui.h"

#include <memory>

namespace app {

class BusCallMessages {
public:
    /// Holds the boxes back when @p fromBus; does nothing otherwise, and nothing for a call
    /// made while another one's boxes are held back already.
    explicit BusCallMessages(bool fromBus);
    /// Puts the prompter back and shows the boxes held back, after the reply has gone.
    ~BusCallMessages();
    BusCallMessages(const BusCallMessages &) = delete;
    BusCallMessages &operator=(const BusCallMessages &) = delete;

private:
    std::unique_ptr<ui::Prompter> m_previous;
};

} // namespace app
