#include "convert/conversionrequest.h"

#include "bafixtures.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "conversion_helper.h"
#include "convert/fileconverter.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measbuilder.h"
#include "powerfixtures.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>

using namespace vexhaul::test;

namespace {

/// Counts how often one file is opened, as the kernel reports it (inotify), so every way a
/// program may open it counts. Reads count too: they keep two opens from folding into one event.
class OpenCounter {
public:
    explicit OpenCounter(const std::string &path) : m_Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_Fd >= 0)
            m_Watch = inotify_add_watch(m_Fd, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenCounter()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;

    bool IsWatching() const { return m_Fd >= 0 && m_Watch >= 0; }

    /// The opens since the counter was made; the events are queued when the file is opened, so
    /// none is pending once the opening call has returned.
    int Opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_Fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++m_Opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_Opens;
    }

private:
    int m_Fd;
    int m_Watch = -1;
    int m_Opens = 0;
};

/// A Vex952 file (type 4) of one channel with a PROFILE of two periods.
void WriteVex952File(const std::string &path)
{
    measreader::MeasFile file;
    file.info.instrumentType = 4;
    file.info.mode = 1;
    file.addChannel(1).addObject(6, 2, 0).broadband(CFunction(5, 0, 2), {60.0f, 61.0f});
    file.write(path);
}

struct FamilyCase {
    const char *name;
    /// Writes the file; returns the path that is converted.
    std::function<std::string(const TempTree &)> make;
    /// The file that is opened (the project file for a project item).
    const char *opened;
};

void PrintTo(const FamilyCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConversionRequestTest : public testing::TestWithParam<FamilyCase> {
protected:
    ConversionEnvironment env;
    TempTree tree;
};

// Whatever family converts it, the file is opened once per conversion: the dispatch opens it
// and the converter reads it through the request's reader.
TEST_P(ConversionRequestTest, OpensTheFileOnce)
{
    const FamilyCase &c = GetParam();
    const std::string path = c.make(tree);
    OpenCounter counter(tree.path(c.opened));
    ASSERT_TRUE(counter.IsWatching()) << c.opened;

    const std::string results = FileConverter().ConvertFile(path, false);
    EXPECT_NE(results, "") << App().m_LastResult;
    EXPECT_EQ(counter.Opens(), 1);
}

std::function<std::string(const TempTree &)> InFile(const char *name, void (*write)(const std::string &))
{
    return [name, write](const TempTree &tree) {
        write(tree.path(name));
        return tree.path(name);
    };
}

std::function<std::string(const TempTree &)> ProjectPath(int mode, const char *converted)
{
    return [mode, converted](const TempTree &tree) {
        WriteBAProject(tree, "prj", BAChannels::Both, mode);
        return tree.path(std::string("prj/") + converted);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Families, ConversionRequestTest,
    testing::Values(
        FamilyCase{"LevelReports", InFile("site.vbf", [](const std::string &p) { WriteLevelMeasurement(p); }),
                   "site.vbf"},
        FamilyCase{"Reverberation", InFile("hall.vbf", WriteReverberationMeasurement), "hall.vbf"},
        FamilyCase{"SoundPower",
                   InFile("pump.vbf", [](const std::string &p) { WritePowerMeasurement(p, true); }), "pump.vbf"},
        FamilyCase{"FFT", InFile("fan.vbf", [](const std::string &p) { WriteFFTMeasurement(p, 8); }), "fan.vbf"},
        FamilyCase{"STIPA", InFile("room.vbf", [](const std::string &p) { WriteSTIPAMeasurement(p, true); }),
                   "room.vbf"},
        FamilyCase{"BASurvey", InFile("wall.vbf", [](const std::string &p) { WriteBAMeasurement(p, "Survey"); }),
                   "wall.vbf"},
        FamilyCase{"BAProject", ProjectPath(2, "VEX-423.VPF"), "prj/VEX-423.VPF"},
        FamilyCase{"BAProjectItem", ProjectPath(2, "Sending room"), "prj/VEX-423.VPF"},
        FamilyCase{"ProjectReports", ProjectPath(5, "VEX-423.VPF"), "prj/VEX-423.VPF"},
        FamilyCase{"ProjectReportItem", ProjectPath(5, "GLOBAL"), "prj/VEX-423.VPF"},
        FamilyCase{"Vex952", InFile("hall.sdf", WriteVex952File), "hall.sdf"}),
    [](const testing::TestParamInfo<FamilyCase> &info) { return std::string(info.param.name); });

// A request holds the name parts, the output kind and what the reader says of the file.
TEST(ConversionRequest, HoldsWhatTheReaderSays)
{
    ConversionEnvironment env;
    TempTree tree;
    WriteBAProject(tree, "prj", BAChannels::OnlySecond);
    std::optional<ConversionRequest> request = OpenConversionRequest(tree.path("prj") + "//", "VEX-423.VPF",
                                                                     WorkBookExcel);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->folder, tree.path("prj"));
    EXPECT_EQ(request->Path(), tree.path("prj/VEX-423.VPF"));
    EXPECT_EQ(request->BaseName(), "VEX-423");
    EXPECT_EQ(request->type, 3);
    EXPECT_EQ(request->mode, 2);
    EXPECT_EQ(request->channels, std::vector<int>{2});
    EXPECT_EQ(request->kind, WorkBookExcel);

    EXPECT_FALSE(OpenConversionRequest(tree.path("prj"), "none.vbf", WorkBookText, OpenMessages::Plain));
    EXPECT_EQ(App().m_LastResult, "Error connecting file interface");
}

} // namespace
