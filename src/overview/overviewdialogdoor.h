#pragma once

// The one door through which the overview driver asks an overview dialog: the Qt dialog when a
// QApplication runs, Cancel without one (a headless run never blocks), scripted answers in tests.
//
// @code
//   std::vector<CFunction> functions = merged;
//   if (overview::RunOverviewDialog(overview::OverviewDialogKind::Dialog412, functions, 2) == IDOK)
//       build the overview with functions;
//   // tests:
//   overview::SetOverviewDialogRunner([](overview::OverviewDialogKind, std::vector<CFunction> &f, int) {
//       f = {CFunction(5, 0, 2)};
//       return IDOK;
//   });
// @endcode

#include "platform/measreader/measreader.h"

#include <functional>
#include <vector>

namespace overview {

/// The overview dialogs of the instrument families.
enum class OverviewDialogKind {
    Dialog412, ///< Vex412 files
    Dialog415, ///< Vex415, Vex562, Vex564 and Vex575 files
    Dialog423, ///< Vex423 files and projects
};

/// Shows dialog @p kind modally over @p functions (rewritten on OK) for files of instrument
/// type @p instrumentType; returns IDOK or IDCANCEL.
using OverviewDialogRunner =
    std::function<int(OverviewDialogKind kind, std::vector<CFunction> &functions, int instrumentType)>;

/// Installs @p runner (an empty one restores the default); returns the one it replaces.
OverviewDialogRunner SetOverviewDialogRunner(OverviewDialogRunner runner);

/// Asks the installed runner, or the default: the Qt dialog with a QApplication, IDCANCEL
/// without one.
int RunOverviewDialog(OverviewDialogKind kind, std::vector<CFunction> &functions, int instrumentType);

} // namespace overview
