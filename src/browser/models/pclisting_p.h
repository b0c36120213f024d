#pragma once

// Shared between the folder listing and the file typing.

#include "browser/models/listmodel.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace browser {

/// "%Y-%m-%d %H:%M" of @p seconds in local time.
std::string FormatModified(time_t seconds);

/// Types the file @p name of @p folder and appends its row (and the report rows of a project
/// file); a file of no listed class adds nothing. True when a row was added.
///
/// @param folderFd the open folder, to open the file by its name alone; AT_FDCWD opens it by
///                 its whole path
bool ListPcFile(CListModel &model, const std::string &folder, const std::string &name, const struct stat &st,
                int folderFd = AT_FDCWD);

} // namespace browser
