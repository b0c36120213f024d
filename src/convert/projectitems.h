#pragma once

// The items of a project file ("VEX-423.VPF") that the browser lists as files of the project's
// folder, and the report object each of them converts.
//
// @code
//   std::optional<ProjectItem> item = FindProjectItem("EVENT 2");
//   // item->type == 7, item->number == 2, item->room == -1
// @endcode

#include <optional>
#include <string>

namespace convert {

/// The report object that a project item names.
struct ProjectItem {
    /// Report-object type (the index of g_ReportTypeNames).
    int type = 0;
    /// Object number: the number after the name of a numbered item ("EVENT 2"), else 1.
    int number = 1;
    /// Building-acoustics room: 1 receiving room, 0 sending room, -1 for any other item.
    int room = -1;

    bool operator==(const ProjectItem &) const = default;
};

/// Looks up a project item by its name, without regard to case.
///
/// @param itemName the item's name as the browser lists it ("GLOBAL", "EVENT 2", "Sending room")
/// @return the item's report object; empty for a name that names no item
std::optional<ProjectItem> FindProjectItem(const std::string &itemName);

} // namespace convert
