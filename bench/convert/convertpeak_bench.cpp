// Peak memory of a conversion to .xlsx as the measurement grows: a one-channel level
// measurement of 10 broadband functions with 250,000 and with 1,000,000 one-second periods,
// each converted in a process of its own (the measurement is written first and the process's
// peak is reset before the conversion, so only the conversion counts). The heap is prepared as
// VexRoam prepares it. Prints convert_xlsx_peak_mb_250k and convert_xlsx_peak_mb_1m (target: at
// most 200, and about the same as for 250,000 periods).

#include "benchstats.h"
#include "common/appservices.h"
#include "common/heap.h"
#include "convert/fileconverter.h"
#include "convert/longlevelfile.h"
#include "platform/excel/excel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using common::App;
using common::PrepareProcessHeap;
using convert::FileConverter;

namespace {

/// Converts a measurement of @p periods periods in a child process; returns its peak in MB.
double convertInChild(const std::string &folder, int periods)
{
    const std::string measurement = folder + "/long" + std::to_string(periods) + ".vbf";
    // Only the conversion counts: the peak is reset once the measurement is written.
    return PeakOfChild(
        [&] {
            PrepareProcessHeap();
            vexhaul::test::WriteLongLevelMeasurement(measurement, periods, 10);
            App().SeparatorType = "Semicolon";
            App().m_Excel = excel::CreateApplication();
        },
        [&] { return !FileConverter().ConvertFile(measurement, true).empty(); });
}

} // namespace

int main()
{
    std::string folder = (std::filesystem::temp_directory_path() / "vexhaul-peak-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    const double quarter = convertInChild(folder, 250000);
    const double million = convertInChild(folder, 1000000);
    std::printf("convert_xlsx_peak_mb_250k=%.1f\n", quarter);
    std::printf("convert_xlsx_peak_mb_1m=%.1f\n", million);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
