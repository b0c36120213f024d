// Peak memory of a conversion to .xlsx as the measurement grows: a one-channel level
// measurement of 10 broadband functions with 250,000 and with 1,000,000 one-second periods,
// each converted in a process of its own (the measurement is written first and the process's
// peak is reset before the conversion, so only the conversion counts). The heap is prepared as
// VexRoam prepares it. Prints convert_xlsx_peak_mb_250k and convert_xlsx_peak_mb_1m (target: at
// most 200, and about the same as for 250,000 periods).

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

/// The process's peak resident size in MB (VmHWM).
double peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0.0;
}

/// Converts a measurement of @p periods periods in a child process; returns its peak in MB.
double convertInChild(const std::string &folder, int periods)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        PrepareProcessHeap();
        const std::string measurement = folder + "/long" + std::to_string(periods) + ".vbf";
        vexhaul::test::WriteLongLevelMeasurement(measurement, periods, 10);
        App().SeparatorType = "Semicolon";
        App().m_Excel = excel::CreateApplication();
        // Only the conversion counts: reset the peak once the measurement is written.
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::string result = FileConverter().ConvertFile(measurement, true);
        double peak = result.empty() ? -1.0 : peakMb();
        if (::write(pipeFds[1], &peak, sizeof peak) != sizeof peak)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    double peak = -1;
    if (::read(pipeFds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return peak;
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
