#pragma once

// The document template: the seven texts that describe browser documents and their files.

#include <string>

struct CDocTemplate {
    std::string windowTitle;     ///< "VexHaul 5.0.0"
    std::string docName;         ///< "VexHaul #": base of new documents' names
    std::string fileNewName;     ///< "VexHaul 5.0.0"
    std::string filterName;      ///< "VexHaul Files (*.vxr)": file dialogs' filter
    std::string filterExt;       ///< ".vxr"
    std::string regFileTypeId;   ///< "VexRoam.Document"
    std::string regFileTypeName; ///< "VexRoam Document"

    /// The template from its resource text, the seven fields separated by "\n" (missing
    /// fields stay empty).
    static CDocTemplate FromResource(const std::string &text);
};

/// Resource text of VexRoam's document template.
constexpr const char *kVexRoamDocTemplate = "VexHaul 5.0.0\nVexHaul #\nVexHaul 5.0.0\nVexHaul Files (*.vxr)\n"
                                            ".vxr\nVexRoam.Document\nVexRoam Document";
