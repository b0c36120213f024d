#pragma once

// The document template: the seven texts that describe browser documents and their files.
//
// @code
//   const app::CDocTemplate t = app::CDocTemplate::FromResource(app::VexRoamDocTemplate());
//   t.filterName;    // "VexHaul Files (*.vxr)"
//   t.windowTitle;   // app::VexRoamTitle(), "VexHaul 1.0.0"
// @endcode

#include <string>

namespace app {

struct CDocTemplate {
    std::string windowTitle;     ///< "VexHaul " + the shown version ("VexHaul 1.0.0")
    std::string docName;         ///< "VexHaul #": base of new documents' names
    std::string fileNewName;     ///< as windowTitle
    std::string filterName;      ///< "VexHaul Files (*.vxr)": file dialogs' filter
    std::string filterExt;       ///< ".vxr"
    std::string regFileTypeId;   ///< "VexRoam.Document"
    std::string regFileTypeName; ///< "VexRoam Document"

    /// The template from its resource text, the seven fields separated by "\n" (missing
    /// fields stay empty).
    static CDocTemplate FromResource(const std::string &text);
};

/// "VexHaul " + the version the program shows (version::kShortText): the main window's title.
std::string VexRoamTitle();

/// Resource text of VexRoam's document template.
std::string VexRoamDocTemplate();

} // namespace app
