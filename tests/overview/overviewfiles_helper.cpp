/*
 * Builds the measurement files that the overview tests read and stands in for the dialog.
 * WriteLevelFile fills a MeasFile from a LevelSpec and writes it, WriteVex412LevelFile places raw
 * bytes by hand, and the entry functions wrap a path as a selection item. OverviewBench installs a
 * dialog runner for as long as it lives, and that runner records each question before it answers.
 */
#include "overviewfiles.h"

#include "common/listtext.h"
#include "overview/overviewdialogdoor.h"
#include "platform/measreader/measbuilder.h"
#include "support/rawbytes.h"

#include <cmath>
#include <cstdio>

namespace fileflags = common::fileflags;

namespace overviewfiles {

void WriteLevelFile(const std::string &path, const LevelSpec &spec)
{
    measreader::MeasFile file;
    file.info.instrumentType = spec.type;
    file.info.mode = spec.mode;
    file.info.names = {"Site", "Meas", "001"};
    if (spec.audiometer)
        file.info.audiometer =
            measreader::Audiometer{(*spec.audiometer)[0], (*spec.audiometer)[1], (*spec.audiometer)[2]};
    for (int number = 1; number <= spec.channels; ++number) {
        // Applied to the broadband values: 70 dB on channel 1 becomes 60 dB on channel 2. Spectra
        // are written unchanged.
        const float offset = number == 1 ? 0.0f : -10.0f;
        measreader::Channel &channel = file.addChannel(number);
        if (spec.bandwidth != 0)
            channel.bands(spec.bandwidth, spec.lowerBand, spec.upperBand);
        measreader::ReportObject &global = channel.addObject(0);
        global.info.triggerTime = spec.trigger;
        global.info.duration = spec.duration;
        global.info.refCurveFlags = spec.refCurveFlags;
        for (const auto &[function, value] : spec.broadband)
            global.broadband(function, {value + offset});
        // Both band limits count, so bands 3 to 10 give a count of 8.
        for (const Spectrum &s : spec.spectra)
            global.banded(s.function, spec.lowerBand, spec.upperBand - spec.lowerBand + 1, s.values);
        if (spec.overload)
            global.marker(kMarkerOverload, 0, 0, "Overload");
    }
    // The profile goes to channel 1 only, whatever the channel count.
    measreader::Channel &channel = file.channel(1);
    if (spec.profilePeriods > 0) {
        measreader::ReportObject &profile = channel.addObject(6, spec.profilePeriods);
        profile.info.triggerTime = spec.trigger;
        profile.broadband(CFunction(5, 0, 2),
                          std::vector<float>(static_cast<std::size_t>(spec.profilePeriods), 50));
    }
    file.write(path);
}

void WriteVex412LevelFile(const std::string &path, const std::string &startBcd, double laeq)
{
    using vexhaul::test::Bytes;
    // Three 128-byte records: header at 0, names and start time at 128, levels at 256. A level of
    // 70 dB is stored as (70 + 64) * 128 = 17152.
    Bytes bytes(3 * 128);
    bytes.u16(0, 3).u8(2, 1).u8(3, 2).u16(4, 0x2600).u8(6, 156);
    bytes.text(128, "NOISE1").bcd(128 + 9, startBcd).i16(128 + 55, 100);
    // A-weighted Leq of the level block (file order slot 6), 1/128 dB from -64 dB.
    bytes.u16(256 + 6 + 2 * 6, static_cast<unsigned>(std::lround((laeq + 64.0) * 128.0)));
    bytes.bcd(256 + 2, "000500");
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data().data(), 1, bytes.size(), f);
    std::fclose(f);
}

vex_time_t Time(int year, int month, int day, int hour, int minute, int second)
{
    vex_time_t t;
    t.year = static_cast<int16_t>(year);
    t.month = static_cast<int16_t>(month);
    t.day = static_cast<int16_t>(day);
    t.hour = static_cast<int16_t>(hour);
    t.minute = static_cast<int16_t>(minute);
    t.second = static_cast<int16_t>(second);
    return t;
}

FILE_ID FileEntry(const std::string &path)
{
    FILE_ID id;
    id.m_Flags = fileflags::PcItem | fileflags::File;
    // m_Path takes list text, so a comma in a file name has to be escaped here.
    id.m_Path = EscapeListText(path);
    return id;
}

FILE_ID FolderEntry(const std::string &path)
{
    FILE_ID id;
    id.m_Flags = fileflags::PcItem | fileflags::Folder;
    id.m_Path = EscapeListText(path);
    return id;
}

OverviewBench::OverviewBench()
{
    // The runner captures this, so the bench must stay at its address until the destructor removes
    // the runner.
    overview::SetOverviewDialogRunner(
        [this](overview::OverviewDialogKind kind, std::vector<CFunction> &functions, int type) {
            // Recorded before the list is replaced, so a test sees what the dialog was offered,
            // not what it chose.
            calls.push_back({static_cast<int>(kind), functions, type});
            if (answer == 1 && chosen)
                functions = *chosen;
            return answer;
        });
}

OverviewBench::~OverviewBench()
{
    // Without this, a later dialog call would reach a destroyed bench.
    overview::SetOverviewDialogRunner(nullptr);
}

} // namespace overviewfiles
