#pragma once

// The file that one element of a list of names names, and the rule by which a written brace
// group names exactly what it says.
//
// @code
//   const CMultiArray files(text);
//   const std::vector<WrittenListItem> written = ReadWrittenListItems(text);
//   if (written[i].readWhole)
//       Open(ListItemPath(files.GetAt(i)));   // else refuse the name, showing both readings
// @endcode
//
// @note ReadWrittenListItems reads an item that is a brace group whole only when the name it
//       gives (ListItemPath) is exactly the text between its braces with the escapes taken out
//       (blanks right after the opening brace are spacing). Reading a group drops blanks at the
//       end of its names and after its commas, and its quotes and inner braces, at any depth:
//       such a group names another file than the one written, and is refused.

#include "common/listtext.h"

#include <string>

/// The path @p element names: its printed text with UnescapeListPath applied. A brace group
/// gives its items joined by commas.
std::string ListItemPath(const CMultiArray &element);
