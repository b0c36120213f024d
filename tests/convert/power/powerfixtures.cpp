/*
 * Builds small measurement files with known contents for the conversion and overview tests. Each
 * writer fills a MeasFile in memory, from file information through one channel to one report
 * object, and writes it to the given path last, so everything must be added before that. Most
 * values follow simple formulas, so a test can work out an expected cell from its position.
 */
#include "powerfixtures.h"

#include "platform/measreader/measbuilder.h"

namespace vexhaul::test {

namespace {

vex_time_t time(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second,
                int16_t millisecond)
{
    return {year, month, day, hour, minute, second, millisecond};
}

} // namespace

void WritePowerMeasurement(const std::string &path, bool backgroundCorrected, bool overloaded)
{
    measreader::MeasFile file;
    file.info.instrumentType = 12;
    file.info.mode = 2;
    file.info.names = {"Plant", "", "Pump 3"};
    file.info.surface = measreader::Surface{"Parallelepiped on floor", 2.0f, 1.5f, 1.25f, 1.0f};
    measreader::Channel &channel = file.addChannel(1);
    channel.info.fullscale = 130.0f;
    channel.info.sensitivity = -26.5f;
    measreader::ReportObject &object = channel.addObject(17);
    object.info.duration = {0, 2, 30, 500};
    const float background = backgroundCorrected ? 40.0f : kMissingValue;
    std::vector<float> positions;
    for (int p = 1; p <= 40; ++p) {
        const float laeq = 70.0f + static_cast<float>(p) / 10.0f;
        // Six floats per position, so 40 positions give the 240 declared for the record below;
        // LAeq runs from 70.1 to 74.0.
        positions.insert(positions.end(), {laeq, laeq + 1.0f, laeq + 20.0f, background, 0.5f, 1.5f});
    }
    object.record(CFunction(5, 0, 56), 240, positions);
    // Integer fields pass through intBits because the record is a list of floats. 91.375 shows as
    // 91.38 with two decimals and in full with three.
    object.record(CFunction(1, 0, 56), 10,
                  {measreader::intBits(10), 23.75f, backgroundCorrected ? 0.45f : 0.0f,
                   backgroundCorrected ? 1.2f : kMissingValue, measreader::intBits(1), 78.4f, 79.3f, 95.5f,
                   background, 91.375f});
    if (overloaded)
        object.marker(kMarkerOverload, 0, 0, "Overload");
    file.write(path);
}

void WriteFFTMeasurement(const std::string &path, int lines, bool overloaded)
{
    measreader::MeasFile file;
    file.info.instrumentType = 10;
    file.info.mode = 8;
    file.info.names = {"Fan", "Shaft", ""};
    measreader::ReportObject &object = file.addChannel(1).addObject(13);
    object.info.fftLines = lines;
    object.info.fftLineSpacing = 12.5f;
    object.info.fftAverages = 16;
    object.info.triggerTime = time(2026, 3, 2, 14, 5, 9, 250);
    std::vector<float> values;
    for (int i = 0; i < lines; ++i)
        values.push_back(20.0f + static_cast<float>(i) / 10.0f);
    // With zero lines the object gets no spectrum, but the overload marker can still follow.
    if (lines > 0)
        object.fft(CFunction(5, 0, 27), values);
    if (overloaded)
        object.marker(kMarkerOverload, 0, 0, "Overload");
    file.write(path);
}

void WriteSTIPAMeasurement(const std::string &path, bool withNoise, float sti, float maxIndex)
{
    measreader::MeasFile file;
    file.info.instrumentType = 7;
    file.info.mode = 7;
    file.info.names = {"Station", "Platform 1", ""};
    measreader::Channel &channel = file.addChannel(1).bands(1, 7, 13);
    measreader::ReportObject &object = channel.addObject(18);
    object.info.triggerTime = time(2026, 6, 4, 9, 15, 0, 0);
    std::vector<float> record = {withNoise ? 1.0f : 0.0f};
    for (int k = 0; k < 7; ++k)
        record.push_back(withNoise ? 52.0f - 2.0f * static_cast<float>(k) : 0.0f);
    // The first eleven indices fall from 0.80 to 0.60; the twelfth is maxIndex, the largest only
    // if it exceeds 0.80.
    for (int i = 0; i < 12; ++i)
        record.push_back(i == 11 ? maxIndex : 0.80f - 0.02f * static_cast<float>(i));
    // Completes the 24 floats declared below: 1 flag, 7 noise levels, 12 indices and these 4. With
    // noise, an sti of 0.62 gives 0.62, 0.57, 0.82 and 0.77.
    record.insert(record.end(), {sti, withNoise ? sti - 0.05f : 0.0f, sti + 0.2f, withNoise ? sti + 0.15f : 0.0f});
    object.record(CFunction(5, 0, 57), 24, record);
    object.banded(CFunction(2, 0, 2), 7, 7, {68.0f, 70.5f, 72.1f, 70.0f, 66.3f, 60.2f, 54.8f});
    object.broadband(CFunction(5, 0, 2), {74.6f});
    file.write(path);
}

} // namespace vexhaul::test
