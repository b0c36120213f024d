#pragma once

// A long one-channel level measurement, shared by the conversion tests and the conversion
// benchmark (header only, so the benchmark needs no test library).

#include "platform/measreader/measbuilder.h"

#include <string>
#include <vector>

namespace vexhaul::test {

/// Writes a Vex415 level measurement with one GLOBAL object of @p periods one-second periods
/// and @p functions broadband functions, each a distinct column (function code, weighting).
inline void WriteLongLevelMeasurement(const std::string &path, int periods, int functions)
{
    measreader::MeasFile file;
    file.info.instrumentType = 7;
    file.info.mode = 1;
    file.info.names = {"Long", "Run", ""};
    measreader::ReportObject &global = file.addChannel(1).addObject(0, periods, 0);
    global.info.periodLength = dur_t{0, 0, 1, 0};
    global.info.triggerTime = vex_time_t{2026, 3, 14, 0, 0, 0, 0};
    global.info.duration =
        dur_t{static_cast<int16_t>(periods / 3600), static_cast<int16_t>(periods / 60 % 60),
              static_cast<int16_t>(periods % 60), 0};
    for (int f = 0; f < functions; ++f) {
        std::vector<float> values(static_cast<std::size_t>(periods));
        for (int p = 0; p < periods; ++p)
            values[static_cast<std::size_t>(p)] =
                40.0f + static_cast<float>(f) + 0.001f * static_cast<float>(p);
        const int network = 5 + f % 3;
        global.broadband(CFunction(network, f % 3 == 0 ? 0 : 2, 2 + f / 3), std::move(values));
    }
    file.write(path);
}

} // namespace vexhaul::test
