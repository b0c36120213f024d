#pragma once

// Measurement-file reader: opens one measurement file per reader object and hands out its
// channels, report objects, functions and values.
//
// @code
//   std::unique_ptr<FileInterface_T> reader;
//   try {
//       reader = std::make_unique<FileInterface_T>(path, nullptr, false);
//   } catch (int code) {
//       // "Error %d connecting file interface"
//   }
//   reader->SetChannel(1);
//   reader->SetA_Obj(0, 0, true);                 // GLOBAL report of channel 1
//   reader->SetFunction(CFunction(5, 0, 2));      // LAeq
//   float value = 0;
//   if (reader->LoadData(0, 1, &value, sizeof value, nullptr, false) == 0) { ... }
// @endcode
//
// The file format is ours (docs/measurement-file-format.md); the builder in measbuilder.h
// writes it. Raw Vex407 and Vex412 files (.vbf) open too: they report instrument types 1 and 2,
// and a Vex412 level file offers its global levels as channel 1, report object GLOBAL.
//
// Conventions every call keeps:
// - Results are int: 0 success, otherwise one of the MeasResult codes (always below 0x10000).
// - Loads take the caller's buffer and its size in bytes and never write past it. After a
//   non-zero result the buffer is untouched.
// - Periods count from the trigger: period 0 is the first after it, negative ones lie before.
//   Prd2AbsTime is the one call that takes a zero-based period index instead.
// - Values are 32-bit floats; a value at or below -100 is missing. Requests that reach past the
//   stored periods or bands are padded with -101.0 (kMissingValue).
// - A constructor that cannot open or understand a file throws an int (a MeasOpenError).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Result codes of the reader's calls. The texts in MeasResultText change together with these.
enum MeasResult : int {
    kMeasOk = 0,
    kMeasNoSuchChannel = 1,  ///< SetChannel: the file has no such channel
    kMeasNoChannel = 2,      ///< a channel or object query after a failed SetChannel
    kMeasNoSuchObject = 3,   ///< SetA_Obj: the channel has no such report object
    kMeasNoObject = 4,       ///< an object query while no report object is selected
    kMeasNoSuchFunction = 5, ///< the selected report object does not hold the function
    kMeasOutOfRange = 6,     ///< a load that overlaps none of the stored periods or bands
    kMeasBufferTooSmall = 7, ///< the caller's buffer cannot hold the requested values
    kMeasBadArgument = 8,    ///< an index, count or pointer that makes no sense
    kMeasNotPresent = 9,     ///< the file does not hold this information (e.g. no surface block)
    kMeasNotSupported = 10,  ///< a data or transfer format other than the supported ones
    kMeasReadError = 11,     ///< the file could not be read (it changed or shrank under us)
    kMeasWriteError = 12,    ///< MeasJoin: the target could not be written (the errno says why)
    kMeasNotJoinable = 13,   ///< MeasJoin asked for whole reports: a channel's parts cannot be one
};

/// Codes a constructor throws (as int) when it cannot open a file.
enum MeasOpenError : int {
    kMeasOpenFailed = 101,     ///< the file (or the project file in a folder) cannot be opened
    kMeasNotMeasurement = 102, ///< neither our format nor a raw Vex407/Vex412 file
    kMeasBadVersion = 103,     ///< our format, but a version this reader does not know
    kMeasCorrupt = 104,        ///< truncated or inconsistent content
};

/// Text of a MeasResult or MeasOpenError code; "Unknown error" for any other.
const char *MeasResultText(int code);

/// Bits of the reference-curve flags GetMeasOutsideRefCurves gives.
enum RefCurveFlag : int {
    kRefCurveBelowLower = 0x01, ///< the measurement fell below the lower curve
    kRefCurveAboveUpper = 0x10, ///< the measurement rose above the upper curve
    kRefCurveEvaluated = 0x80,  ///< the curves were evaluated; without it the other bits mean nothing
};

