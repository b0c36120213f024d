#pragma once

// Measurement files for the overview tests: level files of our format described by a small
// spec, raw Vex412 level files, and a bench that runs overviews with scripted dialog answers.

#include "common/fileid.h"
#include "convert/converterbench.h"
#include "platform/measreader/measreader.h"
#include "support/temptree.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace overviewfiles {

/// Functions the overview tests measure.
namespace functions {
inline const CFunction kLAeq(5, 0, 2);
inline const CFunction kLAFmax(5, 2, 3);
inline const CFunction kLCpeak(7, 0, 7);
inline const CFunction kOverload(5, 0, 8);
inline const CFunction kBandLeq(2, 0, 2); ///< band Leq, a spectrum
} // namespace functions

struct Spectrum {
    CFunction function;
    std::vector<float> values;
};

/// A level measurement: GLOBAL object (and optionally a PROFILE) of channel 1.
struct LevelSpec {
    int type = 7;
    int mode = 1;
    vex_time_t trigger;
    dur_t duration;
    std::vector<std::pair<CFunction, float>> broadband;
    int bandwidth = 0, lowerBand = 0, upperBand = 0;
    std::vector<Spectrum> spectra;
    bool overload = false;
    int refCurveFlags = 0;
    int profilePeriods = 0;                         ///< a PROFILE object of this many periods, 0 for none
    std::optional<std::array<float, 3>> audiometer; ///< frequency, distortion, LZEq
    int channels = 1; ///< 2: channel 2 holds the same GLOBAL object, its values 10 dB lower
};

void WriteLevelFile(const std::string &path, const LevelSpec &spec);

/// A raw Vex412 level data file started at @p startBcd ("ddmmyyhhmmss") with A-weighted Leq
/// @p laeq dB.
void WriteVex412LevelFile(const std::string &path, const std::string &startBcd, double laeq);

/// vex_time_t of a date and time.
vex_time_t Time(int year, int month, int day, int hour, int minute, int second);

/// A file entry (flags 0x21) of @p path, or a folder entry (0x11).
FILE_ID FileEntry(const std::string &path);
FILE_ID FolderEntry(const std::string &path);

/// One question to the overview dialog.
struct DialogCall {
    int kind; ///< overview::OverviewDialogKind as int
    std::vector<CFunction> functions;
    int type;
};

/// Scripted prompter, text sheets with TAB, a decimal point, and scripted overview dialogs that
/// record each call and answer with @p answer (choosing @p chosen when set).
class OverviewBench : public vexhaul::test::ConverterBench {
public:
    OverviewBench();
    ~OverviewBench();

    int answer = 1; // IDOK
    std::optional<std::vector<CFunction>> chosen;
    std::vector<DialogCall> calls;
};

} // namespace overviewfiles
