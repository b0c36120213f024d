/*
 * Opens one measurement file and answers queries about it. Each constructor fills the parsed
 * structures, keeps a source for the values and then selects channel 1. Descriptions come straight
 * from the parsed structures, while measured values, status words and stored per-period lengths
 * and times are read from the source on demand. Selection runs from channel to report object to
 * function: the first two are pointers into the parsed file, the function is a plain key looked up
 * again at each load. Value and status loads meet in Impl::load, which maps trigger-relative
 * periods and a band window onto stored rows. Opening fails by throwing an int code, while later
 * queries return one.
 */
#include "platform/measreader/bands_p.h"
#include "platform/measreader/projectfile.h"
#include "platform/measreader/format_p.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/parse_p.h"
#include "platform/measreader/raw_p.h"
#include "platform/measreader/timecalc_p.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <strings.h>

// load() copies file bytes into the caller's floats and status words with memcpy and no byte swap,
// so a big-endian build has to stop here.
static_assert(std::endian::native == std::endian::little, "values are copied as stored (little-endian)");

using namespace measreader;

// Covers both the codes that calls return and those thrown while opening, so a caught int can be
// passed in directly. The texts are string literals: they live as long as the program and must not
// be freed.
const char *MeasResultText(int code)
{
    switch (code) {
    case kMeasOk:
        return "OK";
    case kMeasNoSuchChannel:
        return "No such channel";
    case kMeasNoChannel:
        return "No channel selected";
    case kMeasNoSuchObject:
        return "No such report object";
    case kMeasNoObject:
        return "No report object selected";
    case kMeasNoSuchFunction:
        return "Function not measured";
    case kMeasOutOfRange:
        return "Request outside the stored data";
    case kMeasBufferTooSmall:
        return "Buffer too small";
    case kMeasBadArgument:
        return "Bad argument";
    case kMeasNotPresent:
        return "Not present in the file";
    case kMeasNotSupported:
        return "Not supported";
    case kMeasReadError:
        return "File read error";
    case kMeasWriteError:
        return "File write error";
    case kMeasNotJoinable:
        return "The files cannot be joined into one file of whole reports";
    case kMeasOpenFailed:
        return "Cannot open the file";
    case kMeasNotMeasurement:
        return "Not a measurement file";
    case kMeasBadVersion:
        return "Unknown measurement file version";
    case kMeasCorrupt:
        return "Corrupt measurement file";
    default:
        return "Unknown error";
    }
}

// Resolves a folder to the project file inside it. A path that is not a directory, including one
// that does not exist, comes back unchanged, so its failure shows up when the file is opened.
std::string MeasurementFileOf(const std::string &path)
{
    // With an error_code, is_directory returns false instead of throwing a filesystem_error, which
    // keeps int the type of error raised here.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return path;
    if (std::string project = FindProjectFile(path); !project.empty())
        return project;
    // Handlers match a thrown type without integral conversions, so the cast makes sure that catch
    // (int) sees this.
    throw int(kMeasOpenFailed);
}

namespace {

// Fallback wording for files that carry no mode text of their own. The instrument type is tested
// first because kTypeVex423 has its own two texts and must not reach the general switch.
const char *defaultModeText(int instrumentType, int mode)
{
    if (instrumentType == kTypeVex423)
        return mode == kModeSoundPower ? "Building acoustics project" : "Project";
    switch (mode) {
    case kModeLevel:
        return "Level";
    case kModeSoundPower:
        return "Sound power";
    case kModeReverberation:
        return "Reverberation";
    case kModeBASurvey:
        return "Building acoustics";
    case kModeSTIPA:
        return "STIPA";
    case kModeFFT:
        return "FFT";
    default:
        return "Unknown";
    }
}

} // namespace

// Holds the parsed file together with the current selection. channel and object point into file,
// so file must not be replaced or its vectors resized while they are set; a change of channel has
// to go through selectObject() so that object never belongs to another channel.
struct FileInterface_T::Impl {
    ParsedFile file;
    std::unique_ptr<ValueSource> source; ///< where the values are read from

    const ParsedChannel *channel = nullptr;          ///< null after a failed SetChannel
    std::optional<std::pair<int, int>> chosenObject; ///< SetA_Obj's (type, index); kept across channels
    // Null when there is no channel, when the channel has no objects, or when it lacks the
    // remembered choice.
    const ParsedObject *object = nullptr;
    // What the next load asks for. It need not exist in the current object; load() checks that.
    CFunction function;
    // Width of the band window in bands, used only for shapes that load() treats as windowed.
    // Set_nFrqs keeps it at 1 or more.
    int nFrqs = 1;
    // Reused between loads to save allocations, so two loads on the same reader must not run at
    // the same time.
    std::vector<uint8_t> scratch;

