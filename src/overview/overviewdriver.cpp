// The overview driver: OverviewDriver::Overview and OverviewDriver::MakeOverview. They read every
// selected file for its family, mode and functions, ask the family's dialog, and run the
// family's builder, which the route table below picks.

#include "overview/overviewdriver.h"
#include "common/appservices.h"
#include "common/fileops.h"
#include "common/listitempath.h"
#include "common/listtext.h"
#include "common/messagerecord.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/regularfile.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversionworkbooks.h"
#include "convert/fileconverter.h"
#include "convert/power/powerconvert.h"
#include "convert/workbooksave.h"
#include "overview/overviewdialogdoor.h"
#include "overview/overviewdriver_p.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/projectfile.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

using convert::BuildingAcousticsConvert;
using convert::FileConverter;
using convert::PowerConvert;
using convert::WorkBookExcel;
using convert::WorkBookText;

namespace overview {

namespace {

/// Instrument families that have overviews, each with its own dialog.
enum class Family {
    Vex412,      ///< instrument type 2
    Vex415Group, ///< one of the types 7, 10, 11, 12
    Vex423,      ///< type 3, and project folders
};

constexpr int kAnyMode = -1;

using OverviewBuilder = std::string (*)(OverviewJob &);

std::string BuildVex412Level(OverviewJob &job)
{
    return MakeVex412Overview(job.files, job.functions, job.folder, job.kind);
}

std::string BuildLevel(OverviewJob &job)
{
    return MakeLevelOverview(job.files, job.functions, job.folder, job.kind, job.type, job.hasCalibration);
}

std::string BuildBuildingAcoustics(OverviewJob &job)
{
    return BuildingAcousticsConvert::MakeBAOverview(job.files, job.folder, job.kind, job.type);
}

std::string BuildReverberation(OverviewJob &job)
{
    return BuildingAcousticsConvert::MakeReverberationOverview(job.files, job.folder, job.kind, job.type);
}

std::string BuildSTIPA(OverviewJob &job)
{
    return PowerConvert::MakeSTIPAOverview(job.files, job.folder, job.kind, job.type);
}

std::string BuildFFT(OverviewJob &job)
{
    return PowerConvert::MakeFFTOverview(job.files, job.folder, job.kind, job.type);
}

/// One row per family and measurement mode. A family's rows are tried in order; kAnyMode takes
/// every mode no earlier row of the family took. Another family's builder is one more row here.
struct OverviewRoute {
    Family family;
    int mode;
    std::optional<OverviewDialogKind> dialog;
    OverviewBuilder build;
};

constexpr std::array kRoutes = {
    OverviewRoute{Family::Vex412, kAnyMode, OverviewDialogKind::Dialog412, BuildVex412Level},
    OverviewRoute{Family::Vex415Group, kModeReverberation, std::nullopt, BuildReverberation},
    OverviewRoute{Family::Vex415Group, kModeBASurvey, std::nullopt, BuildBuildingAcoustics},
    OverviewRoute{Family::Vex415Group, kModeSTIPA, std::nullopt, BuildSTIPA},
    OverviewRoute{Family::Vex415Group, kModeFFT, std::nullopt, BuildFFT},
    OverviewRoute{Family::Vex415Group, kAnyMode, OverviewDialogKind::Dialog415, BuildLevel},
    OverviewRoute{Family::Vex423, kModeSoundPower, std::nullopt, BuildReverberation},
    OverviewRoute{Family::Vex423, kAnyMode, OverviewDialogKind::Dialog423, BuildLevel},
};

const OverviewRoute &RouteOf(Family family, int mode)
{
    for (const OverviewRoute &route : kRoutes)
        if (route.family == family && (route.mode == mode || route.mode == kAnyMode))
            return route;
    return kRoutes.front(); // every family ends in a kAnyMode row
}

/// What the survey of the files found out.
struct Survey {
    bool all412 = true;
    std::array<bool, 4> allOfType = {true, true, true, true}; ///< each of kReportInstrumentTypes
    bool all423 = true;
    std::optional<int> mode;
    bool mixedModes = false;
    /// A file holds audiometer calibration values (read here, so the builder need not open
    /// every file once more for them).
    bool hasCalibration = false;

