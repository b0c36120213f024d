#pragma once

// The one entry through which the browser's commands and the automation interface convert
// measurement files and join them (overviews: overview/overviewdriver.h).
//
// @code
//   FileConverter converter;                       // one per command
//   ConversionOutcome outcome = converter.Run("/data/m.vbf", true);            // files and messages
//   std::vector<std::string> saved = converter.Convert("/data/m.vbf", true);   // one per workbook
//   std::string results = converter.ConvertFile("/data/m.vbf", true);         // the same as list text
//   std::string joined = converter.Concatenate("/data", selection, false);
// @endcode
//
// ConvertFile classes the file by its extension, opens it once into a ConversionRequest
// (conversionrequest.h) and picks the converter family by instrument type and measurement mode
// (the dispatch table in fileconverter.cpp is the only place that picks one); it makes the
// family's run (ConverterRun) for that request alone, which reads the file through the request.
// The run answers what it saved as a value, which Run passes on with the messages shown while
// it ran (its ConversionOutcome, conversionoutcome.h): the caller decides what they make of it
// (a bus client's last result text, a command's count of files written). Convert answers the
// files only; ConvertFile writes them as list text once, for the callers that hand the text on.
// Failures are shown through ShowMessage (so they become the last result text); the entries
// return nothing when nothing was written.

#include "common/fileid.h"
#include "convert/conversionoutcome.h"
#include "convert/workbook/outputnames.h"
#include "platform/measreader/measreader.h"

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace convert {

class FileConverter {
public:
    FileConverter();
    virtual ~FileConverter();
    FileConverter(const FileConverter &) = delete;
    FileConverter &operator=(const FileConverter &) = delete;

    /// Converts one file into workbooks in its own folder. A workbook that cannot be made or
    /// written ends the file's conversion ("File save error"); the conversion is logged.
    ///
    /// @param path     full path of a measurement file, or of an item of the project file of
    ///                 its folder ("/data/project/EVENT 2")
    /// @param toExcel  true: .xlsx workbooks; false: text sheets
    /// @return the ConversionResult text of every saved workbook, in order (none when nothing
    ///         was converted), and every message shown meanwhile
    ConversionOutcome Run(const std::string &path, bool toExcel);
    /// Run, answered with the saved workbooks' ConversionResult texts only.
    std::vector<std::string> Convert(const std::string &path, bool toExcel);
    /// Convert, answered as list text (ResultListText).
    ///
    /// @param flags    not used
    /// @return list text of the ConversionResult of every saved workbook; empty when nothing was
    ///         converted
    std::string ConvertFile(const std::string &path, bool toExcel, int flags = 0);

    /// Joins the selected measurement files into one new .vbf file in @p folder.
    ///
    /// A selected folder (not a project folder) stands for its .vbf files. All files must be of
    /// one instrument type among Vex415, Vex562, Vex564 and Vex575. The new file is named
    /// "cn" + six characters + ".vbf" and created exclusively in @p folder; with @p askName the
    /// user may choose another name in a save dialog (Cancel keeps the generated name).
    ///
    /// @param folder   target folder
    /// @param items    the selection (paths list-text escaped, as FILE_ID carries them)
    /// @param askName  show the save dialog
    /// @return the path of the joined file; empty when nothing was joined
    std::string Concatenate(const std::string &folder, const FileIdList &items, bool askName);

    /// Empties @p functions and adds every function of the reader's selected report object in
    /// the reader's order, except overload functions (code 8).
    static void CollectFunctions(FileInterface_T &reader, std::vector<CFunction> &functions);
    /// Adds each function of @p functions that @p merge does not hold yet, in front of those
    /// added before (so the merge holds them in the reverse order of first appearance).
    static void MergeFunctions(std::list<CFunction> &merge, const std::vector<CFunction> &functions);
    /// Empties @p functions and fills it with the merged functions in the merge's order.
    static void FunctionsToArray(const std::list<CFunction> &merge, std::vector<CFunction> &functions);

    /// The selection with every folder (not a project folder) replaced by its .vbf files, in
    /// name order, as file entries (flags fileflags::PcItem | fileflags::File, escaped path).
    ///
    /// @param unlisted  when given, receives each folder that could not be listed, with the
    ///                  reason ({"/data/shut", "Permission denied"}); such a folder adds the
    ///                  files listed before the failure, if any
    static FileIdList ExpandFolders(const FileIdList &items,
                                    std::vector<std::pair<std::string, std::string>> *unlisted = nullptr);

    /// The text before the last '/', or the whole path when there is none.
    static std::string GetDirectory(const std::string &path);
    /// The text after the last '/', or the whole path when there is none.
    static std::string GetFileName(const std::string &path);
    /// The extension of the path's file name (the text after its last '.'); empty when it has
    /// none. A dot in a folder above does not count.
    static std::string GetExtension(const std::string &path);

private:
    /// The converter serves one command: no two of its outputs share a name (unless the
    /// command around it already keeps them apart).
    OutputNameScope m_OutputNames;
};

} // namespace convert
