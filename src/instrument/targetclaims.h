#pragma once

// Which instrument place a local folder of the transfer folder stands for. Names the file
// system cannot hold are replaced, so two instrument places ("A:1", "A?1") can come to one local
// name; the later one then gets a numbered name ("A_1_2") and never takes the earlier one's
// files. Each level of a download's target is recorded with its place in the transfer folder
// itself, so the numbering holds across every process that shares the folder, earlier runs
// included: ".vexhaul-places" holds one record per level, a symbolic link whose text is the
// record (made whole in one step, naming nothing, never followed), so the folder holds no file
// besides the downloads. A folder that stands without a record (left by an earlier version, or
// made by hand) is never taken for a place's own: the place gets a numbered name beside it.
//
// Every process that claims a level notes its use of the record beside it ("RECORD@PROCESS",
// also a link naming nothing; PROCESS a random name of the process) and keeps its holder there,
// the folder "@PROCESS", locked for as long as it runs (holderlock.h): a use whose holder can be
// locked, or has gone, was noted by a process that ended. That holds across PID namespaces too,
// where process numbers name other processes. A clean-up keeps what another running process
// uses: its folders are not trashed and its records not released. Uses and holders of processes
// that ended are swept away. Claims and clean-ups of all processes take turns on a lock of the
// record folder.
//
// @code
//   std::string problem;
//   const std::string target = ClaimTarget(transfer, {{"VEX412", "VEX412"},
//                                                     {"Internal", "VEX412\nInternal"}}, problem);
//   if (target.empty()) ... problem ...
//   PlaceRecords records(transfer);          // exit: the clean-up's turn
//   if (!records.UsedElsewhere(path)) ... trash path ...
//   records.ReleaseOwnClaims();
// @endcode
//
// A record folder that is no usable folder is set right when that loses nothing (a link, an
// empty file, a pipe, missing permission bits of the user's own folder); else the message names
// it and says what to do. The transfer folder must be private (privatefolder.h); the records are
// made and read without following a symbolic link. User-interface thread only.

#include <functional>
#include <string>
#include <vector>

namespace instrument {

/// One level of a download's target: its plain local name and the instrument place it holds.
struct TargetLevel {
    std::string name;
    std::string place;
};

/// How a claim waits for its turn at the records while another process has it: @p tryTurn
/// answers true once the turn is had; the wait answers true with the turn and false without it
/// (its bound passed, or the user stopped it).
using TurnWait = std::function<bool(const std::function<bool()> &tryTurn)>;

/// The local folder below @p folder for @p levels, outermost first: each level takes its plain
/// name when that is free or already stands for its place, else the first free numbered name.
/// This process's use of each level is noted.
///
/// @param wait how to wait for the turn; none: up to ten seconds on this thread
/// @return the target's absolute path; empty when no name could be recorded (@p problem says why)
std::string ClaimTarget(const std::string &folder, const std::vector<TargetLevel> &levels,
                        std::string &problem, const TurnWait &wait = {});

/// The place records of a transfer folder held for a clean-up: while this object lives no other
/// process claims or releases a place there (the wait for the turn is bounded; when it is not
/// had, every place counts as used elsewhere).
class PlaceRecords {
public:
    explicit PlaceRecords(const std::string &folder);
    ~PlaceRecords();
    PlaceRecords(const PlaceRecords &) = delete;
    PlaceRecords &operator=(const PlaceRecords &) = delete;

    /// Whether another running process uses the place at @p path (below the folder), one below
    /// it, or the place that holds @p path when it is a file of a place.
    bool UsedElsewhere(const std::string &path) const;

    /// Ends this process's uses of the folder's places; removes the records that no running
    /// process uses and whose folders are gone, the uses of processes that ended, and the record
    /// folder when that leaves it empty.
    void ReleaseOwnClaims();

private:
    std::string m_folder;
    int m_records = -1;
    bool m_held = false;
    /// The local folders (relative) whose places other running processes use.
    std::vector<std::string> m_usedElsewhere;
};

} // namespace instrument