/// A value at or below this is missing.
constexpr float kMissingThreshold = -100.0f;
/// The value the reader puts where nothing is stored.
constexpr float kMissingValue = -101.0f;

/// Date and time as the reader gives them.
struct vex_time_t {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    int16_t millisecond = 0;
};

/// A duration.
struct dur_t {
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
    int16_t milliseconds = 0;
};

/// Periods of one length in a row (GetMeasPrdLengthRuns): @p count periods from the zero-based
/// period @p first on, each lasting @p length.
struct PeriodLengthRun {
    int first = 0;
    int count = 0;
    dur_t length;
};

/// One entry of GetMeasA_Objs: a report-object type and how many objects of it the channel has.
struct FIP_A_OBJ_T {
    int32_t m_Type = -1;
    int32_t m_Count = -1;
};
static_assert(sizeof(FIP_A_OBJ_T) == 8);

/// A function record as GetMeasFunction gives it: function, time weighting and network at bytes
/// 8, 10 and 12.
struct FIP_DATA_TYPE_T {
    int32_t m_Index = 0; ///< position of the function in the report object
    int32_t m_Shape = 0; ///< how its values are laid out (MeasShape)
    int16_t m_Function = 0;
    int16_t m_Timecon = 0;
    int16_t m_Network = 0;
    int16_t m_Reserved = 0;
};
static_assert(sizeof(FIP_DATA_TYPE_T) == 16);

/// How a function's values are laid out per period.
enum MeasShape : int {
    kShapeBroadband = 0,    ///< one value per period
    kShapeBanded = 1,       ///< one value per band (or FFT line) per period
    kShapeDistribution = 2, ///< per period: the total, then the classes of each band
    kShapeRecord = 3,       ///< a fixed record of floats per period (pure tones, positions, STIPA)
};

/// A measured function: network, time weighting and function code.
class CFunction {
public:
    CFunction() = default;
    CFunction(int network, int timecon, int function)
        : m_Network(network), m_Timecon(timecon), m_Function(function)
    {
    }
    explicit CFunction(const FIP_DATA_TYPE_T &record)
        : m_Network(record.m_Network), m_Timecon(record.m_Timecon), m_Function(record.m_Function)
    {
    }
    /// Parses a function text: the display text that ToString gives without arrays ("LAeq",
    /// "LCF(max)", "Lfeq"), or three numbers "network,timecon,function" (blanks, ';' and braces
    /// allowed around them). A text that is neither gives (0, 0, 0).
    explicit CFunction(const std::string &text);

    bool operator==(const CFunction &other) const = default;

    /// The display text, e.g. "LAeq", "LAF(max)", "Lfeq" (band Leq), "LAF90.0".
    ///
    /// @param percentiles    the report's percentile levels (GetMeasPercVals) or null
    /// @param reverbPars     the reverberation parameters (GetMeasBA_RT_Pars) or null; a
    ///                       reverberation time (codes 23, 24) then shows its evaluation range
    ///                       ("T20"), else plain "T"
    /// @param usePercentiles true: a percentile function (codes 12 to 19) shows its level from
    ///                       @p percentiles ("LAF90.0"); otherwise, or without the array, its
    ///                       slot ("LAF(P6)")
    /// @param style          0; reserved
    std::string ToString(const std::vector<float> *percentiles, const std::vector<float> *reverbPars,
                         bool usePercentiles, int style) const;
    /// ToString(nullptr, nullptr, true, 0).
    std::string ToString() const { return ToString(nullptr, nullptr, true, 0); }

    int m_Network = 0;
    int m_Timecon = 0;
    int m_Function = 0;
};

/// A marker of a report: pauses, events, records, overloads (type 5).
class CMarker {
public:
    int m_Type = 0;
    int m_FirstPrd = 0; ///< counted from the trigger, like the loads
    int m_LastPrd = 0;
    std::string m_Name;

    const std::string &GetName() const { return m_Name; }
    /// Frees a marker list that LoadRptMarker filled.
    static void KillMarkers(std::vector<CMarker> &markers) { std::vector<CMarker>().swap(markers); }
};

