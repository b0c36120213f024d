#pragma once

// Connection templates (.vxr): a compound file whose "Contents" stream holds archive texts,
// first a version header, then one connection text per instrument.
//
// @code
//   WriteConnectionTemplate(path, {"vex575,usb,1234"});
//   ConnectionTemplate t;
//   TemplateStatus s = ReadConnectionTemplate(path, t);
//   if (s != TemplateStatus::Ok) ShowMessage(TemplateMessage(s, path, t.header));
// @endcode

#include <string>
#include <vector>

namespace browser {

/// Header written into every template.
constexpr const char *kTemplateHeader = "VexHaul 5.0";
/// Filter of the template file dialogs.
constexpr const char *kTemplateFilter = "VexHaul Files (*.vxr)";
/// Extension of templates, with its dot.
constexpr const char *kTemplateExtension = ".vxr";

struct ConnectionTemplate {
    /// The header as read (also an unsupported one).
    std::string header;
    /// The connection texts in file order.
    std::vector<std::string> connections;
};

enum class TemplateStatus {
    Ok,
    CannotOpen,      ///< the file cannot be read
    NotCompoundFile, ///< not a compound file
    NoContents,      ///< no "Contents" stream
    HeaderDamaged,   ///< the stream ends or breaks before a whole header
    Unsupported,     ///< the header is none of the accepted ones; nothing else is read
    Damaged          ///< the stream breaks after a good header; the texts before stay
};

/// True for the headers templates are read with ("VexHaul 3.1", "3.2", "4.6", "4.7", "5.0";
/// exact, case-sensitive).
bool IsAcceptedTemplateHeader(const std::string &header);

/// Reads the template at @p path into @p content (emptied first).
TemplateStatus ReadConnectionTemplate(const std::string &path, ConnectionTemplate &content);

/// Writes a template with the current header and @p connections; false when it failed (an
/// existing file at @p path is then left as it was).
bool WriteConnectionTemplate(const std::string &path, const std::vector<std::string> &connections);

/// The message for reading @p path with @p status (empty for Ok).
///
/// @param header the header as read, named by the unsupported-format message
/// @note A template that cannot be opened because the compound-file library is missing says
///       so, naming the library and the reason (CompoundFileLibraryProblem).
std::string TemplateMessage(TemplateStatus status, const std::string &path, const std::string &header);
/// TemplateMessage with @p libraryProblem as the compound-file library's problem (empty: none).
std::string TemplateMessage(TemplateStatus status, const std::string &path, const std::string &header,
                            const std::string &libraryProblem);
/// The message for a template that could not be written to @p path; @p libraryProblem as in
/// TemplateMessage (the library's, CompoundFileLibraryProblem, when not given).
std::string TemplateWriteMessage(const std::string &path);
std::string TemplateWriteMessage(const std::string &path, const std::string &libraryProblem);

} // namespace browser
