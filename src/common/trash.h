#pragma once

// Moving files and folders to the freedesktop trash.
//
// An item on the file system of the home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash; created with its missing parents, mode 0700) goes there; an item on
// another file system goes to the trash of that file system's top folder ($topdir/.Trash/$uid
// when $topdir/.Trash is a sticky folder, else $topdir/.Trash-$uid). Each item gets a
// "files/NAME" entry and an "info/NAME.trashinfo" record whose Path is percent-encoded. Names
// are cut so that the record's name stays within the file system's limit.
//
// @code
//   if (int error = common::MoveToTrash("/home/u/old.vbf")) ...   // errno value
// @endcode

#include <string>

namespace common {

/// Moves @p path (a file, a folder with its content, or a symbolic link itself, dangling or not)
/// to the trash.
/// @return 0, or an errno value; nothing has moved then
int MoveToTrash(const std::string &path);

/// @p path percent-encoded as a trash record's Path value: every byte but letters, digits,
/// "/" and -_.!~*'() becomes %XX.
std::string TrashInfoPath(const std::string &path);

} // namespace common
