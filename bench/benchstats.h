#pragma once

// Figures the benchmark programs share: the median of a set of times, the load average, and the
// peak memory of one piece of work run in a child process of its own.
//
// @code
//   const double seconds = Median(times);
//   const double mb = PeakOfChild([] { WriteInput(); }, [] { return Convert(); });
// @endcode

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/// The median of @p values (0 for none).
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// The load average as the kernel shows it ("1.02 0.88 0.75 2/312 4711").
inline std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

/// The process's peak resident size in MB (VmHWM).
inline double PeakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0.0;
}

/// Runs @p prepare and then @p work in a child process, whose peak is reset between the two so
/// that only the work counts; the child's peak resident size in MB, or -1 when the work failed
/// (returned false) or the child gave no answer.
inline double PeakOfChild(const std::function<void()> &prepare, const std::function<bool()> &work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        prepare();
        std::ofstream("/proc/self/clear_refs") << "5";
        const double peak = work() ? PeakResidentMb() : -1.0;
        if (::write(pipeFds[1], &peak, sizeof peak) != sizeof peak)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    double peak = -1;
    if (child < 0 || ::read(pipeFds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    ::close(pipeFds[0]);
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return peak;
}
