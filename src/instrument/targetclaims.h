#pragma once

// Which instrument place a local folder of the transfer folder stands for. Names the file
// system cannot hold are replaced, so two instrument places ("A:1", "A?1") can come to one local
// name; the later one then gets a numbered name ("A_1_2") and never takes the earlier one's
// files. Each level of a download's target is recorded with its place in the transfer folder
// itself, so the numbering holds across every process that shares the folder, earlier runs
// included: ".vexhaul-places" holds one record per level, a symbolic link whose text is the
// record (made whole in one step, naming nothing, never followed), so the folder holds no file
// besides the downloads.
//
// @code
//   std::string problem;
//   const std::string target = ClaimTarget(transfer, {{"VEX412", "VEX412"},
//                                                     {"Internal", "VEX412\nInternal"}}, problem);
//   if (target.empty()) ... problem ...
//   ReleaseVanishedClaims(transfer);   // exit: this process's records of folders that are gone
// @endcode
//
// The transfer folder must be private (privatefolder.h); the records are made and read without
// following a symbolic link. User-interface thread only.

#include <string>
#include <vector>

namespace instrument {

/// One level of a download's target: its plain local name and the instrument place it holds.
struct TargetLevel {
    std::string name;
    std::string place;
};

/// The local folder below @p folder for @p levels, outermost first: each level takes its plain
/// name when that is free or already stands for its place, else the first free numbered name.
///
/// @return the target's absolute path; empty when no name could be recorded (@p problem says why)
std::string ClaimTarget(const std::string &folder, const std::vector<TargetLevel> &levels,
                        std::string &problem);

/// Removes the records this process made in @p folder whose local folders are gone, and the
/// record folder when that leaves it empty.
void ReleaseVanishedClaims(const std::string &folder);

} // namespace instrument