    void clear()
    {
        all412 = all423 = false;
        allOfType.fill(false);
    }
};

/// " (Permission denied)" when the file system refuses to open @p path for this user (the file,
/// or a folder on its path that may not be entered); empty for any other reason, which the
/// reader's own failure covers.
std::string refusedReason(const std::string &path)
{
    const int fd = common::OpenRegularFile(path);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int error = errno;
    return error == EACCES || error == EPERM ? std::string(" (") + std::strerror(error) + ")" : std::string();
}

bool IsPcFolder(const std::string &path, bool &isProject)
{
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        return false;
    isProject = !FindProjectFile(path).empty();
    return true;
}

} // namespace

OverviewDriver::OverviewDriver() = default;

OverviewDriver::~OverviewDriver() = default;

std::string OverviewDriver::Overview(const std::string &folder, const std::string &names,
                                    const std::string &functionTexts, bool toExcel, bool showDialog)
{
    std::vector<std::string> paths;
    CMultiArray nameList(names);
    for (int i = 0; i < nameList.GetCount(); ++i)
        paths.push_back(ListItemPath(nameList.GetAt(i)));
    return Overview(folder, paths, functionTexts, toExcel, showDialog);
}

std::string OverviewDriver::Overview(const std::string &folder, const std::vector<std::string> &paths,
                                     const std::string &functionTexts, bool toExcel, bool showDialog)
{
    return Run(folder, paths, functionTexts, toExcel, showDialog).ResultText();
}

convert::ConversionOutcome OverviewDriver::Run(const std::string &folder, const std::vector<std::string> &paths,
                                               const std::string &functionTexts, bool toExcel, bool showDialog)
{
    const common::MessageRecord record;
    std::vector<CFunction> functions;
    CMultiArray functionList(functionTexts);
    for (int i = 0; i < functionList.GetCount(); ++i)
        functions.emplace_back(functionList.GetAt(i).ToString());

    FileIdList files;
    for (const std::string &name : paths) {
        const std::string base = FileConverter::GetFileName(name);
        // Hidden entries and a folder's entries for itself and its parent stand for nothing.
        if (base.empty() || base[0] == '.')
            continue;
        FILE_ID entry;
        entry.m_Path = EscapeListText(name);
        bool isProject = false;
        if (IsPcFolder(name, isProject))
            entry.m_Flags = common::fileflags::PcItem | common::fileflags::Folder |
                            (isProject ? common::fileflags::ProjectFolder : 0);
        else
            entry.m_Flags =
                common::fileflags::PcItem | common::fileflags::File; // also a name that does not exist
        files.push_back(std::move(entry));
    }
    std::vector<std::string> results = makeOverview(folder, files, functions, toExcel, showDialog);
    return {std::move(results), record.Texts()};
}

std::string OverviewDriver::MakeOverview(const std::string &folder, const FileIdList &items,
                                        std::vector<CFunction> &functions, bool toExcel, bool showDialog)
{
    return convert::ResultListText(makeOverview(folder, items, functions, toExcel, showDialog));
}

std::vector<std::string> OverviewDriver::makeOverview(const std::string &folder, const FileIdList &items,
                                                      std::vector<CFunction> &functions, bool toExcel,
                                                      bool showDialog)
{
    m_cancelled = false;
    const int kind = toExcel ? WorkBookExcel : WorkBookText;
    std::vector<std::pair<std::string, std::string>> unlisted;
    const FileIdList files = FileConverter::ExpandFolders(items, &unlisted);
    // A folder that cannot be listed leaves no overview, as a file that cannot be read does:
    // the message says which folder and why, where "no measurement files" would mislead.
    if (!unlisted.empty()) {
        ShowMessage("No overview was made: the folder " + unlisted.front().first + " cannot be read (" +
                        unlisted.front().second + ").",
                    MB_OK | MB_ICONERROR);
        return {};
    }
    if (files.empty()) {
        ShowMessage("No overview was made: the selection holds no measurement files.",
                    MB_OK | MB_ICONWARNING);
        return {};
    }

    Survey survey;
    std::list<CFunction> merge;
    std::optional<std::string> unreadable;
    for (const FILE_ID &file : files) {
        // An overview of many files takes long: the program's other clients are answered
        // between them.
        common::App().AnswerWaitingCalls();
        std::unique_ptr<FileInterface_T> reader;
        try {
            reader = std::make_unique<FileInterface_T>(UnescapeListText(file.m_Path), nullptr, false);
        } catch (...) {
            vexlog::WriteCaught("overview", "opening \"" + UnescapeListText(file.m_Path) + "\"");
            // One file that cannot be read leaves no overview at all.
            survey.clear();
            unreadable = UnescapeListText(file.m_Path);
            break;
        }
        int type = 0;
        int mode = 0;
        reader->SetChannel(1);
        reader->GetInstrumentType(type);
        reader->GetMeasMode(mode);
        reader->SetA_Obj(6, 0, true);
        float frequency = 0, distortion = 0, level = 0;
        if (reader->GetMeasAudioMeterCalibrationValues(frequency, distortion, level) == 0 && frequency != 0)
            survey.hasCalibration = true;
        std::vector<CFunction> found;
        FileConverter::CollectFunctions(*reader, found);
        FileConverter::MergeFunctions(merge, found);

        survey.all412 = survey.all412 && type == kTypeVex412;
        for (std::size_t g = 0; g < kReportInstrumentTypes.size(); ++g)
            survey.allOfType[g] = survey.allOfType[g] && type == kReportInstrumentTypes[g];
        survey.all423 =
            survey.all423 && (type == kTypeVex423 || (file.m_Flags & common::fileflags::ProjectFolder) != 0);
        if (survey.mode && *survey.mode != mode)
            survey.mixedModes = true;
        survey.mode = mode;
    }
    FileConverter::FunctionsToArray(merge, functions);
    if (unreadable) {
        // An empty result alone would read as success to a client.
        ShowMessage("No overview was made: the file " + *unreadable + " cannot be read" +
                        refusedReason(*unreadable) + ".",
                    MB_OK | MB_ICONERROR);
        return {};
    }

    std::optional<Family> family;
    int type = 0;
    if (survey.all412) {
        family = Family::Vex412;
        type = kTypeVex412;
    }
    for (std::size_t g = 0; g < kReportInstrumentTypes.size() && !family; ++g) {
        if (survey.allOfType[g]) {
            family = Family::Vex415Group;
            type = kReportInstrumentTypes[g];
        }
    }
    if (!family && survey.all423) {
        family = Family::Vex423;
        type = kTypeVex423;
    }
    if (!family) {
        ShowMessage("No overview was made: the selected files are not all of one instrument family that has "
                    "overviews.",
                    MB_OK | MB_ICONWARNING);
        return {};
    }
    // Files of one family in different modes would put unlike values into one column.
    if (survey.mixedModes) {
        ShowMessage("The selected files hold measurements of different kinds; an overview needs files of one "
                    "measurement mode.",
                    MB_OK | MB_ICONWARNING);
        return {};
    }

    const OverviewRoute &route = RouteOf(*family, survey.mode.value_or(0));
    if (route.dialog && showDialog && RunOverviewDialog(*route.dialog, functions, type) != IDOK) {
        m_cancelled = true;
        return {};
    }

    OverviewJob job{files, functions, folder, kind, type, survey.hasCalibration};
    std::string text;
    bool told = false;
    {
        const common::MessageRecord record;
        try {
            text = route.build(job);
        } catch (const excel::AutomationError &) {
            // The overview workbook could not be made or written; no result, and the user is told.
            convert::ShowFileSaveError();
        }
        told = !record.Texts().empty();
    }
    // A builder that stops early without a word (a first file whose kind gives no layout) has
    // still made nothing: every family says so alike.
    if (text.empty() && !told)
        ShowMessage(convert::kEmptyOverviewMessage, MB_OK | MB_ICONERROR);
    return convert::SavedResults(text);
}

} // namespace overview