    // Finds the object again after the channel changed. Without an explicit choice the first
    // object is taken. With one, the same type and index are sought in the new channel, and a miss
    // leaves object null but keeps the choice, so returning to a channel that has it restores it.
    void selectObject()
    {
        object = nullptr;
        if (!channel)
            return;
        if (!chosenObject) {
            if (!channel->objects.empty())
                object = &channel->objects.front();
            return;
        }
        // The index counts only objects of the wanted type, because && skips seen++ for other
        // types. With objects of types 1, 3, 3 the choice (3, 1) passes the second object with
        // seen at 0 and stops at the third.
        int seen = 0;
        for (const auto &o : channel->objects)
            if (o.info.type == chosenObject->first && seen++ == chosenObject->second) {
                object = &o;
                return;
            }
    }

    /// Reads the file @p opened: a file of our format keeps it for its values; a raw file is
    /// read through it once and decoded.
    /// @throw int a MeasOpenError code
    void open(std::unique_ptr<FileSource> opened)
    {
        // The magic test decides the route. Our own format hands its source over for later value
        // reads, whereas openRawFile gets the descriptor and fills both file and source itself.
        if (hasMagic(*opened)) {
            file = parseFile(*opened);
            source = std::move(opened);
        } else if (!openRawFile(opened->descriptor(), file, source)) {
            throw int(kMeasNotMeasurement);
        }
    }

    // Callers write "if (int r = needChannel()) return r;", which works only while kMeasOk is
    // zero.
    int needChannel() const { return channel ? kMeasOk : kMeasNoChannel; }
    // Tests the channel first, so a caller learns which of the two selections is missing.
    int needObject() const
    {
        if (!channel)
            return kMeasNoChannel;
        return object ? kMeasOk : kMeasNoObject;
    }

    // Compares the whole CFunction, so function, time constant and network have to match together.
    // Null means either no object or no such function; callers that must tell these apart call
    // needObject() first.
    const ParsedFunction *find(const CFunction &f) const
    {
        if (!object)
            return nullptr;
        for (const auto &pf : object->functions)
            if (pf.info.function == f)
                return &pf;
        return nullptr;
    }

    template <typename T>
    int load(const CFunction &f, int firstBand, int first, int count, T *out, int bytes, bool status);
};

