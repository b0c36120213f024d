#pragma once

// What the overview driver hands the builders of the families: the converters that own the
// builders, and the request.

#include "common/fileid.h"
#include "platform/measreader/measreader.h"

#include <string>
#include <vector>

class Vex412ConvertXl;
class Vex421Convert;

/// The converters of a FileConverter whose overview builders the driver calls.
struct OverviewConverters {
    Vex412ConvertXl &vex412;
    Vex421Convert &vex421;
};

/// One overview request as the builders take it.
struct OverviewJob {
    const FileIdList &files;           ///< the files (folders already replaced by their files)
    std::vector<CFunction> &functions; ///< the chosen functions, in column order
    const std::string &folder;         ///< where the workbook is saved
    int kind;                          ///< WorkBookKind
    int type;                          ///< instrument type of the files (3, 7, 10, 11 or 12; 2 for Vex412)
    bool hasCalibration;               ///< a file holds audiometer calibration values
};
