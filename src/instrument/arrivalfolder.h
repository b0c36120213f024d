#pragma once

// The folder one "getfile" request writes into: a new private folder of the transfer folder,
// whose content moves into the request's place once the instrument has answered. A request
// given up may still be served later; as it writes only into its own arrival folder, such a
// late answer never replaces what another process downloaded into the place meanwhile, and the
// folder goes when the late answer comes or at exit. The process holds each of its arrival
// folders locked until it removes it, so the arrival folders of a process that was killed are
// told apart and removed by the next clean-up (RemoveEndedArrivalFolders).
//
// @code
//   std::string problem;
//   const std::string arrival = MakeArrivalFolder(transfer, problem);
//   ... "getfile ITEM,<arrival>" answered in time ...
//   problem = SettleArrivals(transfer, arrival, target, overwrite);
//   ... or given up: AbandonArrivalFolder(arrival); the late answer: ArrivalFolderDone(arrival)
// @endcode
//
// User-interface thread only, except ArrivalFolderDone, which the late answer calls from its
// worker.

#include <string>

namespace instrument {

/// Makes a new private arrival folder in @p transfer; empty when that fails (@p problem says
/// why).
std::string MakeArrivalFolder(const std::string &transfer, std::string &problem);

/// Puts the files that stand in @p target (a folder below @p transfer, opened level by level
/// without following a link) into @p arrival as further links to them, so that a request that
/// keeps existing files ("getfile" without "overwrite") finds them there and copies only what
/// is missing. Nothing in @p target changes; what cannot be linked is copied by the request.
void SeedArrivalFolder(const std::string &transfer, const std::string &target, const std::string &arrival);

/// Moves what arrived in @p arrival into @p target, a folder below @p transfer whose levels are
/// opened without following a link (and made when missing): a file replaces the target's one
/// when @p overwrite, else an existing file stays. Then @p arrival is removed.
///
/// @return empty when everything moved; else the first failure, e.g. "Cannot write to PATH: it
///         is a symbolic link" or "Cannot copy to PATH: REASON"
std::string SettleArrivals(const std::string &transfer, const std::string &arrival, const std::string &target,
                           bool overwrite);

/// Removes @p arrival with everything in it, following no link.
void RemoveArrivalFolder(const std::string &arrival);

/// Notes @p arrival as the folder of a request given up: it goes when its late answer comes
/// (ArrivalFolderDone) or at exit (RemoveAbandonedArrivalFolders).
void AbandonArrivalFolder(const std::string &arrival);

/// The late answer of the request that wrote into @p arrival came: the folder goes.
void ArrivalFolderDone(const std::string &arrival);

/// Removes every arrival folder of a request given up whose late answer has not come.
void RemoveAbandonedArrivalFolders();

/// Removes the arrival folders in @p transfer that no running process holds: those of a process
/// that ended without its clean-up (killed, crashed). Every process holds its own arrival folders
/// locked until it removes them (holderlock.h), so this keeps those of every running process,
/// also one in another PID namespace.
void RemoveEndedArrivalFolders(const std::string &transfer);

} // namespace instrument
