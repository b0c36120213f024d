#pragma once

// Cutting PC paths into folder, name and extension, the class of a file by its extension, and
// the two small tokenizers of the setup file. PC paths use '/'.
//
// @code
//   GetBaseName("/data/m.01.vbf");   // "m.01"
//   GetFileClass(GetExtension(p));   // FileClass::Vbf for "/data/m.vbf"
//   common::JoinPath("/data", "m.vbf");      // "/data/m.vbf"
//   std::string rest = "  a, b";
//   NextToken(rest, ",");            // "a", rest is " b"
// @endcode

#include <string>

/// The class of a file by its extension (the value is stored and compared as int).
enum FileClass : int {
    FileClassOther = 0, ///< anything else, also no extension (an item of a project file)
    FileClassVbf = 1,   ///< "vbf"
    FileClassPar = 2,   ///< "par"
    FileClassPrn = 3,   ///< "prn"
    FileClassSdf = 4,   ///< "sdf"
    FileClassText = 5,  ///< "txt", "ini"
    FileClassExcel = 6, ///< "xls", "xlsm", "xlsx"
    FileClassVpf = 7,   ///< "vpf"
    FileClassVdf = 8,   ///< "vdf"
    FileClassWav = 9,   ///< "wav"
};

/// The text after the last '/', or the whole text when there is none.
std::string GetFileName(const std::string &path);
/// The text after the last '/'; empty when there is none or nothing follows it.
std::string GetFileNamePart(const std::string &path);
/// The text after the last '.' (anywhere in the path); empty when there is no dot or nothing
/// follows it. A path is judged by common::NameExtension, which a dot in a folder's name
/// cannot mislead.
std::string GetExtension(const std::string &path);
/// GetFileNamePart of the path cut before its last dot; a path without '/' gives the empty text.
std::string GetBaseName(const std::string &path);
/// The text before the last '.', or the whole text when there is none.
std::string StripExtension(const std::string &path);
/// The text before the last '/', or the whole text when there is none.
std::string GetParentFolder(const std::string &path);
/// Copies min(size - 1, length) characters of @p text and a terminating zero into @p buffer.
///
/// @return the number of characters copied (0 and nothing written when @p size is 0)
int CopyToBuffer(char *buffer, const std::string &text, int size);
/// The class of extension @p ext (without the dot): its first four characters, lower-cased.
FileClass GetFileClass(const std::string &ext);

/// Cuts the next token off @p text.
///
/// Spaces and tabs are removed from the start of @p text; the token is the text before the
/// first character of @p delimiters, and @p text keeps what follows that character. Without a
/// delimiter the token is the whole text and @p text becomes empty. The token's leading blanks
/// are removed, its trailing blanks stay.
std::string NextToken(std::string &text, const std::string &delimiters);
/// Cuts the last token off @p text: NextToken from the end.
///
/// @code
///   std::string p = "c:\\x\\y";
///   LastToken(p, "\\");   // "y", p is "c:\\x"
/// @endcode
std::string LastToken(std::string &text, const std::string &delimiters);

// Our own helpers beside the system's names above.
namespace common {

/// @p name inside @p folder: one '/' between them unless @p folder is empty or already ends
/// with one ("" and "m.vbf" give "m.vbf", "/" and "m.vbf" give "/m.vbf").
std::string JoinPath(const std::string &folder, const std::string &name);

/// The extension of the last name of @p path (GetExtension of GetFileName): a dot in a folder
/// above counts for nothing ("/home/jane.doe/New Folder" has none).
std::string NameExtension(const std::string &path);

/// Separator of PC path components.
constexpr char kPathSeparator = '/';

} // namespace common
