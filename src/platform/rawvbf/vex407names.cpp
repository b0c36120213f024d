/*
 * Keeps the display texts for numeric codes, where the code is the index, so inserting an entry in
 * the middle renames the codes after it. Entries within a table are blank-padded to one width,
 * which keeps columns aligned. Callers pass a table and a code to Vex407Name, which does the range
 * check. Vex407ModeName instead checks the range itself and returns an unpadded name.
 */
#include "platform/rawvbf/vex407names.h"

namespace rawvbf {

namespace vex407names {

// The extents repeat those of the header's extern declarations and must change with them. An
// extent larger than its list would leave null pointers at the end, which Vex407Name would hand
// out as names.
const std::array<const char *, 11> kModeShort = {"    ", "LEV ", "FREQ", "REV ", "TIME", "SEQ ",
                                                 "EVNT", "PTON", "BAND", "CAL ", "PRNT"};
const std::array<const char *, 4> kDataKind = {"EMPTY", "SETUP", "DATA ", "EDATA"};
// Two codes can share a text (2 and 4 both read FAST), so a text does not lead back to one code.
const std::array<const char *, 7> kTimeConstant = {"    ", "IMP.", "FAST", "SLOW", "FAST", "SLOW", "IMP."};
const std::array<const char *, 18> kBandwidth = {
    "1/3-oct", "1/1-oct", "A-net  ", "B-net  ", "C-net  ", "LIN    ", "FLAT   ", "DC     ", "1/12oct",
    "1/6-oct", "KB-4150", "WBxy   ", "WBz    ", "WBcomb ", "HA     ", "A & C  ", "C & A  ", "A & C-A"};
// Ten codes span a decade: 0 is 1.0Hz, 10 is 10Hz, 20 is 100Hz, 30 is 1.0kHz and 40 is 10.0kHz.
// From 44 on the entries name no single frequency, and 51 is blank.
const std::array<const char *, 58> kFrequency = {
    "  1.0Hz", " 1.25Hz", "  1.6Hz", "  2.0Hz", "  2.5Hz", " 3.15Hz", "  4.0Hz", "  5.0Hz", "  6.3Hz",
    "  8.0Hz", "   10Hz", " 12.5Hz", "   16Hz", "   20Hz", "   25Hz", " 31.5Hz", "   40Hz", "   50Hz",
    "   63Hz", "   80Hz", "  100Hz", "  125Hz", "  160Hz", "  200Hz", "  250Hz", "  315Hz", "  400Hz",
    "  500Hz", "  630Hz", "  800Hz", " 1.0kHz", "1.25kHz", " 1.6kHz", " 2.0kHz", " 2.5kHz", "3.15kHz",
    " 4.0kHz", " 5.0kHz", " 6.3kHz", " 8.0kHz", "10.0kHz", "12.5kHz", "16.0kHz", "20.0kHz", "A-net  ",
    "B-net  ", "C-net  ", "LIN    ", "FLAT   ", "SUM-A  ", "SUM    ", "       ", "KB-4150", "WBxy   ",
    "WBz    ", "WBcomb ", "HA     ", "PeakW  "};
const std::array<const char *, 6> kTrigger = {"START", "CLK  ", "Lup  ", "Ldown", "EXT  ", "END  "};
const std::array<const char *, 9> kPreWeighting = {"OFF  ", "A-net", "B-net", "C-net", "KB   ",
                                                   "WBxy ", "WBz  ", "WBcom", "HA   "};
const std::array<const char *, 3> kNoiseStatus = {"OFF         ", "ON          ", "Synchronized"};
const std::array<const char *, 2> kNoiseSequence = {"Random       ", "Pseudo random"};
const std::array<const char *, 9> kNoiseType = {
    "White noise  1Hz - 20kHz", "White noise 50Hz - 20kHz", "Pink noise   1Hz - 20kHz",
    "Pink noise  50Hz - 20kHz", "1/3 octave noise        ", "1/1 octave noise        ",
    "Broadband impulse       ", "1/3 oct filtered impulse", "1/1 oct filtered impulse"};
const std::array<const char *, 3> kExcitation = {"NOISE   ", "IMPULSE ", "EXTERNAL"};
const std::array<const char *, 2> kPeriodTime = {"SHORT", "LONG "};
const std::array<const char *, 2> kOnOff = {"OFF", "ON "};
const std::array<const char *, 3> kLoggingState = {"OFF  ", "ON   ", "ON/CR"};
const std::array<const char *, 2> kPrintDirection = {"VER", "HOR"};
const std::array<const char *, 10> kLoggedParameterRow = {"LEQ  ", "SEL  ", "LEQI ", "SPL  ", "MAX  ",
                                                          "MIN  ", "TMax3", "TMax5", "Peak ", "PeakW"};
// Same order as kLoggedParameterRow but padded on the left, so both tables must change together.
const std::array<const char *, 10> kLoggedParameterHeading = {"  LEQ", "  SEL", " LEQI", "  SPL", "  MAX",
                                                              "  MIN", "TMax3", "TMax5", " Peak", "PeakW"};
const std::array<const char *, 5> kFreqScanPrintItem = {"Setup", "LEQ  ", "MIN  ", "MAX  ", "CNT  "};
const std::array<const char *, 5> kReverbPrintItem = {"Setup", "T20  ", "T30  ", "EDT  ", "CNT  "};
const std::array<const char *, 10> kTableEntryLetter = {"T", "A", "B", "C", "D", "E", "F", "G", "H", "I"};

} // namespace vex407names

// Uses the mode order of kModeShort; a new mode needs an entry in both, and an unknown one gives
// an empty string, not kVex407UnknownName.
std::string Vex407ModeName(int mode)
{
    static const std::array<const char *, 11> names = {
        "",      "Level",     "Freq scan",   "RT",          "Time", "Sequence",
        "Event", "Pure tone", "Band narrow", "Calibration", "Print"};
    return mode >= 0 && mode < static_cast<int>(names.size()) ? names[mode] : "";
}

} // namespace rawvbf
