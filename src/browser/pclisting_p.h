#pragma once

// Shared between the folder listing and the file typing.

#include "browser/listmodel.h"

#include <sys/stat.h>

#include <string>

namespace pclisting {

/// "%Y-%m-%d %H:%M" of @p seconds in local time.
std::string FormatModified(time_t seconds);

/// Types the file @p name of @p folder and appends its row (and the report rows of a project
/// file); a file of no listed class adds nothing. True when a row was added.
bool ListPcFile(CListModel &model, const std::string &folder, const std::string &name, const struct stat &st);

} // namespace pclisting
