#pragma once

// What the overview driver hands the builders of the families: the request, and the level
// builders of this library (the result-file builders live with their families in convert/).

#include "common/fileid.h"
#include "platform/measreader/measreader.h"

#include <string>
#include <vector>

namespace overview {

/// One overview request as the builders take it.
struct OverviewJob {
    const FileIdList &files;           ///< the files (folders already replaced by their files)
    std::vector<CFunction> &functions; ///< the chosen functions, in column order
    const std::string &folder;         ///< where the workbook is saved
    int kind;                          ///< WorkBookKind
    int type;                          ///< instrument type of the files (3, 7, 10, 11 or 12; 2 for Vex412)
    bool hasCalibration;               ///< a file holds audiometer calibration values
};

/// Writes the level overview workbook of files of instrument type @p type (3, 7, 10, 11,
/// 12) into @p folder: for Vex575 files with calibration values an "Audiometer" sheet, then
/// "Global" with one row per file and channel, sorted by date.
///
/// @param hasCalibration whether a file has calibration values (read by the caller; used
///                       for Vex575 files only)
/// @return the ConversionResult text; "" when too many columns stop it or saving fails
std::string MakeLevelOverview(const FileIdList &files, const std::vector<CFunction> &functions,
                              const std::string &folder, int kind, int type, bool hasCalibration);

/// Writes the overview workbook "Overview412" of Vex412 level files into @p folder: sheet
/// "Global", one row per file with its GLOBAL values of @p functions, sorted by date.
///
/// @param files     the files (only their paths are read)
/// @param kind      WorkBookKind
/// @return the ConversionResult text; "" when saving failed
std::string MakeVex412Overview(const FileIdList &files, const std::vector<CFunction> &functions,
                               const std::string &folder, int kind);

} // namespace overview