// Copies count periods, starting at first relative to the trigger, into out. A request that only
// partly overlaps the stored periods or bands succeeds, with the rest padded; one with no overlap
// is kMeasOutOfRange. T is float for values and uint32_t for status words, both four bytes, which
// the raw copies depend on.
template <typename T>
int FileInterface_T::Impl::load(const CFunction &f, int firstBand, int first, int count, T *out, int bytes,
                                bool status)
{
    if (int r = needObject())
        return r;
    const ParsedFunction *pf = find(f);
    if (!pf)
        return kMeasNoSuchFunction;
    if (!out || count <= 0 || bytes < 0)
        return kMeasBadArgument;
    const FunctionInfo &info = pf->info;

    // Which stored floats of a period go out, and where: a band window for banded shapes, the
    // whole period otherwise.
    const int64_t storedPerPeriod = info.valuesPerPeriod();
    int64_t outPerPeriod = storedPerPeriod;
    bool windowed = false;
    int64_t windowFirst = 0, windowCount = 0;
    // A distribution is windowed only when it has more than one band. With a single band its whole
    // row goes out and nFrqs plays no part.
    if (info.shape == kShapeBanded || (info.shape == kShapeDistribution && info.bands > 1)) {
        windowed = true;
        // The window start becomes relative to the first stored band and may be negative. With
        // stored bands starting at 14, a request for 5 bands from 12 gives -2: two padded bands,
        // then stored bands 0 to 2.
        windowFirst = int64_t(firstBand) - info.firstBand;
        windowCount = nFrqs;
        // Refuses a window that misses the stored bands entirely. Past this point at least one
        // band overlaps, so the copy lengths below are positive.
        if (windowFirst + windowCount <= 0 || windowFirst >= info.bands)
            return kMeasOutOfRange;
        // A distribution row is one total followed by the classes of each band in turn, so 10
        // classes over a 3-band window need 1 + 10 * 3 = 31 values per period.
        outPerPeriod = info.shape == kShapeBanded ? windowCount : 1 + int64_t(info.classes) * windowCount;
    }
    // The buffer must hold the full request, padding included, even if few of the periods are
    // stored. The comparison is in whole elements, so leftover bytes at the end do not count.
    const int64_t needed = int64_t(count) * outPerPeriod;
    if (needed > int64_t(bytes) / int64_t(sizeof(T)))
        return kMeasBufferTooSmall;

    // Period 0 is the trigger, while rows are stored from the earliest period, so the count before
    // the trigger is added. With 10 periods before it, first = -15 and count = 10 give indexes -5
    // to 4; rows 0 to 4 are read and the first five output periods stay padded. The 64-bit type
    // keeps the sums from overflowing.
    const int64_t before = object->info.periodsBeforeTrigger;
    const int64_t firstIndex = int64_t(first) + before;
    const int64_t lastIndex = firstIndex + count; // exclusive
    const int64_t from = std::max<int64_t>(firstIndex, 0);
    const int64_t to = std::min<int64_t>(lastIndex, info.periods);
    if (from >= to)
        return kMeasOutOfRange;

    // Read the stored periods into scratch first, so a failing read leaves the buffer untouched.
    const uint64_t base = status ? pf->statusOffset : pf->valueOffset;
    const uint64_t rowBytes = uint64_t(storedPerPeriod) * 4;
    const uint64_t span = uint64_t(to - from) * rowBytes;
    // A function stored without status words still answers a status request, with zeros and no
    // file access. Status rows have the same layout as value rows, so the copying below serves
    // both.
    if (status && !info.hasStatus) {
        scratch.assign(span, 0);
    } else {
        scratch.resize(span);
        if (!source->read(base + uint64_t(from) * rowBytes, scratch.data(), span))
            return kMeasReadError;
    }

    // Fills the whole requested area first, so periods and bands outside the stored range keep
    // this pad after the copies. Status words use 0, because the missing-value number would read
    // as set bits.
    const T pad = status ? T(0) : T(kMissingValue);
    std::fill(out, out + needed, pad);
    for (int64_t p = from; p < to; ++p) {
        const uint8_t *row = scratch.data() + uint64_t(p - from) * rowBytes;
        // Placed by the distance from the requested start, not from the first row read, which
        // leaves the gap for padded leading periods.
        T *dst = out + (p - firstIndex) * outPerPeriod;
        if (!windowed) {
            std::memcpy(dst, row, size_t(rowBytes));
            continue;
        }
        // The overlap of window and stored bands, in stored band numbers with b1 exclusive. In the
        // example of -2 and 5 bands it is 0 to 3, and the copy starts at b0 - windowFirst = 2 in
        // the output.
        const int64_t b0 = std::max<int64_t>(windowFirst, 0);
        const int64_t b1 = std::min<int64_t>(windowFirst + windowCount, info.bands);
        if (info.shape == kShapeBanded) {
            std::memcpy(dst + (b0 - windowFirst), row + b0 * 4, size_t(b1 - b0) * 4);
        } else {
            // The total precedes the bands and is not tied to one, so it is copied wherever the
            // window lies.
            std::memcpy(dst, row, 4); // the total
            const int64_t classes = info.classes;
            // Bands move as blocks of classes, and the 1 on each side steps over the total. With
            // 10 classes, stored band 2 starts at value 21 of the row.
            std::memcpy(dst + 1 + (b0 - windowFirst) * classes, row + (1 + b0 * classes) * 4,
                        size_t((b1 - b0) * classes) * 4);
        }
    }
    return kMeasOk;
}

FileInterface_T::FileInterface_T(const std::string &path, void *window, bool interactive)
    : m_Impl(std::make_unique<Impl>())
{
    // Opening has to come before SetChannel, which takes pointers into the parsed file. The result
    // of SetChannel is ignored on purpose of the flow: a file without a channel 1 still opens,
    // with nothing selected.
    m_Impl->open(std::make_unique<FileSource>(MeasurementFileOf(path)));
    SetChannel(1);
}

FileInterface_T::FileInterface_T(int fd, void *window, bool interactive) : m_Impl(std::make_unique<Impl>())
{
    m_Impl->open(std::make_unique<FileSource>(fd));
    SetChannel(1);
}

FileInterface_T::FileInterface_T(std::vector<uint8_t> bytes, void *window, bool interactive)
    : m_Impl(std::make_unique<Impl>())
{
    // There is no descriptor here to pass to openRawFile, so only data in our own format is
    // accepted. The source takes over the bytes because later loads read their values from it.
    auto source = std::make_unique<MemorySource>(std::move(bytes));
    if (!hasMagic(*source))
        throw int(kMeasNotMeasurement);
    m_Impl->file = parseFile(*source);
    m_Impl->source = std::move(source);
    SetChannel(1);
}

// Defined here because unique_ptr<Impl> needs the complete Impl to delete it, and Impl is only
// complete in this file.
FileInterface_T::~FileInterface_T() = default;

// ---- selection ------------------------------------------------------------------------------

