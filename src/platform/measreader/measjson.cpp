/*
 * Turns a JSON description of a measurement into the builder's structures, and prints such
 * structures as plain text. fromJson works from the outside in: file, channels, report objects,
 * functions. At each level the plain settings are read before the nested list, because a function
 * takes its default shape from the channel and object around it. A path such as
 * $.channels[0].objects[1] is handed down through the parsers, so that fail can say where the
 * description went wrong. dumpText walks the same levels in stored order and changes nothing.
 * Value counts are not compared with period counts here; the builder does that when it writes.
 */
#include "platform/measreader/measjson.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

namespace measreader {

namespace {

using nlohmann::json;

// Ends parsing with a std::runtime_error whose text is the path, a colon and the reason. As it
// never returns, the parsers below can end in a call to it without a return value.
[[noreturn]] void fail(const std::string &where, const std::string &why)
{
    throw std::runtime_error(where + ": " + why);
}

// Refuses keys the schema does not know, so a misspelt key is an error rather than a default.
void checkKeys(const json &j, const std::string &where, std::initializer_list<const char *> known)
{
    // Without this test an array would be refused with a message about a key "0", and an empty
    // array would pass, since items() numbers the elements of an array.
    if (!j.is_object())
        fail(where, "expected an object");
    const std::set<std::string> allowed(known.begin(), known.end());
    for (const auto &item : j.items())
        if (!allowed.count(item.key()))
            fail(where, "unknown key \"" + item.key() + "\"");
}

// Reads an optional key. Only an absent key gives the default: one that is present with null or a
// value of the wrong type is an error, so a mistake does not silently turn into the default.
template <typename T> T get(const json &j, const char *key, const std::string &where, T def)
{
    if (!j.contains(key))
        return def;
    try {
        // The library converts between number types here, so 7.9 asked for as an int is read as 7
        // without an error.
        return j.at(key).get<T>();
    } catch (const json::exception &e) {
        // Rethrows the library's error as a std::runtime_error with the full path, for example
        // "$.channels[0].bandwidth: ...".
        fail(where + "." + key, e.what());
    }
}

// Reads a local calendar time as written, with no time zone. The milliseconds may be left out and
// are then 0; all fields down to the seconds are required.
vex_time_t parseTime(const std::string &text, const std::string &where)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms);
    // sscanf returns how many fields it filled, so 6 means that the text stopped after the
    // seconds. Second 60 is let through, and the day is checked against 31 whatever the month. The
    // digits after the point are a count of milliseconds, so 50 ms is written .050.
    if (n < 6 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || ms < 0 || ms > 999)
        fail(where, "expected a time \"YYYY-MM-DD hh:mm:ss.mmm\", got \"" + text + "\"");
    return vex_time_t{int16_t(y), int16_t(mo), int16_t(d), int16_t(h), int16_t(mi), int16_t(s), int16_t(ms)};
}