/// Marker type of an overload.
constexpr int kMarkerOverload = 5;

/// One report-object entry as a list element (the array form of GetMeasA_Objs).
class CA_Obj {
public:
    int m_Type = -1;
    int m_Count = -1;

    /// The object's text: "GLOBAL", "Report1".."Report5", "PROFILE", "EVENT", "RECORD",
    /// "Reverberation", "Global Event", "WEATHER", "COMMENT", "FFT", "Pure-tone", "BGN", "Rating";
    /// "Unknown" for other types.
    std::string ToString() const;
};

/// One open measurement file.
///
/// State: the selected channel (1 after opening), the selected report object (the channel's
/// first object until SetA_Obj picks one; that choice carries over to the next SetChannel), the
/// current function, the band window of banded loads (m_FirstFrqInx and Set_nFrqs; 0 and 1 at
/// first), data format 2 and transfer format 1.
class FileInterface_T {
public:
    /// Opens @p path: a file of our format, a raw Vex407/Vex412 file, or a project folder (or
    /// its VEX-423.VPF, found in any case of the name).
    ///
    /// @param path      absolute path
    /// @param window    owner window for messages; not used (the reader shows none)
    /// @param interactive  not used
    /// @throw int  a MeasOpenError code
    FileInterface_T(const std::string &path, void *window, bool interactive);
    /// Reads the file open on @p fd (the file MeasurementFileOf names), as the path constructor
    /// reads it, without opening it again: the reader reads through a duplicate of @p fd, which
    /// stays the caller's.
    ///
    /// @throw int  a MeasOpenError code; kMeasOpenFailed when @p fd is no open regular file
    FileInterface_T(int fd, void *window, bool interactive);
    /// Opens a file of our format that the caller has already read whole into @p bytes (a
    /// listing reads small files in one piece): the same checks and answers as opening it by
    /// its path, without reading it again.
    ///
    /// @throw int  a MeasOpenError code; kMeasNotMeasurement when @p bytes are not of our format
    FileInterface_T(std::vector<uint8_t> bytes, void *window, bool interactive);
    ~FileInterface_T();
    FileInterface_T(const FileInterface_T &) = delete;
    FileInterface_T &operator=(const FileInterface_T &) = delete;

    /// Band index of the first value of banded loads (0 for FFT lines). Callers write it.
    int32_t m_FirstFrqInx = 0;

    // ---- selection --------------------------------------------------------------------------

    /// Selects channel 1..4. Non-zero: no such channel; every channel and object query then fails
    /// with kMeasNoChannel until a SetChannel succeeds.
    int SetChannel(int channel);
    /// Selects the @p index-th (zero-based) report object of @p type on the channel.
    int SetA_Obj(int type, int index, bool activate);
    /// Only 2 (32-bit float dB values) is supported.
    int SetDataFormat(int format);
    /// Only 1 is supported.
    int SetXferFormat(int format);
    /// Makes @p function current. kMeasNoSuchFunction when the selected object lacks it (it is
    /// current all the same, so later loads fail with that code).
    int SetFunction(const CFunction &function);
    /// Sets the function code of the current function.
    int SetDataType(int function);
    /// Sets the network of the current function.
    int SetNetwork(int network);
    /// Sets the time weighting of the current function.
    int SetTimecon(int timecon);
    /// Number of bands (or FFT lines) of banded loads, from m_FirstFrqInx on; at least 1.
    int Set_nFrqs(int count);

    // ---- loads ------------------------------------------------------------------------------

