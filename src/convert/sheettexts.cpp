/*
 * Asks the reader for overload markers and prints durations unpadded, so 3 s 5 ms ends in "3.5".
 */
#include "convert/sheettexts.h"

#include <cstdio>
#include <vector>

namespace convert {

bool HasOverloadMarker(FileInterface_T &reader)
{
    std::vector<CMarker> markers;
    // A failed load counts as no overload.
    return reader.LoadRptMarker(0, 0, kMarkerOverload, 2, markers) == 0 && !markers.empty();
}

std::string UnpaddedDurationText(const dur_t &duration)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%d:%d:%d.%d)", duration.hours, duration.minutes, duration.seconds,
                  duration.milliseconds);
    return text;
}

} // namespace convert
