#pragma once

// One connected instrument: its instrument-server client and its named tags. The only tag the
// browser sets is "survey" (polling on), with no value object.
//
// @code
//   instrument::CVexInstrument instrument(connection);   // "SetConnection " + connection
//   const std::string identity = instrument.Command("getid");
//   instrument.SetTag("survey");                          // polling on
//   if (instrument.HasTag("survey"))
//       instrument.RemoveTag("survey");                   // and off again
// @endcode

#include "instrument/vexcom.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace instrument {

/// A value object a tag may carry; owned by the instrument.
class CTagObject {
public:
    virtual ~CTagObject() = default;
};

class CVexInstrument : public CVexCOM {
public:
    /// Starts the client; a non-empty @p connection is sent as "SetConnection " + connection
    /// and stored when the server answers "ok" (any case).
    explicit CVexInstrument(const std::string &connection = {}, std::uintptr_t owner = 0);
    ~CVexInstrument() override;

    /// Sends @p command and returns its reply (SendCommand).
    std::string Command(const std::string &command) { return SendCommand(command); }

    /// Sets tag @p name with @p value (may be null), deleting a value it replaces.
    void SetTag(const std::string &name, std::unique_ptr<CTagObject> value = nullptr);
    /// Removes tag @p name and deletes its value; nothing when there is no such tag.
    void RemoveTag(const std::string &name);
    bool HasTag(const std::string &name) const;

private:
    mutable std::mutex m_TagLock; ///< leaf lock: the polling thread and the UI thread both use tags
    std::map<std::string, std::unique_ptr<CTagObject>> m_Tags;
};

} // namespace instrument
