#include "stringtable.h"

#include <algorithm>
#include <iterator>

using common::kMaxStringIdLength;

namespace {

struct StringEntry {
    unsigned id;
    const char *text;
};

// Sorted by id. Format directives use the C library's forms ("%lld" for 64-bit counts).
constexpr StringEntry kStrings[] = {
    {102, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {103, "File transfer canceled"},
    {161, "Canceled!"},
    {10002, "Attributes"},
    {10008, "Deleted directory: %s, %s, %s"},
    {10009, "Deleted file: %s"},
    {10010, "%s, Destination error, srcFileName: %s, dstFileName: %s%s"},
    {10020, "Error %d deleting directory: %s, %s, %s"},
    {10021, "Error deleting file, errorCode: %d, %s"},
    {10028, "Error %d connecting interface"},
    {10029, "Error %d, connection dropped"},
    {10042, "Failed"},
    {10047, "Could not open "},
    {10055, "Modified"},
    {10056, "Name"},
    {10060, "Normal connection termination"},
    {10069, "Parallel connection, speed %d"},
    {10077, "0x%x: Completed script (%u of %u)  %lld files, %lld bytes, %s"},
    {10078, "Serial connection: %d baud, Block size: %d"},
    {10080, "Size"},
    {10081, "No source file: %s, dstFileName: %s"},
    {10082, "0x%x: Starting script..."},
    {10085, "%s, %u bytes transferred, "},
    {10087, "Type"},
    {10090, "Version"},
    {10099, "Instrument disconnected"},
    {10102, "Named pipe: %s, pathName"},
    {10108, "Vex-%d connected to %s, Pipe name: %s, Remote meas. dir.: %s"},
    {10109, "Vex-%d connected to %u.%u.%u.%u, Port: %u, Remote meas. dir.: %s"},
    {10120, "%s exists only on source"},
    {10121, "%s exists only on destination"},
    {10122, "%s exists on both"},
    {10123, "%s: Different file size"},
    {10124, "%s: Source file is newer"},
    {10125, "%s: Source file is older"},
    {10126, "Invalid file: %s\nQuit program and restart instrument\nto regenerate the file"},
    {10128, "Skip"},
    {10129, "Skip All"},
    {10130, "Transfer"},
    {10131, "Transfer All"},
    {10132, "Transfer cancelled"},
    {10133, "Could not connect"},
    {10134, "Connection failed"},
    {10135, "Unexpected packet type"},
    {10136, "Invalid source directory"},
    {10137, "Invalid destination directory"},
    {10138, "Error getting source fileInfo"},
    {10170, "FINISHED"},
    {10173, "Scriptlist completed"},
    {10174, "Scriptlist completed with errorcode %d"},
    {10175, " created"},
    {10176, " renamed"},
    {10177, "Directory/file mismatch, continue ?"},
    {10270, "Overview (Excel)"},
    {10277, "Concatenate"},
    {10279, "Convert to text"},
    {10280, "Overview (text)"},
    {10289, "Requested data not available."},
    {10290, "Could not get clipboard data."},
    {10295, "Free"},
    {11007, "Delete files permanently ?"},
    {IDS_NEW_FIF_NULL, "Error: New FIF returned NULL"},
    {IDS_CONNECT_FILE_INTERFACE, "Error connecting file interface"},
    {IDS_FILE_SAVE_ERROR, "File save error"},
    {IDS_TOO_MANY_FREQUENCIES,
     "Measurement frequency range to long to\nfit in the spreadsheet. Truncating to\n255 frequencies."},
    {IDS_TOO_MANY_PERIODS,
     "Measurement to long to fit in the spreadsheet.\nIt is truncated to 65535 periods."},
    {IDS_CONVERTING, "converting ..."},
    {IDS_CONVERTING_FILES, "Converting files ..."},
    {IDS_PROCESSING, "Processing..."},
    {IDS_PLEASE_WAIT, "PROCESSING  -  PLEASE WAIT !"},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry &a, const StringEntry &b) { return a.id < b.id; }),
              "the string table is searched by id and must stay sorted");

} // namespace

bool common::LoadStringId(unsigned id, std::string &text)
{
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry &e, unsigned wanted) { return e.id < wanted; });
    if (it == std::end(kStrings) || it->id != id)
        return false;
    text.assign(it->text);
    if (text.size() > kMaxStringIdLength)
        text.resize(kMaxStringIdLength);
    return true;
}
