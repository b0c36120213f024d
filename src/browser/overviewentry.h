#pragma once

// The one door through which the browser's overview commands and the automation interface
// reach the overview driver, so both give the same answer while this build has none.
//
// @code
//   std::string result = RunOverview(folder, names, functions, true, false);
// @endcode

#include "common/fileid.h"
#include "platform/measreader/measreader.h"

#include <string>
#include <vector>

/// True when this build can make overview workbooks.
bool OverviewAvailable();

/// The overview over the names of a list text (FileConverter::Overview).
///
/// @return the saved overviews' list text; empty (after a message) without an overview driver
std::string RunOverview(const std::string &folder, const std::string &names, const std::string &functions,
                        bool toExcel, bool showDialog);

/// The overview over a browser selection (FileConverter::MakeOverview).
///
/// @param functions  the document's overview functions: the driver fills them from the files
///                   and hands them to the overview dialog
std::string RunMakeOverview(const std::string &folder, const FileIdList &files, std::vector<CFunction> &functions,
                            bool toExcel, bool showDialog);

/// Shown when an overview is asked for and this build has no overview driver.
constexpr const char *kOverviewNotAvailable = "Overviews are not available in this version.";