    /// Loads @p count periods of the current function from period @p first.
    ///
    /// Per period: broadband 1 value; banded Set_nFrqs values from m_FirstFrqInx; distribution
    /// the total, then the classes of each band of the window (a broadband distribution has one
    /// band); record the whole record. Periods follow each other (period-major).
    /// @param values   caller's buffer
    /// @param bytes    its size in bytes
    /// @param second   not used (may be null)
    int LoadData(int first, int count, float *values, int bytes, float *second, bool wait);
    /// As LoadData for the banded function (network 2) with the current code and time weighting.
    int LoadFrq(int first, int count, float *values, int bytes, bool wait);
    /// As LoadData for the current (broadband) function.
    int LoadNetwork(int first, int count, float *values, int bytes);
    /// Status words of the current function, laid out as its values (bit 0 "@", bit 2 "?");
    /// 0 where the file stores none.
    int LoadStatusBits(int first, int count, uint32_t *words, int bytes);
    /// Markers of the selected report object. Markers between periods @p first and
    /// @p first + @p count - 1 (count 0: all periods) of type @p type (0: every type); @p mode is
    /// not used. The list is replaced.
    int LoadRptMarker(int first, int count, int type, int mode, std::vector<CMarker> &markers);

    // ---- file ---------------------------------------------------------------------------------

    int GetInstrumentType(int &type) const;
    int GetMeasMode(int &mode) const;
    /// The measurement mode as text (e.g. "Level", "Sound power").
    int GetMeasMode(std::string &text) const;
    /// The three parts of the measurement name.
    int GetMeasName(std::string (&names)[3]) const;
    int GetMeasName(std::array<std::string, 3> &names) const;
    /// The instrument's serial number (@p a, 0 when unknown) and a second id.
    int GetUniqueInstrumentId(uint32_t &a, uint32_t &b) const;

    int GetMeasBA_MeasType(std::string &text) const;
    int GetMeasBA_ExcitationType(std::string &text) const;
    int GetMeasBA_RatingFormula(std::string &text) const;
    int GetMeasBA_RatingResolution(std::string &text) const;
    int GetMeasBA_BGN_Correction(std::string &text) const;
    int GetMeasBA_MicCorrection(std::string &text) const;
    int GetMeasBA_RoomArea(float &area) const;
    int GetMeasBA_RoomVolume(float &volume) const;

    int GetMeasSurfaceType(std::string &text) const;
    int GetMeasSurfaceLength(float &metres) const;
    int GetMeasSurfaceWidth(float &metres) const;
    int GetMeasSurfaceHeight(float &metres) const;
    int GetMeasSurfaceDistance(float &metres) const;

    /// Audiometer calibration; all 0 when the file holds none (result 0 all the same).
    int GetMeasAudioMeterCalibrationValues(float &frequency, float &distortion, float &level) const;

    // ---- channel ------------------------------------------------------------------------------

    /// Report objects of the channel: one entry per type in order of first appearance, then an
    /// entry of type -1. At most @p bytes / 8 entries are written, the last always type -1. A
    /// channel without objects gives {-1, -1} in entry 0.
    int GetMeasA_Objs(FIP_A_OBJ_T *entries, int bytes) const;
    /// The same list as CA_Obj elements, ending with an element of type -1.
    int GetMeasA_Objs(std::vector<CA_Obj> &objects) const;
    /// Zero-based indexes of the channel's FFT objects (type 13), in list order.
    int GetFFT_IndexArray(std::vector<int> &indexes) const;
    /// Zero-based indexes of the channel's pure-tone objects (type 14), in list order.
    int GetPureToneIndexArray(std::vector<int> &indexes) const;
    int GetMeasFullscale(float &db) const;
    int GetMeasSens(float &db) const;
    /// 0 with the bandwidth code (1 octave, 2 third octave, 3 1/12, 4 1/24) for banded data;
    /// kMeasNotPresent for broadband data.
    int GetMeasBandwidth(int &code) const;
    int GetMeasLowerFrq(int &band) const;
    int GetMeasUpperFrq(int &band) const;
    /// Band index of entry 0 of the correction table.
    int GetFrqBaseIndex(int &band) const;
    int GetMeasBA_CorrectionTable(std::vector<float> &table, std::string &text) const;
    /// Band index of frequency @p hz in the channel's bandwidth (octave if broadband).
    int Frq2FrqInx(double hz) const;