// Reads a length of time, for example "1:02:03.250" as 1 h, 2 min, 3 s and 250 ms. Hours may run
// past 23, since this is no time of day; the milliseconds may be left out.
dur_t parseDuration(const std::string &text, const std::string &where)
{
    int h = 0, m = 0, s = 0, ms = 0;
    const int n = std::sscanf(text.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
    // Hours stop at 32767 because they are stored in 16 bits; a larger number would change its
    // value in the cast below.
    if (n < 3 || h < 0 || h > 32767 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        fail(where, "expected a duration \"h:mm:ss.mmm\", got \"" + text + "\"");
    return dur_t{int16_t(h), int16_t(m), int16_t(s), int16_t(ms)};
}

// Accepts the three codes or a function text. The codes are taken as they are, while a text counts
// as understood only if CFunction's constructor finds a function code other than 0.
CFunction parseFunction(const json &j, const std::string &where)
{
    if (j.is_array() && j.size() == 3 && j[0].is_number_integer() && j[1].is_number_integer() &&
        j[2].is_number_integer())
        return CFunction(j[0].get<int>(), j[1].get<int>(), j[2].get<int>());
    if (j.is_string()) {
        CFunction f(j.get<std::string>());
        if (f.m_Function != 0)
            return f;
    }
    fail(where, "expected [network, timecon, function] or a function text such as \"LAeq\"");
}

// Accepts a type as a number, which is not checked against the known names, or as a name in
// exactly the spelling listed.
int parseObjectType(const json &j, const std::string &where)
{
    if (j.is_number_integer())
        return j.get<int>();
    // The position in this list is the type code that is stored, so "PROFILE" gives 6 and
    // "PURETONE" gives 14. Inserting or reordering names would change the codes of those behind
    // them.
    static const char *const names[] = {"GLOBAL",  "RPT1",  "RPT2",     "RPT3",   "RPT4",      "RPT5",
                                        "PROFILE", "EVENT", "RECORD",   "REVERB", "GLOBEVENT", "WEATHER",
                                        "COMMENT", "FFT",   "PURETONE", "BGN",    "RATING"};
    if (j.is_string())
        for (int i = 0; i < int(std::size(names)); ++i)
            if (j.get<std::string>() == names[i])
                return i;
    fail(where, "expected a report-object type (number or name such as \"GLOBAL\")");
}

// Reads a list of values in either of two forms: an array written out, or a pattern to be
// repeated. An empty array is allowed and gives no values.
std::vector<float> parseValues(const json &j, const std::string &where)
{
    if (j.is_array()) {
        std::vector<float> v;
        v.reserve(j.size());
        for (const auto &x : j) {
            // {"int": n} stores the integer's bits (integer fields of a record).
            if (x.is_object() && x.size() == 1 && x.contains("int") && x.at("int").is_number_integer()) {
                // A plain 3 in the list becomes the float 3.0, whereas {"int": 3} becomes the
                // float whose 32 bits are the integer 3. A reader of an integer field needs the
                // second form.
                v.push_back(intBits(x.at("int").get<int32_t>()));
                continue;
            }
            if (!x.is_number())
                fail(where, "values must be numbers or {\"int\": n}");
            v.push_back(x.get<float>());
        }
        return v;
    }
    // {"repeat": [...], "count": n}: the list repeated up to n values (long measurements).
    checkKeys(j, where, {"repeat", "count"});
    // The pattern goes through this same function, so it may hold {"int": n} entries or be a
    // repeat itself. A missing "repeat" becomes an empty array, which the check below refuses;
    // that also keeps the modulo from dividing by zero.
    const std::vector<float> pattern = parseValues(j.value("repeat", json::array()), where + ".repeat");
    const int64_t count = get<int64_t>(j, "count", where, 0);
    // The limit is tested before the vector is allocated; 2^28 floats already take 1 GiB. A count
    // of 0 passes and gives an empty list.
    if (pattern.empty() || count < 0 || count > (int64_t(1) << 28))
        fail(where, "\"repeat\" needs values and a count from 0 to 2^28");
    // The count need not be a multiple of the pattern: [60, 61, 62] with count 7 gives 60 61 62 60
    // 61 62 60.
    std::vector<float> v(static_cast<size_t>(count));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = pattern[i % pattern.size()];
    return v;
}

int shapeOf(const std::string &name, const std::string &where)
{
    if (name == "broadband")
        return kShapeBroadband;
    // "fft" is stored as a banded shape; only the caller, which still has the name, can give it
    // the line range of an FFT.
    if (name == "banded" || name == "fft")
        return kShapeBanded;
    if (name == "distribution")
        return kShapeDistribution;
    if (name == "record")
        return kShapeRecord;
    fail(where, "unknown shape \"" + name + "\"");
}

// The shape a function has unless the description says otherwise.
void defaultShape(FunctionInfo &info, const ChannelInfo &channel, const ObjectInfo &object)
{
    const CFunction &f = info.function;
    // Both ends belong to the range: bands 7 to 12 are 6 bands. The channel's range is set first,
    // and the cases below replace it where a function does not follow the channel's bands.
    const int channelBands = channel.upperBand - channel.lowerBand + 1;
    info.firstBand = channel.lowerBand;
    info.bands = channelBands;
    switch (f.m_Function) {
    case 27: // FFT spectrum
        info.shape = kShapeBanded;
        // Spectrum lines count from 0 whatever the channel's bands are. An object that gives no
        // fftLines still gets one line, so the shape is not empty.
        info.firstBand = 0;
        info.bands = std::max(object.fftLines, 1);
        return;
    case 20: // level distribution
        info.shape = kShapeDistribution;
        info.classes = object.distributionClasses;
        // Network 2 keeps the channel's bands, giving a distribution for each band; other networks
        // have a single one.
        if (f.m_Network != 2) {
            info.firstBand = 0;
            info.bands = 1;
        }
        return;
    case 28: // pure tones: 9 values per tone
        info.shape = kShapeRecord;
        // Two tones make a record of 18 values; an object that states no tones gets room for one.
        info.recordSize = 9 * std::max(object.pureTones, 1);
        return;
    case 54: // spectrum adaptation terms
        info.shape = kShapeRecord;
        info.recordSize = 10;
        return;
    case 56: // sound power: summary record (network 1) or 40 positions of 6 values
        info.shape = kShapeRecord;
        info.recordSize = f.m_Network == 1 ? 10 : 240;
        return;
    case 57: // STIPA result record
        info.shape = kShapeRecord;
        info.recordSize = 24;
        return;
    default:
        break;
    }
    // Functions without a case of their own are decided by the network alone: 2 means one value
    // per band over the channel's range, anything else one value per period.
    if (f.m_Network == 2) {
        info.shape = kShapeBanded;
        return;
    }
    info.shape = kShapeBroadband;
    info.firstBand = 0;
    info.bands = 1;
}

// Settles a function's layout in three steps, each overriding the one before: the default for the
// function code, then a named shape, then the counts given explicitly. Changing the order would
// let a default overwrite what the description asks for.
FunctionData parseFunctionData(const json &j, const std::string &where, const ChannelInfo &channel,
                               const ObjectInfo &object)
{
    checkKeys(j, where,
              {"function", "shape", "firstBand", "bands", "classes", "recordSize", "values", "status"});
    FunctionData data;
    if (!j.contains("function"))
        fail(where, "missing \"function\"");
    data.info.function = parseFunction(j.at("function"), where + ".function");
    defaultShape(data.info, channel, object);
    if (j.contains("shape")) {
        const std::string shape = get<std::string>(j, "shape", where, "");
        // A new shape keeps the counts of the default one. A function that is broadband by default
        // and is declared "banded" therefore still has firstBand 0 and one band unless "bands" is
        // given too.
        data.info.shape = shapeOf(shape, where + ".shape");
        if (shape == "fft") {
            data.info.firstBand = 0;
            data.info.bands = std::max(object.fftLines, 1);
        }
        // A network 2 function declared broadband would otherwise keep the channel's bands, say 6,
        // and have its values split into periods of the wrong size.
        if (data.info.shape == kShapeBroadband) {
            data.info.firstBand = 0;
            data.info.bands = 1;
        }
    }
    data.info.firstBand = get<int>(j, "firstBand", where, data.info.firstBand);
    data.info.bands = get<int>(j, "bands", where, data.info.bands);
    data.info.classes = get<int>(j, "classes", where, data.info.classes);
    data.info.recordSize = get<int>(j, "recordSize", where, data.info.recordSize);
    // Refused here because the period count is found by dividing by this number, and the dump
    // steps through the values by it.
    if (data.info.valuesPerPeriod() <= 0)
        fail(where, "the shape has no values per period (bands, classes or record size missing)");
    if (j.contains("values"))
        data.values = parseValues(j.at("values"), where + ".values");
    if (j.contains("status"))
        for (const auto &w : j.at("status"))
            data.status.push_back(w.get<uint32_t>());
    return data;
}

// Reads one report object. The channel must already have its band range, since the functions
// inside take their default bands from it.
ReportObject parseObject(const json &j, const std::string &where, const ChannelInfo &channel)
{
    checkKeys(j, where,
              {"type",
               "periods",
               "periodsBeforeTrigger",
               "periodLength",
               "triggerTime",
               "duration",
               "distributionClasses",
               "distributionFirstClass",
               "distributionClassWidth",
               "fftLines",
               "fftFirstFrequency",
               "fftLineSpacing",
               "fftAverages",
               "pureTones",
               "refCurveFlags",
               "percentiles",
               "reverbPars",
               "markers",
               "periodTimes",
               "periodLengths",
               "functions"});
    ReportObject object;
    ObjectInfo &o = object.info;
    // An object without a type is a GLOBAL report (0).
    o.type = j.contains("type") ? parseObjectType(j.at("type"), where + ".type") : 0;
    o.periodsBeforeTrigger = get<int>(j, "periodsBeforeTrigger", where, 0);
    if (j.contains("periodLength"))
        o.periodLength =
            parseDuration(get<std::string>(j, "periodLength", where, ""), where + ".periodLength");
    if (j.contains("triggerTime"))
        o.triggerTime = parseTime(get<std::string>(j, "triggerTime", where, ""), where + ".triggerTime");
    if (j.contains("duration"))
        o.duration = parseDuration(get<std::string>(j, "duration", where, ""), where + ".duration");
    o.distributionClasses = get<int>(j, "distributionClasses", where, 0);
    o.distributionFirstClass = get<float>(j, "distributionFirstClass", where, 0);
    o.distributionClassWidth = get<float>(j, "distributionClassWidth", where, 0.5f);
    o.fftLines = get<int>(j, "fftLines", where, 0);
    o.fftFirstFrequency = get<float>(j, "fftFirstFrequency", where, 0);
    o.fftLineSpacing = get<float>(j, "fftLineSpacing", where, 1);
    o.fftAverages = get<int>(j, "fftAverages", where, 0);
    o.pureTones = get<int>(j, "pureTones", where, 0);
    o.refCurveFlags = get<int>(j, "refCurveFlags", where, 0);
    o.percentiles = get<std::vector<float>>(j, "percentiles", where, {});
    o.reverbPars = get<std::vector<float>>(j, "reverbPars", where, {});
    // Markers go through the builder's own marker(), and their periods count from the trigger, so
    // a marker before it has negative numbers.
    if (j.contains("markers")) {
        int i = 0;
        for (const auto &m : j.at("markers")) {
            const std::string at = where + ".markers[" + std::to_string(i++) + "]";
            checkKeys(m, at, {"type", "first", "last", "name"});
            object.marker(get<int>(m, "type", at, 0), get<int>(m, "first", at, 0), get<int>(m, "last", at, 0),
                          get<std::string>(m, "name", at, ""));
        }
    }
    if (j.contains("periodTimes")) {
        int i = 0;
        for (const auto &t : j.at("periodTimes"))
            o.periodTimes.push_back(
                parseTime(t.get<std::string>(), where + ".periodTimes[" + std::to_string(i++) + "]"));
    }
    if (j.contains("periodLengths")) {
        int i = 0;
        for (const auto &t : j.at("periodLengths"))
            o.periodLengths.push_back(
                parseDuration(t.get<std::string>(), where + ".periodLengths[" + std::to_string(i++) + "]"));
    }
    // Functions are read after the settings above, because their default shapes use
    // distributionClasses, fftLines and pureTones. The first one can also supply the period count:
    // 12 values at 6 per period make 2 periods. That division drops a remainder, so an incomplete
    // last period is not counted.
    if (j.contains("functions")) {
        int i = 0;
        for (const auto &f : j.at("functions"))
            object.functions.push_back(
                parseFunctionData(f, where + ".functions[" + std::to_string(i++) + "]", channel, o));
    }
    // Periods: as given, else as many as the first function holds.
    if (j.contains("periods"))
        o.periods = get<int>(j, "periods", where, 1);
    else if (!object.functions.empty() && object.functions.front().info.valuesPerPeriod() > 0)
        o.periods = int(int64_t(object.functions.front().values.size()) /
                        object.functions.front().info.valuesPerPeriod());
    return object;
}

// Reads one channel; defaultNumber is used when the description gives no number.
Channel parseChannel(const json &j, const std::string &where, int defaultNumber)
{
    checkKeys(j, where,
              {"number", "fullscale", "sensitivity", "bandwidth", "lowerBand", "upperBand", "correctionBase",
               "correction", "correctionText", "objects"});
    Channel channel;
    ChannelInfo &c = channel.info;
    c.number = get<int>(j, "number", where, defaultNumber);
    c.fullscale = get<float>(j, "fullscale", where, 0);
    c.sensitivity = get<float>(j, "sensitivity", where, 0);
    c.bandwidth = get<int>(j, "bandwidth", where, 0);
    c.lowerBand = get<int>(j, "lowerBand", where, 0);
    // The lower band must be read before these two lines, as it is their default. A channel that
    // gives only lowerBand 7 covers the single band 7, and its correction starts there too.
    c.upperBand = get<int>(j, "upperBand", where, c.lowerBand);
    c.correctionBase = get<int>(j, "correctionBase", where, c.lowerBand);
    c.correction = get<std::vector<float>>(j, "correction", where, {});
    c.correctionText = get<std::string>(j, "correctionText", where, "");
    // The objects come last because c, with its final band range, is passed down to them.
    if (j.contains("objects")) {
        int i = 0;
        for (const auto &o : j.at("objects"))
            channel.objects.push_back(parseObject(o, where + ".objects[" + std::to_string(i++) + "]", c));
    }
    return channel;
}

} // namespace

// Builds a file from JSON text. A key left out takes its default, so "{}" is accepted and gives
// instrument type 7 in mode 1 with no channels.
MeasFile fromJson(const std::string &text)
{
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception &e) {
        // Text that is not valid JSON has no path yet, so the error is reported under "JSON" with
        // the library's own description.
        fail("JSON", e.what());
    }
    const std::string where = "$";
    checkKeys(j, where,
              {"instrumentType", "mode", "modeText", "instrumentId", "instrumentId2", "names", "headerText14",
               "headerText50", "headerNumber", "buildingAcoustics", "surface", "audiometer", "channels"});
    MeasFile file;
    FileInfo &info = file.info;
    info.instrumentType = get<int>(j, "instrumentType", where, 7);
    info.mode = get<int>(j, "mode", where, 1);
    info.modeText = get<std::string>(j, "modeText", where, "");
    info.instrumentId = get<uint32_t>(j, "instrumentId", where, 0);
    info.instrumentId2 = get<uint32_t>(j, "instrumentId2", where, 0);
    const auto names = get<std::vector<std::string>>(j, "names", where, {});
    // info.names has three places; a longer list would be written past its end. With fewer names
    // the remaining places keep their initial value.
    if (names.size() > 3)
        fail(where + ".names", "at most three name parts");
    for (size_t i = 0; i < names.size(); ++i)
        info.names[i] = names[i];
    info.headerText14 = get<std::string>(j, "headerText14", where, "");
    info.headerText50 = get<std::string>(j, "headerText50", where, "");
    info.headerNumber = get<int16_t>(j, "headerNumber", where, 0);
    // These three blocks are optional as a whole. One that is present is set even if it is empty,
    // with its fields at "" or 0; one that is absent stays unset and gets no line in the dump.
    if (j.contains("buildingAcoustics")) {
        const json &b = j.at("buildingAcoustics");
        const std::string at = where + ".buildingAcoustics";
        checkKeys(b, at,
                  {"measType", "excitationType", "ratingFormula", "ratingResolution", "bgnCorrection",
                   "micCorrection", "roomArea", "roomVolume"});
        // The values are matched to the fields by position, so this list has to follow the order
        // in which the structure declares them.
        info.buildingAcoustics = BuildingAcoustics{get<std::string>(b, "measType", at, ""),
                                                   get<std::string>(b, "excitationType", at, ""),
                                                   get<std::string>(b, "ratingFormula", at, ""),
                                                   get<std::string>(b, "ratingResolution", at, ""),
                                                   get<std::string>(b, "bgnCorrection", at, ""),
                                                   get<std::string>(b, "micCorrection", at, ""),
                                                   get<float>(b, "roomArea", at, 0),
                                                   get<float>(b, "roomVolume", at, 0)};
    }
    if (j.contains("surface")) {
        const json &s = j.at("surface");
        const std::string at = where + ".surface";
        checkKeys(s, at, {"type", "length", "width", "height", "distance"});
        info.surface = Surface{get<std::string>(s, "type", at, ""), get<float>(s, "length", at, 0),
                               get<float>(s, "width", at, 0), get<float>(s, "height", at, 0),
                               get<float>(s, "distance", at, 0)};
    }
    if (j.contains("audiometer")) {
        const json &a = j.at("audiometer");
        const std::string at = where + ".audiometer";
        checkKeys(a, at, {"frequency", "distortion", "level"});
        info.audiometer = Audiometer{get<float>(a, "frequency", at, 0), get<float>(a, "distortion", at, 0),
                                     get<float>(a, "level", at, 0)};
    }
    if (j.contains("channels")) {
        int i = 0;
        for (const auto &c : j.at("channels")) {
            // The first channel has the path channels[0] but the default number 1. The index is
            // raised in a statement of its own because the call uses it twice, and the order in
            // which arguments are evaluated is not fixed.
            file.channels.push_back(parseChannel(c, where + ".channels[" + std::to_string(i) + "]", i + 1));
            ++i;
        }
    }
    return file;
}

