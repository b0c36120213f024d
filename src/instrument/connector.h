#pragma once

// One connection attempt of a browser window: the connection chooser of the instrument server's
// user-interface component, the "setconnection" request to a fresh instrument, and the wait for
// the server's answer, which the browser polls on its 500 ms connect timer so the window never
// blocks.
//
// @code
//   InstrumentConnector connector(document.m_Connecting);
//   if (connector.Begin(request) == InstrumentConnector::Started::Posted)
//       timer.start(500);
//   ...                                          // on each tick:
//   switch (connector.OnTick()) {
//   case InstrumentConnector::Tick::Waiting: timer.start(500); break;
//   case InstrumentConnector::Tick::Connected: {
//       std::string connection;
//       auto instrument = connector.TakeConnected(connection);   // polling on, connection kept
//       AddNode(NodeTextOf(connection), instrument);
//       break;
//   }
//   default: break;                                // failed ("Connection not established") or idle
//   }
// @endcode
//
// The pending instrument is not in the tree, so nothing else sends to it while the request is
// posted and collected without the callers' lock.

#include <chrono>
#include <memory>
#include <string>

namespace instrument {

class CVexInstrument;

/// The models the connection chooser offers.
extern const char *const kConnectModels;

/// The client descriptor "client={NAME,A,B},interactive,modem,service" of @p clientName.
std::string ClientDescriptor(const std::string &clientName);
/// @p connection read as list text with @p descriptor added to its element 1 (a single value
/// becomes element 0 of a two-element list).
std::string WithClientDescriptor(const std::string &connection, const std::string &descriptor);
/// The node text of a connection: element 0 of its first 512 characters read as list text.
std::string NodeTextOf(const std::string &connection);

class InstrumentConnector {
public:
    enum class Started { Busy, Cancelled, Posted };
    enum class Tick { Idle, Waiting, Connected, Failed };

    /// @param connecting the document's "a connection is pending" flag, kept by this attempt
    explicit InstrumentConnector(bool &connecting);
    ~InstrumentConnector();
    InstrumentConnector(const InstrumentConnector &) = delete;
    InstrumentConnector &operator=(const InstrumentConnector &) = delete;

    /// Offers @p request (empty for a new instrument) to the chooser and posts the chosen
    /// connection. Busy (nothing done) while another attempt is pending; Cancelled when the
    /// chooser was cancelled, failed or there is none. With @p tellFailure false a failed
    /// attempt shows no "Connection not established" (its caller reports it).
    Started Begin(const std::string &request, bool tellFailure = true);
    /// Takes the server's answer if it has come: Connected on "OK"; Failed (after "Connection
    /// not established") on any other answer, and when none has come within the instruments'
    /// command bound (CVexCOM::CommandTimeout); Waiting while none has come.
    Tick OnTick();
    /// After Connected: the instrument, with its "getconnection" reply as its connection and
    /// polling on; @p connection receives that reply (the chosen connection when the instrument
    /// did not answer it).
    std::shared_ptr<CVexInstrument> TakeConnected(std::string &connection);

    bool HasPending() const { return m_pending != nullptr; }

private:
    void EndProgress();

    bool &m_connecting;
    std::unique_ptr<CVexInstrument> m_pending;
    bool m_connected = false;
    bool m_tellFailure = true;
    /// The connection chosen for this attempt, without the client descriptor.
    std::string m_chosen;
    std::chrono::steady_clock::time_point m_posted;
};

} // namespace instrument