    /// Text of band @p band for bandwidth @p bandwidth put through @p format (one %s), e.g.
    /// "1.0 kHz".
    std::string GetFrqStr(const char *format, int band, int bandwidth, bool withUnit, int style) const;
    /// The same with the channel's bandwidth.
    int GetFrqStr(std::string &text, const char *format, int band, bool withUnit) const;

    // ---- report object ------------------------------------------------------------------------

    int GetMeas_nFunctions(int &count) const;
    int GetMeasFunction(FIP_DATA_TYPE_T &record, int index) const;
    int GetMeasFunction(CFunction &function, int index) const;
    bool IsFunctionMeasured(const CFunction &function) const;
    int GetMeas_nPrds(int &count) const;
    int GetMeasPrdsBfTrig(int &count) const;
    /// The object's period length; zero for a joined object whose periods lasted differently
    /// (GetMeasPrdLengthRuns tells each one's).
    int GetMeasPrdLength(dur_t &length) const;
    /// The length of the zero-based period @p index (not counted from the trigger): its own
    /// where the object stores one per period, else the object's period length.
    int GetMeasPrdLength(dur_t &length, int index) const;
    /// The periods' lengths as runs of equal ones, in period order: one run of every period
    /// with the object's period length unless the object stores one per period.
    int GetMeasPrdLengthRuns(std::vector<PeriodLengthRun> &runs) const;
    int GetMeasTrigTime(vex_time_t &time, bool local) const;
    int GetMeasDuration(dur_t &duration) const;
    /// Time of the zero-based period @p index (not counted from the trigger).
    int Prd2AbsTime(vex_time_t &time, int index) const;
    int GetMeasPercVals(std::vector<float> &levels) const;
    int GetMeasBA_RT_Pars(std::vector<float> &pars) const;
    int GetMeas_nDistributionClasses(int &count) const;
    int GetDistributionClassStr(std::string &text, int classIndex) const;
    int GetMeas_nFFT_Lines(int &count) const;
    int GetFFT_LineStr(std::string &text, int line) const;
    int GetMeasFFT_nAverages(int &count) const;
    int GetMeas_nPureTones(int &count) const;
    /// Reference-curve flags: RefCurveFlag bits (0x80 evaluated, 0x10 above the upper curve,
    /// 0x01 below the lower).
    int GetMeasOutsideRefCurves(int &flags) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

/// The file FileInterface_T opens for @p path: the project file of a project folder (its
/// VEX-423.VPF, found in any case of the name), else @p path itself.
///
/// @throw int  kMeasOpenFailed for a folder without a project file
std::string MeasurementFileOf(const std::string &path);

/// Joins measurement files of our format into @p target.
///
/// All sources must be of one instrument type among 7, 10, 11 and 12. The target holds the
/// first source's file information, and per channel the report objects of every source in the
/// order of @p sources; the parts of a global report or a profile that can be read as one
/// become one object holding their periods in order (docs/measurement-file-format.md, "Joined
/// files"). Written to a temporary file in the target's folder and renamed over the target, so
/// a failure never leaves a partial target.
/// @param writeError  when not null: the errno of the step that failed to write, close or rename
///                    the target (ENOSPC for a full folder), 0 when no such step failed
/// @return 0 on success, else a MeasResult or MeasOpenError code (kMeasWriteError when the
///         target could not be written)
int MeasJoin(const std::vector<std::string> &sources, const std::string &target, int *writeError = nullptr);

/// MeasJoin for files that must convert whole: joins only when, in every channel, the parts of
/// the global report and those of the profile each become one object; otherwise nothing is
/// written and the result is kMeasNotJoinable.
/// @param refusal  when not null and the result is kMeasNotJoinable: which parts cannot be one
///                 object and why ("channel 1: the GLOBAL report of /d/b.vbf measured other
///                 functions or settings than that of /d/a.vbf")
/// @param target   the empty text only checks the sources (0 when they join whole)
int MeasJoinWhole(const std::vector<std::string> &sources, const std::string &target, int *writeError,
                  std::string *refusal);