namespace {

// The reverse of shapeOf, except that an FFT spectrum prints as "banded". An unknown code gives a
// word instead of an error, so the rest of the file can still be dumped.
const char *shapeName(int shape)
{
    switch (shape) {
    case kShapeBroadband:
        return "broadband";
    case kShapeBanded:
        return "banded";
    case kShapeDistribution:
        return "distribution";
    case kShapeRecord:
        return "record";
    default:
        return "unknown";
    }
}

// Prints a time in the form that parseTime reads, always with three digits of milliseconds.
std::string timeText(const vex_time_t &t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return buf;
}

// Prints a duration in the form that parseDuration reads; the hours are not padded.
std::string durationText(const dur_t &d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d.%03d", d.hours, d.minutes, d.seconds, d.milliseconds);
    return buf;
}

// Prints at most six significant digits, so 71.5f gives 71.5 and 1000000 gives 1e+06. Values that
// differ only beyond the sixth digit look alike. An integer stored by its bits shows as a tiny
// number: the bits of 3 print as 4.2039e-45.
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Separates the values with spaces, so the list is not JSON; an empty one prints as [].
std::string floatList(const std::vector<float> &values)
{
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? " " : "") + number(values[i]);
    return text + "]";
}

// Adds the quotes but escapes nothing inside the text. They make empty strings and outer spaces
// visible.
std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

} // namespace

