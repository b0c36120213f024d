#pragma once

// The instrument types and measurement modes a measurement file carries, by name: the values of
// the header's fields at offsets 8 and 10 (docs/measurement-file-format.md), as
// FileInterface_T::GetInstrumentType and GetMeasMode answer them. Raw files answer types 1 and 2.
//
// @code
//   int type = 0, mode = 0;
//   reader.GetInstrumentType(type);
//   reader.GetMeasMode(mode);
//   if (IsReportInstrument(type) && mode == kModeSTIPA) ...
// @endcode

#include <array>

/// Instrument types (header offset 8).
enum InstrumentType : int {
    kTypeVex407 = 1, ///< raw Vex407 file
    kTypeVex412 = 2, ///< raw Vex412 file
    kTypeVex423 = 3, ///< Vex423 project file
    kTypeVex952 = 4, ///< Vex952 file (.sdf)
    kTypeVex415 = 7,
    kTypeVex562 = 10,
    kTypeVex564 = 11,
    kTypeVex575 = 12,
};

/// The project file that makes a folder a Vex423 project (type kTypeVex423); folders and
/// readers match the name in any case.
constexpr const char *kProjectFileName = "VEX-423.VPF";

/// The instruments whose files hold report objects (Vex415, Vex562, Vex564, Vex575), in the
/// order their families are tried.
constexpr std::array<int, 4> kReportInstrumentTypes = {kTypeVex415, kTypeVex562, kTypeVex564, kTypeVex575};

/// True for the types of kReportInstrumentTypes.
constexpr bool IsReportInstrument(int type)
{
    for (int reportType : kReportInstrumentTypes)
        if (type == reportType)
            return true;
    return false;
}

/// Measurement modes (header offset 10).
enum MeasMode : int {
    kModeLevel = 1,
    kModeSoundPower = 2, ///< in a Vex423 project file: a building-acoustics project
    kModeReverberation = 5,
    kModeBASurvey = 6,
    kModeSTIPA = 7,
    kModeFFT = 8,
};
