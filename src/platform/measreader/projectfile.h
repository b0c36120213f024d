#pragma once

// The one rule by which a folder is a Vex423 project folder: it holds a regular file named
// VEX-423.VPF in any case of the name ("vex-423.vpf", "Vex-423.Vpf", ...). Every place that
// looks for a project file, or asks whether an entry is one, asks here.
//
// @code
//   const std::string project = FindProjectFile("/data/Hall");   // "/data/Hall/vex-423.vpf"
//   if (!project.empty()) ...                                     // a project folder
// @endcode

#include <string>
#include <string_view>

/// True when @p name is the project file's name in any case.
bool IsProjectFileName(std::string_view name);

/// The project file of @p folder: its entry named VEX-423.VPF in any case that is a regular
/// file (links followed); the exact spelling first, else the first other spelling in name
/// order. Empty when the folder has none or cannot be read.
std::string FindProjectFile(const std::string &folder);