// Lists the whole content, one line per item, with the levels shown by indentation. Nothing but
// the structures goes into the text, so equal files give equal dumps.
std::string dumpText(const MeasFile &file)
{
    std::ostringstream out;
    const FileInfo &f = file.info;
    out << "file: instrumentType=" << f.instrumentType << " mode=" << f.mode
        << " modeText=" << quoted(f.modeText) << "\n";
    out << "names: " << quoted(f.names[0]) << " " << quoted(f.names[1]) << " " << quoted(f.names[2]) << "\n";
    out << "header: text14=" << quoted(f.headerText14) << " text50=" << quoted(f.headerText50)
        << " number=" << f.headerNumber << " instrumentId=" << f.instrumentId
        << " instrumentId2=" << f.instrumentId2 << "\n";
    if (const auto &b = f.buildingAcoustics)
        out << "buildingAcoustics: measType=" << quoted(b->measType)
            << " excitationType=" << quoted(b->excitationType)
            << " ratingFormula=" << quoted(b->ratingFormula)
            << " ratingResolution=" << quoted(b->ratingResolution)
            << " bgnCorrection=" << quoted(b->bgnCorrection) << " micCorrection=" << quoted(b->micCorrection)
            << " roomArea=" << number(b->roomArea) << " roomVolume=" << number(b->roomVolume) << "\n";
    if (const auto &s = f.surface)
        out << "surface: type=" << quoted(s->type) << " length=" << number(s->length)
            << " width=" << number(s->width) << " height=" << number(s->height)
            << " distance=" << number(s->distance) << "\n";
    if (const auto &a = f.audiometer)
        out << "audiometer: frequency=" << number(a->frequency) << " distortion=" << number(a->distortion)
            << " level=" << number(a->level) << "\n";
    for (const Channel &channel : file.channels) {
        const ChannelInfo &c = channel.info;
        out << "channel " << c.number << ": fullscale=" << number(c.fullscale)
            << " sensitivity=" << number(c.sensitivity) << " bandwidth=" << c.bandwidth
            << " bands=" << c.lowerBand << ".." << c.upperBand << " correctionBase=" << c.correctionBase
            << " correction=" << floatList(c.correction) << " correctionText=" << quoted(c.correctionText)
            << "\n";
        // Counts the objects of each type within this channel, so that a second PROFILE shows
        // index=1. Masking the type to 16 bits keeps it inside the 65536 places even if it is
        // negative: -1 uses place 65535.
        std::vector<int> seen(0x10000, 0);
        for (const ReportObject &object : channel.objects) {
            const ObjectInfo &o = object.info;
            out << "  object type=" << o.type << " (" << CA_Obj{o.type, 1}.ToString()
                << ") index=" << seen[size_t(o.type & 0xFFFF)]++ << ": periods=" << o.periods
                << " before=" << o.periodsBeforeTrigger << " periodLength=" << durationText(o.periodLength)
                << " trigger=" << timeText(o.triggerTime) << " duration=" << durationText(o.duration) << "\n";
            // std::hex stays in force on a stream until it is changed, so std::dec has to follow
            // the flags or the later counts would print in hexadecimal.
            out << "    distribution: classes=" << o.distributionClasses
                << " first=" << number(o.distributionFirstClass)
                << " width=" << number(o.distributionClassWidth) << "; fft: lines=" << o.fftLines
                << " first=" << number(o.fftFirstFrequency) << " spacing=" << number(o.fftLineSpacing)
                << " averages=" << o.fftAverages << "; pureTones=" << o.pureTones << "; refCurveFlags=0x"
                << std::hex << o.refCurveFlags << std::dec << "\n";
            out << "    percentiles=" << floatList(o.percentiles) << " reverbPars=" << floatList(o.reverbPars)
                << "\n";
            for (const CMarker &m : o.markers)
                out << "    marker type=" << m.m_Type << " periods " << m.m_FirstPrd << ".." << m.m_LastPrd
                    << " name=" << quoted(m.m_Name) << "\n";
            for (size_t p = 0; p < o.periodTimes.size(); ++p)
                out << "    period time " << p << ": " << timeText(o.periodTimes[p]) << "\n";
            for (size_t p = 0; p < o.periodLengths.size(); ++p)
                out << "    period length " << p << ": " << durationText(o.periodLengths[p]) << "\n";
            for (const FunctionData &data : object.functions) {
                const FunctionInfo &fi = data.info;
                out << "    function " << quoted(fi.function.ToString(&o.percentiles, &o.reverbPars, true, 0))
                    << " (" << fi.function.m_Network << "," << fi.function.m_Timecon << ","
                    << fi.function.m_Function << ") " << shapeName(fi.shape) << " firstBand=" << fi.firstBand
                    << " bands=" << fi.bands << " classes=" << fi.classes << " recordSize=" << fi.recordSize
                    << "\n";
                const int64_t perPeriod = fi.valuesPerPeriod();
                // With a step of 0 the loop below would never advance, so a function without a
                // usable shape gets its heading line only.
                if (perPeriod <= 0)
                    continue;
                // One line per period: 12 values at 6 per period start lines at 0 and 6.
                for (size_t start = 0, p = 0; start < data.values.size(); start += size_t(perPeriod), ++p) {
                    // If the values do not fill the last period, its line is shorter instead of
                    // reading past the end.
                    const size_t end = std::min(data.values.size(), start + size_t(perPeriod));
                    // Periods are numbered from the trigger: with 2 periods before it, the first
                    // line is period -2. The cast makes the subtraction signed; in size_t it would
                    // wrap to a huge number.
                    out << "      period " << int64_t(p) - o.periodsBeforeTrigger << ":";
                    for (size_t i = start; i < end; ++i)
                        out << " " << number(data.values[i]);
                    // Status words stand in the same order as the values of the line, in decimal,
                    // so 5 means that bits 0 and 2 are set. A list shorter than the values simply
                    // ends early.
                    if (!data.status.empty()) {
                        out << " | status";
                        for (size_t i = start; i < end && i < data.status.size(); ++i)
                            out << " " << data.status[i];
                    }
                    out << "\n";
                }
            }
        }
    }
    return out.str();
}

} // namespace measreader
