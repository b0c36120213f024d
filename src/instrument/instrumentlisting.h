#pragma once

// The instrument side of the browser's listings: the rows of "My Instruments", of an
// instrument's memories and of an instrument folder, and the sub-folders an instrument item gets
// in the tree, all read from the instrument server's replies.
//
// @code
//   for (const InstrumentListRow &row : ListInstrumentFolder(instrument, "flash_volume,Project 001", false))
//       model.AddRow(record(row.flags, row.texts), row.image, row.columns);
//   for (const InstrumentChild &child : ExpandInstrumentFolder(instrument, path)) ...
// @endcode
//
// Rows keep the order of the reply; rows without fields, error rows and names beginning with
// "setup" or "stndrd" (any case) are left out.
//
// A reply is read in slices of a few milliseconds (RunInSlices): on the window's thread its
// events run between two slices, so a folder of many thousands of files never freezes the
// window, and a long listing shows the progress window with Cancel.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace instrument {

class CVexInstrument;

/// One list row: its record's flags and texts, its image and its six column texts.
struct InstrumentListRow {
    uint32_t flags = 0;
    int image = 23;
    std::array<std::string, 8> texts;
    std::array<std::string, 6> columns;
};

/// A sub-folder of an instrument item for the tree.
struct InstrumentChild {
    std::string name; ///< unescaped
    bool project = false;
};

/// The version column: the "getver" reply without its leading characters of "Version: ";
/// "%2.1f" of it when @p connection holds "423".
std::string InstrumentVersion(const std::string &getver, const std::string &connection);
/// A free-space field ("2097152,2048,1024") as "2 MB,3 KB,1024 B".
std::string FormatFreeSpace(const std::string &field);

/// The rows of a "getfilelist" reply of an instrument's memories (@p memories) or of a folder.
/// A row whose name list text could not carry whole (it ended in blanks) is left out, so that it
/// is never taken for another item; its name as read goes to @p refused when given.
std::vector<InstrumentListRow> InstrumentRowsFromReply(const std::string &reply, bool memories,
                                                       const std::string &version,
                                                       std::vector<std::string> *refused = nullptr);
/// The sub-folders of a "getfilelist" reply, in reply order.
std::vector<InstrumentChild> InstrumentChildrenFromReply(const std::string &reply);

/// Lists the instrument item at @p path (empty: the memories): "getfilelist {path}" (with
/// ",refresh" when @p refresh), "geterrors", "getconnection", "getver". Rows left out for their
/// names are named in a message. The rows are handed to @p add slice by slice, as they are read
/// (@p add may take them; the vector is emptied after each call).
///
/// @return false when the user stopped the listing; the rows handed on before stay
bool ListInstrumentFolderInSlices(CVexInstrument &instrument, const std::string &path, bool refresh,
                                  const std::function<void(std::vector<InstrumentListRow> &)> &add);
/// The same listing, its rows in one vector.
std::vector<InstrumentListRow> ListInstrumentFolder(CVexInstrument &instrument, const std::string &path, bool refresh);
/// The sub-folders of the instrument item at @p path: "getfilelist {path}", "getconnection"; a
/// stopped reading gives the sub-folders read until then.
std::vector<InstrumentChild> ExpandInstrumentFolder(CVexInstrument &instrument, const std::string &path);

/// The live A-weighted level of @p instrument ("GetInstantData {A_F_SPL}").
///
/// @param level set to the level, or to -100.0 for an instrument that is not asked (its stored
///              connection text holds "407", "local", "dummy" or "lpt" after its first character)
/// @return true with a level; false when the instrument answers an error (its errors are shown)
///         or a reply without a level field
bool GetInstantLevel(CVexInstrument &instrument, float &level);

/// The "My Instruments" row of a node: version from "getconnection" and "getver", the level
/// (asked only of instruments whose text holds none of "dummy", "lpt", "407" and "local"), the
/// node id in column 3.
InstrumentListRow InstrumentSummaryRow(CVexInstrument &instrument, const std::string &nodeText, int64_t nodeId,
                                       int image);

} // namespace instrument
