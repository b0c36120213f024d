#pragma once

// The process-wide fault plans and command logs of the simulated server, keyed by instrument.

#include <string>

namespace vexsrv {

/// What a call does after the faults had their say.
enum class FaultOutcome {
    Proceed, ///< do the command's work
    Answer,  ///< answer the plan's text instead
    Fail,    ///< the call fails
    Drop,    ///< the call fails and the connection of the server instance is lost
};

/// Logs @p commandLine for instrument @p id, waits when the plan holds or delays it, and says
/// what the call does; @p answer receives the text of FaultOutcome::Answer.
FaultOutcome ApplyFaults(const std::string &id, const std::string &commandLine, const std::string &word,
                         std::string &answer);

/// Logs a call of instrument @p id that fails before the faults are asked (a dropped server).
void LogFailedCall(const std::string &id, const std::string &commandLine);

/// True when listings of @p id carry the hostile names.
bool HostileNamesWanted(const std::string &id);

/// The bytes a "getfile" request of @p id may copy before its copy breaks; -1: no limit.
long long CopyBreakBytes(const std::string &id);
/// True when that break of @p id is a full disk.
bool CopyBreaksAsDiskFull(const std::string &id);

} // namespace vexsrv
