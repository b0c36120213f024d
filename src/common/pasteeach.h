#pragma once

// A paste that goes on past the entries it cannot bring: copies and moves of a copy list
// (AddToCopyList, fileops.h) that note each failing entry instead of stopping at it.
//
// @code
//   std::vector<PasteFailure> failures;
//   common::PasteMoveListEach(copyList, "/home/u/Measurements", failures);
//   for (const common::PasteFailure &f : failures) ... f.source, std::strerror(f.error), f.copied ...
// @endcode

#include <list>
#include <string>
#include <vector>

namespace common {

/// One entry of a paste that did not go as asked.
struct PasteFailure {
    /// The entry as listed.
    std::string source;
    /// Why: an errno value (EINVAL for an item pasted onto itself or a folder into itself).
    int error = 0;
    /// A move whose copy stands complete but whose source could not be removed.
    bool copied = false;
};

/// PasteCopyList that asks its questions and shows its progress but goes on past an entry that
/// fails and shows no box: each failing entry is noted in @p failures (a Cancel ends the copy).
///
/// @return 0, or the first failure's errno value (ECANCELED after a Cancel)
int PasteCopyListEach(const std::list<std::string> &copyList, const std::string &target,
                      std::vector<PasteFailure> &failures);

/// PasteMoveList on the same terms: each entry that failed to copy, or whose source stayed
/// although its copy is complete, is noted in @p failures.
int PasteMoveListEach(const std::list<std::string> &copyList, const std::string &target,
                      std::vector<PasteFailure> &failures);

} // namespace common
