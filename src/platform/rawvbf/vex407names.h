#pragma once

// The texts that show the code fields of Vex407 files. Each table is indexed by a byte taken
// from the file, so every lookup goes through Vex407Name, which answers a code outside its
// table with kVex407UnknownName instead of reading past the table.
//
// @code
//   wb.SetCellText(row, 3, Vex407Name(vex407names::kBandwidth, setup.bandwidth));
// @endcode

#include <array>
#include <span>
#include <string>

namespace rawvbf {

/// Text shown for a code a table does not know (a corrupt or newer file).
inline constexpr const char *kVex407UnknownName = "?";

/// The name at @p code in @p table, kVex407UnknownName when the code is outside it.
inline const char *Vex407Name(std::span<const char *const> table, int code)
{
    return code >= 0 && static_cast<std::size_t>(code) < table.size() ? table[code] : kVex407UnknownName;
}

/// The mode name of DescribeVex407File: "Level" ... "Print"; "" for 0 and codes above 10.
std::string Vex407ModeName(int mode);

namespace vex407names {

extern const std::array<const char *, 11> kModeShort;
extern const std::array<const char *, 4> kDataKind;
extern const std::array<const char *, 7> kTimeConstant;
extern const std::array<const char *, 18> kBandwidth;
extern const std::array<const char *, 58> kFrequency;
extern const std::array<const char *, 6> kTrigger;
extern const std::array<const char *, 9> kPreWeighting;
extern const std::array<const char *, 3> kNoiseStatus;
extern const std::array<const char *, 2> kNoiseSequence;
extern const std::array<const char *, 9> kNoiseType;
extern const std::array<const char *, 3> kExcitation;
extern const std::array<const char *, 2> kPeriodTime;
extern const std::array<const char *, 2> kOnOff;
extern const std::array<const char *, 3> kLoggingState;
extern const std::array<const char *, 2> kPrintDirection;
/// Logged parameters 0 to 9 of the Time mode, as setup-row names and as column headings.
extern const std::array<const char *, 10> kLoggedParameterRow;
extern const std::array<const char *, 10> kLoggedParameterHeading;
extern const std::array<const char *, 5> kFreqScanPrintItem;
extern const std::array<const char *, 5> kReverbPrintItem;
/// Letters of the ten sequence table entries.
extern const std::array<const char *, 10> kTableEntryLetter;

} // namespace vex407names

} // namespace rawvbf
