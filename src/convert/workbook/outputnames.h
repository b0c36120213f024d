#pragma once

// The names of the files a conversion writes (text sheets, workbooks, overviews): safe to
// create and to see, and never the name of another file written by the same command.
//
// @code
//   OutputNameScope command;   // one per command: a browser Convert, an automation call
//   std::string a = ClaimOutputPath("/data", "._x_GLOBAL", ".xlsx");  // "/data/__x_GLOBAL.xlsx"
//   std::string b = ClaimOutputPath("/data", "._x_GLOBAL", ".xlsx");  // "/data/__x_GLOBAL(2).xlsx"
// @endcode
//
// Output names are built from the measurement's internal names and its function names, which
// are outside input: a "/" would leave the folder or make the name impossible, a control
// character puts line breaks into names, a leading "." hides the file from every listing.
// SafeOutputName maps exactly those characters and keeps every other one, so names that were
// safe stay as they were.
//
// Within a command several conversions may build the same name (two files whose measurements
// share an internal name, or two measurements without one): the later file then gets "(2)",
// "(3)", ... before its extension, and the conversion result names that file. Outside a
// command scope, and from one command to the next, a name is taken again and its file replaced.

#include <string>
#include <string_view>

namespace convert {

/// @p stem as a safe file name: every control character and every "/" becomes "_", a leading
/// "." becomes "_", and the empty text becomes "_".
std::string SafeOutputName(std::string_view stem);

/// The path under which to write the file @p stem + @p extension into @p folder: the stem made
/// safe (SafeOutputName) and, inside a command scope, numbered when the command has already
/// claimed that path (folders compared as real paths). The path returned is claimed.
///
/// @param folder     the folder ("/data" or "/data/"); empty for a bare name
/// @param extension  with its dot (".txt"), or empty
std::string ClaimOutputPath(const std::string &folder, const std::string &stem, const std::string &extension);

/// One command's claims: while an object lives, ClaimOutputPath never gives a path twice.
/// A scope made while another lives joins it, so the outermost one is the command.
class OutputNameScope {
public:
    OutputNameScope();
    ~OutputNameScope();
    OutputNameScope(const OutputNameScope &) = delete;
    OutputNameScope &operator=(const OutputNameScope &) = delete;

private:
    bool m_Outermost = false;
};

} // namespace convert
