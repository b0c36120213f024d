#pragma once

// The code tables of connected instruments: the running status from a "GetRunningStatus" reply,
// the kind of instrument from a model name, the model of a node or row text, and the image
// numbers (the browser's image list, shared by the tree and the list) of each kind.
//
// @code
//   std::string reply = instrument.Command("GetRunningStatus");
//   int status = RunningStatusFromReply(reply);          // 2 for "Running"
//   std::string model, suffix;
//   if (ModelOfText("vex412.com1", model, suffix))      // "vex412", "com1"
//       image = FirstStatusImage(InstrumentKindFromName(model)) + status;   // 60
// @endcode

#include <string>

namespace instrument {

/// Running status codes of an instrument (0 "Ready" .. 7 "Unknown").
namespace runningstatus {
constexpr int Ready = 0;
constexpr int Waiting = 1;
constexpr int Running = 2;
constexpr int Ended = 3;
constexpr int Stopped = 4;
constexpr int Paused = 5;
constexpr int Checked = 6;
constexpr int Unknown = 7;
} // namespace runningstatus

/// Lower-cases @p reply in place and reads its status: "error" (exactly) and an empty reply give
/// Unknown, otherwise its first letter (i, w, r, e, s, p, c); any other letter gives Unknown.
int RunningStatusFromReply(std::string &reply);
/// The status dialog's text of @p status ("Ready" .. "Unknown"; "Unknown" outside 0..7).
const char *RunningStatusText(int status);

/// The kind of the model @p name (whole name, any case): "VEX407" 1, "VEX412" 2, "VEX423" 3,
/// "VEX952" 4, "VEX415" 7, "VEX562" 10, "VEX564" 11, "VEX575" 12; every other name 7.
int InstrumentKindFromName(const std::string &name);
/// True for the kinds polling shows: 2, 3, 7, 10, 11 and 12.
bool IsPolledKind(int kind);
/// The image of an instrument of @p kind that is not polled; -1 for a kind that is never polled.
int PlainImage(int kind);
/// The image of status 0 of @p kind (status n is this + n); -1 for a kind that is never polled.
int FirstStatusImage(int kind);

/// The model of a node or row text: element 0 of the text read as list text, its "." made ","
/// and read again, which must give exactly two elements (model name and suffix).
bool ModelOfText(const std::string &text, std::string &model, std::string &suffix);
/// True when @p text (any case) holds "lpt", "local", "dummy" or "407": connections that are not
/// polled for a live status.
bool IsUnpolledConnectionText(const std::string &text);
/// The tree image of a new instrument node by the first six characters of its text.
int NodeImageForText(const std::string &nodeText);

} // namespace instrument