int FileInterface_T::SetChannel(int channel)
{
    // Cleared first, so an unknown number leaves no channel and no object selected instead of the
    // previous ones. The loop does not stop at a match, so among channels with equal numbers the
    // last one wins.
    m_Impl->channel = nullptr;
    for (const auto &c : m_Impl->file.channels)
        if (c.info.number == channel)
            m_Impl->channel = &c;
    m_Impl->selectObject();
    return m_Impl->channel ? kMeasOk : kMeasNoSuchChannel;
}

// Selects the index-th object of a type, counted from 0 within that type, and remembers the pair
// for later channel changes. A failed call changes nothing: the earlier object and the remembered
// choice both stay.
int FileInterface_T::SetA_Obj(int type, int index, bool activate)
{
    if (int r = m_Impl->needChannel())
        return r;
    if (index < 0)
        return kMeasBadArgument;
    int seen = 0;
    for (const auto &o : m_Impl->channel->objects)
        if (o.info.type == type && seen++ == index) {
            m_Impl->chosenObject = std::make_pair(type, index);
            m_Impl->object = &o;
            return kMeasOk;
        }
    return kMeasNoSuchObject;
}

// Accepts the one supported value and stores nothing, so the call works as a check and has no
// influence on loads. SetXferFormat behaves the same way.
int FileInterface_T::SetDataFormat(int format)
{
    return format == 2 ? kMeasOk : kMeasNotSupported;
}

int FileInterface_T::SetXferFormat(int format)
{
    return format == 1 ? kMeasOk : kMeasNotSupported;
}

int FileInterface_T::SetFunction(const CFunction &function)
{
    // Stored before the checks, so the function stays selected even when an error is returned. It
    // can then become valid after a change of object or channel.
    m_Impl->function = function;
    if (int r = m_Impl->needObject())
        return r;
    return m_Impl->find(function) ? kMeasOk : kMeasNoSuchFunction;
}

// This setter and the two below change one part of the key without a lookup, since the key may be
// incomplete between calls. A combination that was not measured is reported by the next load.
int FileInterface_T::SetDataType(int function)
{
    m_Impl->function.m_Function = function;
    return kMeasOk;
}

int FileInterface_T::SetNetwork(int network)
{
    m_Impl->function.m_Network = network;
    return kMeasOk;
}

int FileInterface_T::SetTimecon(int timecon)
{
    m_Impl->function.m_Timecon = timecon;
    return kMeasOk;
}

// A count below 1 is refused and the earlier width kept, as load() needs a window of at least one
// band.
int FileInterface_T::Set_nFrqs(int count)
{
    if (count < 1)
        return kMeasBadArgument;
    m_Impl->nFrqs = count;
    return kMeasOk;
}

// ---- loads ----------------------------------------------------------------------------------

int FileInterface_T::LoadData(int first, int count, float *values, int bytes, float *second, bool wait)
{
    return m_Impl->load(m_Impl->function, m_FirstFrqInx, first, count, values, bytes, false);
}

int FileInterface_T::LoadFrq(int first, int count, float *values, int bytes, bool wait)
{
    // Works on a copy, so the selected network is still in force for the next LoadData or
    // LoadNetwork.
    CFunction banded = m_Impl->function;
    banded.m_Network = 2;
    return m_Impl->load(banded, m_FirstFrqInx, first, count, values, bytes, false);
}

int FileInterface_T::LoadNetwork(int first, int count, float *values, int bytes)
{
    return m_Impl->load(m_Impl->function, m_FirstFrqInx, first, count, values, bytes, false);
}

int FileInterface_T::LoadStatusBits(int first, int count, uint32_t *words, int bytes)
{
    return m_Impl->load(m_Impl->function, m_FirstFrqInx, first, count, words, bytes, true);
}

// Collects the markers that overlap the periods first to first + count - 1. Type 0 accepts markers
// of any type, and count 0 drops the range test. The caller's list is cleared only once the checks
// have passed.
int FileInterface_T::LoadRptMarker(int first, int count, int type, int mode, std::vector<CMarker> &markers)
{
    if (int r = m_Impl->needObject())
        return r;
    if (count < 0)
        return kMeasBadArgument;
    markers.clear();
    const int64_t last = int64_t(first) + count - 1;
    for (const auto &m : m_Impl->object->info.markers) {
        if (type != 0 && m.m_Type != type)
            continue;
        // Both ends are inclusive. For first = 10 and count = 5 the last period is 14, so a marker
        // over 14 to 20 is kept and one over 15 to 20 is skipped.
        if (count > 0 && (m.m_LastPrd < first || m.m_FirstPrd > last))
            continue;
        markers.push_back(m);
    }
    return kMeasOk;
}

// ---- file -----------------------------------------------------------------------------------

int FileInterface_T::GetInstrumentType(int &type) const
{
    type = m_Impl->file.info.instrumentType;
    return kMeasOk;
}

