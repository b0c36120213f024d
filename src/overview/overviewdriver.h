#pragma once

// The one entry through which the browser's commands and the automation interface build
// overview workbooks.
//
// @code
//   overview::OverviewDriver driver;                // one per command
//   std::vector<CFunction> functions;
//   std::string results = driver.MakeOverview("/data", selection, functions, true, true);
//   CMultiArray list(results);                      // one result text per builder that ran
// @endcode
//
// MakeOverview reads every selected file for its instrument family, measurement mode and
// functions, asks the family's dialog, and runs the family's builder: the level builders of
// this library, or the result-file builders of the converters below it. Failures are shown
// through ShowMessage; the entries return the empty text when no builder ran. Run answers the
// automation entry's outcome as a value (convert/conversionoutcome.h): the results and every
// message shown meanwhile.

#include "common/fileid.h"
#include "convert/conversionoutcome.h"
#include "platform/measreader/measreader.h"

#include <string>
#include <vector>

namespace overview {

class OverviewDriver {
public:
    OverviewDriver();
    ~OverviewDriver();
    OverviewDriver(const OverviewDriver &) = delete;
    OverviewDriver &operator=(const OverviewDriver &) = delete;

    /// Builds overview workbooks over named files and folders (the automation entry).
    ///
    /// @param folder     where the overview workbook is saved
    /// @param names      list text of paths: files, folders (standing for their .vbf files) and
    ///                   project folders, each in the list text's escaped form (EscapeListText;
    ///                   UnescapeListPath gives the path)
    /// @param functions  list text of function texts; replaced by the files' own functions
    ///                   before any dialog or builder sees them
    /// @param toExcel    .xlsx workbooks, else text sheets
    /// @param showDialog ask the family's overview dialog first
    /// @return as MakeOverview
    std::string Overview(const std::string &folder, const std::string &names, const std::string &functions,
                         bool toExcel, bool showDialog);
    /// As above, with the paths given one by one, as they are.
    std::string Overview(const std::string &folder, const std::vector<std::string> &paths,
                         const std::string &functions, bool toExcel, bool showDialog);
    /// Overview with the paths given one by one, answered as its outcome: the result text of
    /// each builder that ran (saved) and every message shown meanwhile.
    convert::ConversionOutcome Run(const std::string &folder, const std::vector<std::string> &paths,
                                   const std::string &functions, bool toExcel, bool showDialog);

    /// Builds the overview workbook of a selection (the browser's entry).
    ///
    /// Every file is read for its instrument type, measurement mode and functions; the files
    /// must share one family (Vex412; one of Vex415, Vex562, Vex564, Vex575; Vex423 and
    /// projects) and one mode. The family's dialog (when @p showDialog) edits @p functions,
    /// then the family's builder writes one workbook into @p folder.
    ///
    /// @param files      the selection; a folder stands for its .vbf files
    /// @param functions  out: the merged functions of the files, then the dialog's choice
    /// @return list text with one element per builder that ran (its result text); "" when no
    ///         builder ran or it made nothing, and then a message has said why (only a
    ///         cancelled dialog says nothing)
    std::string MakeOverview(const std::string &folder, const FileIdList &files,
                             std::vector<CFunction> &functions, bool toExcel, bool showDialog);

    /// True when the last MakeOverview (or Overview) ended because its dialog was cancelled:
    /// nothing was made, and nothing is to be said of files written.
    bool WasCancelled() const { return m_cancelled; }

private:
    /// MakeOverview, answered with the result text of each builder that ran.
    std::vector<std::string> makeOverview(const std::string &folder, const FileIdList &files,
                                          std::vector<CFunction> &functions, bool toExcel, bool showDialog);

    bool m_cancelled = false;
};

} // namespace overview
