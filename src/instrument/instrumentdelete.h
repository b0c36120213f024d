#pragma once

// Deleting items on an instrument ("deletefile"), with the instrument's own word on each item it
// refused.
//
// @code
//   const std::string refused = DeleteInstrumentItems(*instrument, {"{Internal,MEAS01}"});
//   if (!refused.empty())
//       ShowMessage(refused, MB_OK | MB_ICONEXCLAMATION);
// @endcode

#include <string>
#include <vector>

namespace instrument {

class CVexInstrument;

/// Sends "deletefile " + each path of @p paths (InstrumentFileId list text) in order.
///
/// @return empty when every delete was done; otherwise a message naming each item that was
///         refused, whose every attempt failed or that got an empty reply, with the instrument's
///         error text
std::string DeleteInstrumentItems(CVexInstrument &instrument, const std::vector<std::string> &paths);

} // namespace instrument