int FileInterface_T::GetMeasMode(int &mode) const
{
    mode = m_Impl->file.info.mode;
    return kMeasOk;
}

int FileInterface_T::GetMeasMode(std::string &text) const
{
    const FileInfo &info = m_Impl->file.info;
    // Text stored in the file wins; the built-in wording only stands in when it is empty.
    text = info.modeText.empty() ? defaultModeText(info.instrumentType, info.mode) : info.modeText;
    return kMeasOk;
}

int FileInterface_T::GetMeasName(std::string (&names)[3]) const
{
    for (int i = 0; i < 3; ++i)
        names[i] = m_Impl->file.info.names[size_t(i)];
    return kMeasOk;
}

int FileInterface_T::GetMeasName(std::array<std::string, 3> &names) const
{
    names = m_Impl->file.info.names;
    return kMeasOk;
}

int FileInterface_T::GetUniqueInstrumentId(uint32_t &a, uint32_t &b) const
{
    a = m_Impl->file.info.instrumentId;
    b = m_Impl->file.info.instrumentId2;
    return kMeasOk;
}

namespace {

// Shared by the getters for optional blocks. If the file lacks the block, get is not called, so
// the caller's variable keeps its old value and the code is kMeasNotPresent.
template <typename T, typename F> int fromBlock(const std::optional<T> &block, F get)
{
    if (!block)
        return kMeasNotPresent;
    get(*block);
    return kMeasOk;
}

} // namespace

int FileInterface_T::GetMeasBA_MeasType(std::string &text) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { text = b.measType; });
}

int FileInterface_T::GetMeasBA_ExcitationType(std::string &text) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { text = b.excitationType; });
}

int FileInterface_T::GetMeasBA_RatingFormula(std::string &text) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { text = b.ratingFormula; });
}

int FileInterface_T::GetMeasBA_RatingResolution(std::string &text) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { text = b.ratingResolution; });
}

int FileInterface_T::GetMeasBA_BGN_Correction(std::string &text) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { text = b.bgnCorrection; });
}

int FileInterface_T::GetMeasBA_MicCorrection(std::string &text) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { text = b.micCorrection; });
}

int FileInterface_T::GetMeasBA_RoomArea(float &area) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { area = b.roomArea; });
}

int FileInterface_T::GetMeasBA_RoomVolume(float &volume) const
{
    return fromBlock(m_Impl->file.info.buildingAcoustics, [&](const auto &b) { volume = b.roomVolume; });
}

int FileInterface_T::GetMeasSurfaceType(std::string &text) const
{
    return fromBlock(m_Impl->file.info.surface, [&](const auto &s) { text = s.type; });
}

int FileInterface_T::GetMeasSurfaceLength(float &metres) const
{
    return fromBlock(m_Impl->file.info.surface, [&](const auto &s) { metres = s.length; });
}

int FileInterface_T::GetMeasSurfaceWidth(float &metres) const
{
    return fromBlock(m_Impl->file.info.surface, [&](const auto &s) { metres = s.width; });
}

int FileInterface_T::GetMeasSurfaceHeight(float &metres) const
{
    return fromBlock(m_Impl->file.info.surface, [&](const auto &s) { metres = s.height; });
}

int FileInterface_T::GetMeasSurfaceDistance(float &metres) const
{
    return fromBlock(m_Impl->file.info.surface, [&](const auto &s) { metres = s.distance; });
}

int FileInterface_T::GetMeasAudioMeterCalibrationValues(float &frequency, float &distortion,
                                                        float &level) const
{
    // Unlike the block getters above, a missing block is no error here: the outputs are set from a
    // default Audiometer and the call returns kMeasOk.
    const Audiometer a = m_Impl->file.info.audiometer.value_or(Audiometer{});
    frequency = a.frequency;
    distortion = a.distortion;
    level = a.level;
    return kMeasOk;
}

// ---- channel --------------------------------------------------------------------------------

namespace {

/// The channel's objects as (type, count) in order of first appearance.
std::vector<std::pair<int, int>> objectTypes(const ParsedChannel &channel)
{
    // A linear search keeps the order of first appearance, which a sorted map would lose. Object
    // types 1, 3, 1 give (1, 2), (3, 1).
    std::vector<std::pair<int, int>> types;
    for (const auto &o : channel.objects) {
        auto it =
            std::find_if(types.begin(), types.end(), [&](const auto &t) { return t.first == o.info.type; });
        if (it == types.end())
            types.emplace_back(o.info.type, 1);
        else
            ++it->second;
    }
    return types;
}

std::vector<int> indexesOf(const ParsedChannel &channel, int type)
{
    // Numbers objects within their own type, giving 0, 1, 2 and so on. These are the indexes
    // SetA_Obj expects, not positions in the channel's object list.
    std::vector<int> indexes;
    int n = 0;
    for (const auto &o : channel.objects)
        if (o.info.type == type)
            indexes.push_back(n++);
    return indexes;
}

} // namespace

