#pragma once

// The program's manual, "manual.pdf" in the program's folder or, installed, in the
// documentation folder, opened with the desktop's viewer. The path never depends on the current
// folder.
//
// @code
//   Commands().On(ID_HELP, [] { browser::OpenManual(); });
//   browser::SetManualOpener([&](const std::string &path) { opened.push_back(path); });  // tests
// @endcode

#include <functional>
#include <string>

namespace browser {

/// The manual of a program in @p programFolder: "manual.pdf" there, or, for an installed
/// program without one there, the one in its documentation folder
/// (<prefix>/share/doc/VexHaul/manual.pdf beside <prefix>/bin); the first when neither exists.
std::string ManualPathIn(const std::string &programFolder);

/// The manual's full path for this program (ManualPathIn of the program's folder).
std::string ManualPath();

/// Opens the manual with the desktop's viewer; a missing manual does nothing and says nothing.
void OpenManual();

/// Replaces the desktop opener (tests); an empty function restores it.
void SetManualOpener(std::function<void(const std::string &path)> opener);

} // namespace browser
