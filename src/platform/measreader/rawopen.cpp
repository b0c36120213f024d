#include "platform/measreader/raw_p.h"

#include "platform/rawvbf/rawvbf.h"
#include "platform/rawvbf/vex407file.h"
#include "platform/rawvbf/vex412file.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace rawvbf;

namespace measreader {

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

int bcd(uint8_t byte)
{
    const int hi = byte >> 4, lo = byte & 0x0F;
    return hi < 10 && lo < 10 ? hi * 10 + lo : 0;
}

// A six-byte BCD date and time: day, month, two-digit year, hour, minute, second.
vex_time_t bcdDateTime(const uint8_t (&b)[6])
{
    vex_time_t t;
    const int year = bcd(b[2]);
    t.day = int16_t(bcd(b[0]));
    t.month = int16_t(bcd(b[1]));
    t.year = int16_t(year >= 80 ? 1900 + year : 2000 + year);
    t.hour = int16_t(bcd(b[3]));
    t.minute = int16_t(bcd(b[4]));
    t.second = int16_t(bcd(b[5]));
    if (t.month > 12 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60)
        t = vex_time_t{};
    return t;
}

dur_t bcdDuration(const uint8_t (&b)[3])
{
    dur_t d;
    d.hours = int16_t(bcd(b[0]));
    d.minutes = int16_t(bcd(b[1]));
    d.seconds = int16_t(bcd(b[2]));
    return d;
}

float level(uint16_t word)
{
    return IsVex412LevelZero(word) ? kMissingValue : float(Vex412LevelToDb(word));
}

// The network and time-weighting codes of the thirteen levels of a Vex412 level block, in file
// order (vex412level), with their function codes.
struct LevelSlot {
    int timecon;
    int function;
};
constexpr LevelSlot kLevelSlots[13] = {
    {2, 3},  {5, 3}, {10, 3}, {2, 4}, {5, 4},  {10, 4},  {0, 2},
    {10, 2}, {0, 6}, {10, 6}, {0, 7}, {2, 10}, {10, 10},
};

constexpr int kNetworkA = 5;
constexpr int kNetworkC = 7;

// The global levels of a Vex412 level file as channel 1, object GLOBAL, one period.
void decodeVex412Level(FILE *f, const Vex412SetupBlock &setup, ParsedChannel &channel,
                       std::vector<uint8_t> &values)
{
    Vex412LeqBlock leq;
    if (std::fseek(f, 2 * long(kRawBlockSize), SEEK_SET) != 0 || !ReadVex412LeqBlock(f, leq))
        return;
    ParsedObject object;
    ObjectInfo &info = object.info;
    info.type = 0;
    info.periods = 1;
    info.triggerTime = bcdDateTime(setup.startDateTime);
    info.duration = bcdDuration(leq.measurementTime);
    info.periodLength = info.duration;
    for (int16_t p : setup.percentiles)
        info.percentiles.push_back(float(p) / 10.0f);
    if (leq.overload != 0)
        info.markers.push_back(CMarker{kMarkerOverload, 0, 0, "Overload"});

    auto add = [&](int network, int timecon, int function, uint16_t word) {
        ParsedFunction pf;
        pf.info.function = CFunction(network, timecon, function);
        pf.info.shape = kShapeBroadband;
        pf.info.periods = 1;
        pf.valueOffset = values.size();
        const float v = level(word);
        const auto *bytes = reinterpret_cast<const uint8_t *>(&v);
        values.insert(values.end(), bytes, bytes + 4);
        object.functions.push_back(pf);
    };
    for (int i = 0; i < 13; ++i)
        add(kNetworkA, kLevelSlots[i].timecon, kLevelSlots[i].function, leq.a[i]);
    for (int i = 0; i < 13; ++i)
        add(kNetworkC, kLevelSlots[i].timecon, kLevelSlots[i].function, leq.c[i]);
    // The percentiles follow the main network and time constant of the setup.
    const int network = setup.networks == 1 ? kNetworkC : kNetworkA;
    const int timecon = setup.mainTimeConstant == 1 ? 5 : setup.mainTimeConstant == 2 ? 10 : 2;
    for (int slot = 0; slot < 8; ++slot)
        add(network, timecon, 12 + slot, leq.percentileLevels[slot]);
    channel.objects.push_back(std::move(object));
}

} // namespace

bool openRawFile(int fd, ParsedFile &file, std::unique_ptr<ValueSource> &values)
{
    FilePtr f(RawStreamOn(fd));
    if (!f)
        return false;
    RawFileHeader header;
    if (IsVex412File(f.get(), header) == 1) {
        file = ParsedFile{};
        file.info.instrumentType = 2;
        file.info.mode = header.mode;
        file.info.modeText = DescribeVex412File(header);
        ParsedChannel channel;
        channel.info.number = 1;
        std::vector<uint8_t> bytes;
        Vex412SetupBlock setup;
        if (std::fseek(f.get(), long(kRawBlockSize), SEEK_SET) == 0 && ReadVex412SetupBlock(f.get(), setup)) {
            channel.info.fullscale = setup.fullscale;
            if (header.mode == vex412mode::Level && header.dataKind != 1)
                decodeVex412Level(f.get(), setup, channel, bytes);
        }
        file.channels.push_back(std::move(channel));
        values = std::make_unique<MemorySource>(std::move(bytes));
        return true;
    }
    // A Vex407 file is typed only, by its family tag as the browser's probe types it; its
    // content is read by its own converter, which refuses a family number it does not know.
    if (IsVex407File(f.get(), header) == 1) {
        file = ParsedFile{};
        file.info.instrumentType = 1;
        file.info.mode = header.mode;
        file.info.modeText = DescribeVex407File(header);
        values = std::make_unique<MemorySource>(std::vector<uint8_t>{});
        return true;
    }
    return false;
}

} // namespace measreader
