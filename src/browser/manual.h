#pragma once

// The program's manual, "manual.pdf" in the program's folder, opened with the desktop's
// viewer. The path never depends on the current folder.

#include <functional>
#include <string>

/// The manual's full path: the program's folder + "/manual.pdf".
std::string ManualPath();

/// Opens the manual with the desktop's viewer; a missing manual does nothing and says nothing.
void OpenManual();

/// Replaces the desktop opener (tests); an empty function restores it.
void SetManualOpener(std::function<void(const std::string &path)> opener);