int FileInterface_T::GetMeasA_Objs(FIP_A_OBJ_T *entries, int bytes) const
{
    if (int r = m_Impl->needChannel())
        return r;
    // At least one entry must fit, because the closing entry is written even for a channel without
    // objects.
    if (!entries || bytes < int(sizeof(FIP_A_OBJ_T)))
        return kMeasBufferTooSmall;
    const size_t capacity = size_t(bytes) / sizeof(FIP_A_OBJ_T);
    const auto types = objectTypes(*m_Impl->channel);
    size_t n = 0;
    // Keeps one slot free for the closing -1 entry. A buffer of 3 entries with 4 types present
    // receives two types and the end mark, and the shortened list still returns kMeasOk.
    for (; n < types.size() && n + 1 < capacity; ++n) {
        entries[n].m_Type = types[n].first;
        entries[n].m_Count = types[n].second;
    }
    entries[n].m_Type = -1;
    entries[n].m_Count = -1;
    return kMeasOk;
}

int FileInterface_T::GetMeasA_Objs(std::vector<CA_Obj> &objects) const
{
    if (int r = m_Impl->needChannel())
        return r;
    objects.clear();
    for (const auto &[type, count] : objectTypes(*m_Impl->channel))
        objects.push_back(CA_Obj{type, count});
    // A default CA_Obj closes the list as the -1 entry does in the array form, so the vector is
    // one longer than the number of types.
    objects.push_back(CA_Obj{});
    return kMeasOk;
}

int FileInterface_T::GetFFT_IndexArray(std::vector<int> &indexes) const
{
    if (int r = m_Impl->needChannel())
        return r;
    // A channel with no object of this type gives an empty list and kMeasOk, not an error.
    indexes = indexesOf(*m_Impl->channel, 13);
    return kMeasOk;
}

int FileInterface_T::GetPureToneIndexArray(std::vector<int> &indexes) const
{
    if (int r = m_Impl->needChannel())
        return r;
    indexes = indexesOf(*m_Impl->channel, 14);
    return kMeasOk;
}

int FileInterface_T::GetMeasFullscale(float &db) const
{
    if (int r = m_Impl->needChannel())
        return r;
    db = m_Impl->channel->info.fullscale;
    return kMeasOk;
}

int FileInterface_T::GetMeasSens(float &db) const
{
    if (int r = m_Impl->needChannel())
        return r;
    db = m_Impl->channel->info.sensitivity;
    return kMeasOk;
}

int FileInterface_T::GetMeasBandwidth(int &code) const
{
    if (int r = m_Impl->needChannel())
        return r;
    // Zero stands for a bandwidth that is not stored. Frq2FrqInx and GetFrqStr put 1 in its place
    // instead of failing.
    if (m_Impl->channel->info.bandwidth == 0)
        return kMeasNotPresent;
    code = m_Impl->channel->info.bandwidth;
    return kMeasOk;
}

int FileInterface_T::GetMeasLowerFrq(int &band) const
{
    if (int r = m_Impl->needChannel())
        return r;
    band = m_Impl->channel->info.lowerBand;
    return kMeasOk;
}

int FileInterface_T::GetMeasUpperFrq(int &band) const
{
    if (int r = m_Impl->needChannel())
        return r;
    band = m_Impl->channel->info.upperBand;
    return kMeasOk;
}

int FileInterface_T::GetFrqBaseIndex(int &band) const
{
    if (int r = m_Impl->needChannel())
        return r;
    band = m_Impl->channel->info.correctionBase;
    return kMeasOk;
}

int FileInterface_T::GetMeasBA_CorrectionTable(std::vector<float> &table, std::string &text) const
{
    if (int r = m_Impl->needChannel())
        return r;
    table = m_Impl->channel->info.correction;
    text = m_Impl->channel->info.correctionText;
    return kMeasOk;
}

// Works without a channel too, falling back to bandwidth 1, because an int index leaves no room
// for an error code.
int FileInterface_T::Frq2FrqInx(double hz) const
{
    const int bandwidth =
        m_Impl->channel && m_Impl->channel->info.bandwidth ? m_Impl->channel->info.bandwidth : 1;
    return bandIndexOf(hz, bandwidth);
}

