/*
 * Keeps the wording as compile-time constants, each a pointer to a string literal, so nothing is
 * built or freed at run time. Being inline, each constant is one object for the whole program,
 * however many sources include it. Texts that go out as they stand and texts with % fields share
 * one type, so only the content tells them apart. Arguments are matched to fields by position, so
 * a change in the number, order or type of fields must be made together with the calls that fill
 * them.
 */
#pragma once

// The transfer server's message texts. Texts with format fields are printf formats; the
// callers fill every field.
//
// @code
//   report.SetStatus(tyrserver::texts::kFinished);
//   const std::string question = Format(tyrserver::texts::kExistsOnBoth, name.c_str());
// @endcode

namespace tyrserver::texts {

// Transfer error codes (ErrorCodeText).
inline constexpr const char *kTransferCancelled = "Transfer cancelled";
inline constexpr const char *kCouldNotConnect = "Could not connect";
inline constexpr const char *kConnectionFailed = "Connection failed";
inline constexpr const char *kUnexpectedPacketType = "Unexpected packet type";
inline constexpr const char *kInvalidSourceDirectory = "Invalid source directory";
inline constexpr const char *kInvalidDestinationDirectory = "Invalid destination directory";
inline constexpr const char *kErrorGettingSourceFileInfo = "Error getting source fileInfo";
inline constexpr const char *kFailed = "Failed";

// Window and connection.
inline constexpr const char *kWindowCaption = "Transferring files ...";
inline constexpr const char *kErrorConnecting = "Error %d connecting interface";
inline constexpr const char *kInstrumentDisconnected = "Instrument disconnected";
inline constexpr const char *kConnectionDroppedError = "Error %d, connection dropped";
inline constexpr const char *kNormalTermination = "Normal connection termination";
inline constexpr const char *kNamedPipeLog = "Named pipe: %s, pathName";
// Takes four arguments in this order: one int, then three strings.
inline constexpr const char *kNamedPipeStatus = "Vex-%d connected to %s, Pipe name: %s, Remote meas. dir.: %s";
// The address is passed as four separate numbers, not as a string; with the leading int, the port
// and the directory that makes seven arguments.
inline constexpr const char *kSocketStatus = "Vex-%d connected to %u.%u.%u.%u, Port: %u, Remote meas. dir.: %s";
// Both fields are ints, so swapped arguments would still compile: baud rate first, then block
// size.
inline constexpr const char *kSerialConnection = "Serial connection: %d baud, Block size: %d";
inline constexpr const char *kParallelConnection = "Parallel connection, speed %d";
inline constexpr const char *kTimeoutWait = "Timeout wait for message";
inline constexpr const char *kNotConnected = "Not connected";
inline constexpr const char *kAskingAgain = "Link closed before the answer: asking again";
inline constexpr const char *kClosedBeforeAnswer = "Link closed before the answer";
inline constexpr const char *kStopped = "Stopped: the program ends";
inline constexpr const char *kTransferCompleted = "Transfer completed";
inline constexpr const char *kConnectionDropped = "CONNECTION DROPPED";
inline constexpr const char *kFinished = "FINISHED";
inline constexpr const char *kCancelled = "CANCELLED";

// Catalogue.
inline constexpr const char *kCouldNotOpen = "Could not open ";
inline constexpr const char *kInvalidFile = "Invalid file: %s\nQuit program and restart instrument\nto regenerate the file";
inline constexpr const char *kInvalidDDTVersion = "Invalid or unknown DDT version.";
inline constexpr const char *kUnknownStorageMedium = "Unknown storage medium";
inline constexpr const char *kNoIndexDDT = "{error},{No INDEX.DDT}";
inline constexpr const char *kInvalidMeasurementName = "Invalid measurement name";

// Transfer prompts.
inline constexpr const char *kSkip = "Skip";
inline constexpr const char *kSkipAll = "Skip All";
inline constexpr const char *kTransfer = "Transfer";
inline constexpr const char *kTransferAll = "Transfer All";
inline constexpr const char *kExistsOnBoth = "%s exists on both";
inline constexpr const char *kExistsOnlyOnSource = "%s exists only on source";
inline constexpr const char *kExistsOnlyOnDestination = "%s exists only on destination";
// Differs from kExistsOnBoth only in the quotes around the name.
inline constexpr const char *kFileExistsOnBoth = "\"%s\" exists on both";
inline constexpr const char *kDifferentFileSize = "%s: Different file size";
inline constexpr const char *kSourceFileNewer = "%s: Source file is newer";
inline constexpr const char *kSourceFileOlder = "%s: Source file is older";
inline constexpr const char *kFileErrorCaption = "\"%s\" -> \"%s\" (File error)";
inline constexpr const char *kTitlePlaceholder = "[Title placeholder]";
inline constexpr const char *kChoicePlaceholder = "Place holder";
inline constexpr const char *kNoSourceFile = "No source file: %s, dstFileName: %s";
// The fourth field follows the third with nothing between, so its argument must bring its own
// separator. With "a", "b", "c" and "" the text ends in "dstFileName: c".
inline constexpr const char *kDestinationError = "%s, Destination error, srcFileName: %s, dstFileName: %s%s";
// The first argument gets the quotes, the second follows bare: x.vbf and kFailed give "x.vbf"
// Failed.
inline constexpr const char *kQuotedError = "\"%s\" %s";
inline constexpr const char *kDirFileMismatch = "Directory/file mismatch, continue ?";

} // namespace tyrserver::texts
