#pragma once

// The description of one saved workbook, as list text:
//   <stem>,<folder>,<base name>,<last name part>,<extension>,{<sheet file>,...}
// where stem is the saved path without its extension, folder the part of stem before its last
// '/', base name and last name part the parts of stem's file name before and after its last '_'
// (each the whole name when it has none). Texts are list-text escaped; no sheets give an empty
// last element.
//
// @code
//   ConversionResult r = ConversionResult::FromSavePath("/out/rec_Ch1.txt", "txt",
//                                                       {"/out/rec_Setup.txt"});
//   r.ToString();   // "/out/rec_Ch1,/out,rec,Ch1,txt,{/out/rec_Setup.txt}"
// @endcode

#include <string>
#include <vector>

namespace convert {

struct ConversionResult {
    std::string m_Stem;
    std::string m_Folder;
    std::string m_BaseName;
    std::string m_LastName;
    std::string m_Extension;
    std::vector<std::string> m_SheetFiles;

    /// Describes a workbook saved at @p path whose extension is @p extension.
    static ConversionResult FromSavePath(const std::string &path, const std::string &extension,
                                         std::vector<std::string> sheetFiles);
    /// The list text.
    std::string ToString() const;

    /// The files that a list of ConversionResult texts (a conversion's answer) names and that
    /// exist: each result's workbook (<stem>.<extension>, Excel output) and its sheet files, in
    /// order.
    static std::vector<std::string> ExistingFiles(const std::string &results);
    /// The same for the ConversionResult texts @p results, one per workbook
    /// (FileConverter::Convert's answer).
    static std::vector<std::string> ExistingFiles(const std::vector<std::string> &results);
};

} // namespace convert