std::string FileInterface_T::GetFrqStr(const char *format, int band, int bandwidth, bool withUnit,
                                       int style) const
{
    // Only the one %s is filled in; the format never reaches printf.
    const std::string name = bandName(band, bandwidth);
    std::string text = format ? format : "%s";
    // Only the first %s is replaced and other percent signs stay as text: "%s at %d" keeps its %d.
    // A null format yields the bare band name.
    if (auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

int FileInterface_T::GetFrqStr(std::string &text, const char *format, int band, bool withUnit) const
{
    if (int r = m_Impl->needChannel())
        return r;
    const int bandwidth = m_Impl->channel->info.bandwidth ? m_Impl->channel->info.bandwidth : 1;
    text = GetFrqStr(format, band, bandwidth, withUnit, 0);
    return kMeasOk;
}

// ---- report object --------------------------------------------------------------------------

int FileInterface_T::GetMeas_nFunctions(int &count) const
{
    if (int r = m_Impl->needObject())
        return r;
    count = int(m_Impl->object->functions.size());
    return kMeasOk;
}

int FileInterface_T::GetMeasFunction(FIP_DATA_TYPE_T &record, int index) const
{
    if (int r = m_Impl->needObject())
        return r;
    const auto &functions = m_Impl->object->functions;
    // The index is the position in the object's function list, valid from 0 to the count from
    // GetMeas_nFunctions minus 1.
    if (index < 0 || size_t(index) >= functions.size())
        return kMeasBadArgument;
    const FunctionInfo &info = functions[size_t(index)].info;
    // Resets the record first, so fields not assigned below hold no leftovers from the caller.
    record = FIP_DATA_TYPE_T{};
    record.m_Index = index;
    record.m_Shape = info.shape;
    record.m_Function = int16_t(info.function.m_Function);
    record.m_Timecon = int16_t(info.function.m_Timecon);
    record.m_Network = int16_t(info.function.m_Network);
    return kMeasOk;
}

int FileInterface_T::GetMeasFunction(CFunction &function, int index) const
{
    // Goes through the record form, so both overloads share one range check and report the same
    // codes. On failure the caller's function is left alone.
    FIP_DATA_TYPE_T record;
    if (int r = GetMeasFunction(record, index))
        return r;
    function = CFunction(record);
    return kMeasOk;
}

// With no channel or object selected the answer is simply false, as find() returns null for that
// as well.
bool FileInterface_T::IsFunctionMeasured(const CFunction &function) const
{
    return m_Impl->find(function) != nullptr;
}

// Generates getters that differ only in output type and field. expr is pasted into the body and
// refers to the local o there, so that name must match the uses below. Each getter copies its
// field and leaves out untouched when no object is selected.
#define VEXHAUL_OBJECT_FIELD(call, type, expr)                                                               \
    int FileInterface_T::call(type &out) const                                                               \
    {                                                                                                        \
        if (int r = m_Impl->needObject())                                                                    \
            return r;                                                                                        \
        const ObjectInfo &o = m_Impl->object->info;                                                          \
        out = expr;                                                                                          \
        return kMeasOk;                                                                                      \
    }

VEXHAUL_OBJECT_FIELD(GetMeas_nPrds, int, o.periods)
VEXHAUL_OBJECT_FIELD(GetMeasPrdsBfTrig, int, o.periodsBeforeTrigger)
VEXHAUL_OBJECT_FIELD(GetMeasPrdLength, dur_t, o.periodLength)
VEXHAUL_OBJECT_FIELD(GetMeasDuration, dur_t, o.duration)
VEXHAUL_OBJECT_FIELD(GetMeasPercVals, std::vector<float>, o.percentiles)
VEXHAUL_OBJECT_FIELD(GetMeasBA_RT_Pars, std::vector<float>, o.reverbPars)
VEXHAUL_OBJECT_FIELD(GetMeas_nDistributionClasses, int, o.distributionClasses)
VEXHAUL_OBJECT_FIELD(GetMeas_nFFT_Lines, int, o.fftLines)
VEXHAUL_OBJECT_FIELD(GetMeasFFT_nAverages, int, o.fftAverages)
VEXHAUL_OBJECT_FIELD(GetMeas_nPureTones, int, o.pureTones)
VEXHAUL_OBJECT_FIELD(GetMeasOutsideRefCurves, int, o.refCurveFlags)

#undef VEXHAUL_OBJECT_FIELD

int FileInterface_T::GetMeasPrdLength(dur_t &length, int index) const
{
    if (int r = m_Impl->needObject())
        return r;
    const ParsedObject &o = *m_Impl->object;
    // The index counts from the first stored period, so 0 is the earliest one and not the trigger,
    // unlike first in the loads.
    if (index < 0 || index >= o.info.periods)
        return kMeasOutOfRange;
    // Without a table of lengths, one nominal length holds for each period and the file is not
    // read.
    if (!o.hasPeriodLengths) {
        length = o.info.periodLength;
        return kMeasOk;
    }
    uint8_t raw[kPeriodLengthSize];
    if (!m_Impl->source->read(o.periodLengthsOffset + uint64_t(index) * kPeriodLengthSize, raw, sizeof raw))
        return kMeasReadError;
    ByteReader r(raw, sizeof raw);
    length = r.duration();
    return kMeasOk;
}

// Joins neighbouring periods of equal length into runs of start, count and length. Lengths of
// 1000, 1000 and 500 ms give {0, 2, 1000 ms} and {2, 1, 500 ms}.
int FileInterface_T::GetMeasPrdLengthRuns(std::vector<PeriodLengthRun> &runs) const
{
    if (int r = m_Impl->needObject())
        return r;
    const ParsedObject &o = *m_Impl->object;
    // Built apart from the caller's vector, so a read error halfway leaves runs as it was.
    std::vector<PeriodLengthRun> found;
    if (!o.hasPeriodLengths) {
        if (o.info.periods > 0)
            found.push_back({0, o.info.periods, o.info.periodLength});
        runs = std::move(found);
        return kMeasOk;
    }
    // Read a block of lengths at a time: a long profile holds millions of periods.
    constexpr int kBlock = 4096;
    std::vector<uint8_t> raw;
    for (int first = 0; first < o.info.periods; first += kBlock) {
        // The last block may be short: 10000 periods are read as 4096, 4096 and 1808.
        const int count = std::min(kBlock, o.info.periods - first);
        raw.resize(size_t(count) * kPeriodLengthSize);
        if (!m_Impl->source->read(o.periodLengthsOffset + uint64_t(first) * kPeriodLengthSize, raw.data(),
                                  raw.size()))
            return kMeasReadError;
        ByteReader r(raw.data(), raw.size());
        for (int p = first; p < first + count; ++p) {
            const dur_t length = r.duration();
            // Compares milliseconds, so two lengths split differently into fields still count as
            // equal. found outlives the block, so a run continues across block borders.
            if (!found.empty() && durationMs(found.back().length) == durationMs(length))
                ++found.back().count;
            else
                found.push_back({p, 1, length});
        }
    }
    runs = std::move(found);
    return kMeasOk;
}

int FileInterface_T::GetMeasTrigTime(vex_time_t &time, bool local) const
{
    if (int r = m_Impl->needObject())
        return r;
    time = m_Impl->object->info.triggerTime;
    return kMeasOk;
}

// Gives the time of a stored period, counted from the earliest. A stored time is preferred;
// otherwise it is computed from the trigger time and the nominal period length.
int FileInterface_T::Prd2AbsTime(vex_time_t &time, int index) const
{
    if (int r = m_Impl->needObject())
        return r;
    const ParsedObject &o = *m_Impl->object;
    if (index < 0 || index >= o.info.periods)
        return kMeasOutOfRange;
    if (o.hasPeriodTimes) {
        uint8_t raw[kPeriodTimeSize];
        if (!m_Impl->source->read(o.periodTimesOffset + uint64_t(index) * kPeriodTimeSize, raw, sizeof raw))
            return kMeasReadError;
        ByteReader r(raw, sizeof raw);
        time = r.time();
        return kMeasOk;
    }
    // Negative before the trigger. With 10 periods before it and a length of 1000 ms, index 7
    // gives -3000 ms and index 10 the trigger time itself. The product is formed in 64 bits, since
    // long profiles exceed an int in milliseconds.
    const int64_t offset = int64_t(index - o.info.periodsBeforeTrigger) * durationMs(o.info.periodLength);
    time = addMs(o.info.triggerTime, offset);
    return kMeasOk;
}

int FileInterface_T::GetDistributionClassStr(std::string &text, int classIndex) const
{
    if (int r = m_Impl->needObject())
        return r;
    const ObjectInfo &o = m_Impl->object->info;
    if (classIndex < 0 || classIndex >= o.distributionClasses)
        return kMeasBadArgument;
    char buf[64];
    // The label is the first class value plus whole class widths: a first class of 20 and a width
    // of 5 give "35.0" for index 3.
    std::snprintf(buf, sizeof buf, "%.1f",
                  double(o.distributionFirstClass + classIndex * o.distributionClassWidth));
    text = buf;
    return kMeasOk;
}

int FileInterface_T::GetFFT_LineStr(std::string &text, int line) const
{
    if (int r = m_Impl->needObject())
        return r;
    const ObjectInfo &o = m_Impl->object->info;
    if (line < 0 || line >= o.fftLines)
        return kMeasBadArgument;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f Hz", double(o.fftFirstFrequency) + double(line) * o.fftLineSpacing);
    text = buf;
    return kMeasOk;
}
