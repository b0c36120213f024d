#pragma once

// Messages of an action apart from the work around it.
//
// @code
//   {
//       const common::SeparateMessages apart;
//       OpenTemplate(path);                  // its message is the user's, not the call's
//   }
// @endcode
//
// While a SeparateMessages lives, the messages ShowMessage shows belong to an action apart from
// the work around it (the user's hand-over of a template that comes while a client's call waits
// for its dialog): the last result text is put back as it was when it ends. The boxes themselves
// are kept from the work's MessageRecord (messagerecord.h) by the prompter of the action, which
// holds them (app/buscallmessages.h).

#include "common/messages.h"

#include <string>

namespace common {

class SeparateMessages {
public:
    SeparateMessages();
    ~SeparateMessages();
    SeparateMessages(const SeparateMessages &) = delete;
    SeparateMessages &operator=(const SeparateMessages &) = delete;

private:
    std::string m_lastResult;
};

} // namespace common
