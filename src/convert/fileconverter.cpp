#include "convert/fileconverter.h"

#include "common/fileops.h"
#include "common/listtext.h"
#include "common/messagerecord.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversionrequest.h"
#include "convert/conversionworkbooks.h"
#include "convert/converterrun.h"
#include "convert/power/powerconvert.h"
#include "convert/projectitems.h"
#include "convert/savefilechooser.h"
#include "convert/vex407/vex407convertxl.h"
#include "convert/vex412/vex412convertxl.h"
#include "convert/vex421/levelreportconvert.h"
#include "convert/vex952/vex952convert.h"
#include "convert/workbooksave.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/measreader.h"
#include "platform/measreader/projectfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace convert {

using common::CreateTempFile;
using common::RemoveTempFile;
namespace fileflags = common::fileflags;

namespace {

/// The head of every message that refuses a join because its file would not convert whole.
constexpr const char *kCannotJoinWhole = "The selected files cannot be joined into one file that converts whole: ";

/// A measurement mode as the join's message names it ("a STIPA measurement").
std::string JoinedModeName(int mode)
{
    switch (mode) {
    case kModeSoundPower:
        return "a sound-power measurement";
    case kModeReverberation:
        return "a reverberation measurement";
    case kModeBASurvey:
        return "a building-acoustics measurement";
    case kModeSTIPA:
        return "a STIPA measurement";
    case kModeFFT:
        return "an FFT measurement";
    default:
        return "a measurement of mode " + std::to_string(mode);
    }
}

/// Makes the run of one family over one request.
using MakeRun = std::unique_ptr<ConverterRun> (*)(const ConversionRequest &request);

template <class Family> std::unique_ptr<ConverterRun> Make(const ConversionRequest &request)
{
    return std::make_unique<Family>(request);
}

/// The dispatch table: file class, instrument type and measurement mode pick the family, whose
/// run the driver makes for the request.
///
/// @return the family's maker; nullptr when there is nothing to convert (the result stays empty)
MakeRun PickEntry(int fileClass, int type, int mode)
{
    switch (fileClass) {
    case FileClassVbf:
        // The raw-file converters read the request's open file in their own layout.
        if (type == kTypeVex407)
            return Make<Vex407ConvertXl>;
        if (type == kTypeVex412)
            return Make<Vex412ConvertXl>;
        if (!IsReportInstrument(type))
            return nullptr;
        switch (mode) {
        case kModeLevel:
            return Make<LevelReportConvert>;
        case kModeReverberation:
        case kModeBASurvey:
            return Make<BuildingAcousticsConvert>;
        case kModeSoundPower:
        case kModeSTIPA:
        case kModeFFT:
            return Make<PowerConvert>;
        default:
            return nullptr;
        }
    case FileClassVpf:
    case FileClassOther:
        // A building-acoustics project or its item, else the level reports of a project.
        return mode == kModeSoundPower ? Make<BuildingAcousticsConvert> : Make<LevelReportConvert>;
    case FileClassSdf:
        // Always text sheets, whatever output was asked for.
        return Make<Vex952Convert>;
    default:
        return nullptr;
    }
}

/// Full paths of the .vbf files of @p folder (not hidden, not folders), in name order; @p error
/// tells why the folder could not be listed (whole).
std::vector<std::string> MeasurementFilesOf(const std::string &folder, std::error_code &error)
{
    std::vector<std::string> files;
    error.clear();
    std::filesystem::directory_iterator it(folder, error);
    // A failure while listing skips the rest of the folder.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::string extension = ::GetExtension(name);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension != "vbf" || !it->is_regular_file(error))
            continue;
        files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

FileConverter::FileConverter() = default;

FileConverter::~FileConverter() = default;

std::string FileConverter::GetDirectory(const std::string &path)
{
    return GetParentFolder(path);
}

std::string FileConverter::GetFileName(const std::string &path)
{
    return ::GetFileName(path);
}

std::string FileConverter::GetExtension(const std::string &path)
{
    // The file's own extension: a dot in a folder above names no file class.
    return common::NameExtension(path);
}

std::string FileConverter::ConvertFile(const std::string &path, bool toExcel, int)
{
    return ResultListText(Convert(path, toExcel));
}

std::vector<std::string> FileConverter::Convert(const std::string &path, bool toExcel)
{
    return Run(path, toExcel).saved;
}

ConversionOutcome FileConverter::Run(const std::string &path, bool toExcel)
{
    const common::MessageRecord record;
    const int kind = toExcel ? WorkBookExcel : WorkBookText;
    const std::string folder = GetDirectory(path);
    std::string file = GetFileName(path);
    const int fileClass = GetFileClass(GetExtension(path));
    std::vector<std::string> results;
    try {
        // A path without a known extension names an item of its folder's project file.
        std::optional<ProjectItem> item;
        if (fileClass == FileClassOther) {
            item = FindProjectItem(file);
            // The project file as it is spelled in the folder (any case of its name).
            const std::string project = item ? FindProjectFile(folder) : std::string();
            file = project.empty() ? std::string(kProjectFileName) : GetFileName(project);
        }
        // The file is opened here, once; the converter reads it through the request.
        std::optional<ConversionRequest> request;
        const bool opens = fileClass == FileClassVbf || fileClass == FileClassVpf ||
                           fileClass == FileClassSdf || (fileClass == FileClassOther && item);
        if (opens)
            request = OpenConversionRequest(folder, file, kind);
        const MakeRun make = request ? PickEntry(fileClass, request->type, request->mode) : nullptr;
        if (make) {
            request->item = item;
            // The family's run lives for this request only.
            results = make(*request)->Convert();
        }
    } catch (const excel::AutomationError &) {
        // A workbook that could not be made or written ends this file's conversion; the caller
        // (a browser command or a bus client) goes on.
        ShowFileSaveError();
    }
    vexlog::Write("convert", "\"" + path + "\" to " + (toExcel ? "workbooks: " : "text sheets: ") +
                                 (results.empty() ? "nothing written" : ResultListText(results)));
    return {std::move(results), record.Texts()};
}

FileIdList FileConverter::ExpandFolders(const FileIdList &items,
                                        std::vector<std::pair<std::string, std::string>> *unlisted)
{
    FileIdList files;
    for (const FILE_ID &item : items) {
        const bool isFolder = (item.m_Flags & fileflags::Folder) != 0;
        const bool isProject = (item.m_Flags & fileflags::ProjectFolder) != 0;
        if (!isFolder || isProject) {
            files.push_back(item);
            continue;
        }
        const std::string folder = UnescapeListText(item.m_Path);
        std::error_code error;
        for (const std::string &file : MeasurementFilesOf(folder, error)) {
            FILE_ID entry;
            entry.m_Flags = fileflags::PcItem | fileflags::File;
            entry.m_Path = EscapeListText(file);
            files.push_back(std::move(entry));
        }
        if (error && unlisted)
            unlisted->emplace_back(folder, std::strerror(error.value()));
    }
    return files;
}

std::string FileConverter::Concatenate(const std::string &folder, const FileIdList &items, bool askName)
{
    // A selected folder stands for its measurement files; a project folder is joined as it is.
    std::vector<std::string> sources;
    for (const FILE_ID &item : ExpandFolders(items))
        sources.push_back(UnescapeListText(item.m_Path));
    if (sources.empty())
        return {};

    int commonType = -1;
    for (const std::string &source : sources) {
        std::unique_ptr<FileInterface_T> reader = OpenMeasurement(source, OpenMessages::WithCode);
        if (!reader)
            return {};
        int type = 0;
        int mode = 0;
        reader->SetChannel(1);
        reader->GetInstrumentType(type);
        reader->GetMeasMode(mode);
        if (!IsReportInstrument(type) || (commonType != -1 && type != commonType)) {
            ShowMessage("The selected files cannot be joined: they must all come from one Vex415, Vex562, "
                        "Vex564 or Vex575 instrument type.",
                        MB_OK | MB_ICONWARNING);
            return {};
        }
        commonType = type;
        // Only the level reports read a joined report object whole; a joined file of another
        // mode would convert as its first part.
        if (mode != kModeLevel) {
            ShowMessage(std::string(kCannotJoinWhole) + source + " is " + JoinedModeName(mode) +
                            "; only level measurements join into one file.",
                        MB_OK | MB_ICONWARNING);
            return {};
        }
    }
    // Every channel's global reports and profiles must become one report each, or the
    // conversion would take only the first; nothing is made then.
    if (std::string refusal; MeasJoinWhole(sources, {}, nullptr, &refusal) == kMeasNotJoinable) {
        ShowMessage(std::string(kCannotJoinWhole) + refusal + ".", MB_OK | MB_ICONWARNING);
        return {};
    }

    // The new file is created exclusively, so joining never replaces a file the user has.
    const std::string generated = folder.empty() ? std::string() : CreateTempFile(folder, "cn", ".vbf");
    if (generated.empty()) {
        ShowMessage("Cannot create the joined file in " + folder + ".", MB_OK | MB_ICONERROR);
        return {};
    }
    std::string target = generated;
    if (askName) {
        const SaveFileRequest request{folder, ::GetFileName(generated),
                                      "Choose concatenated file name (*.vbf)", "vbf"};
        // Cancel keeps the generated name: the files are joined all the same.
        if (std::optional<std::string> chosen = ChooseSaveFile(request); chosen && !chosen->empty())
            target = *chosen;
    }
    if (target != generated)
        RemoveTempFile(generated);

    int writeError = 0;
    std::string refusal;
    const int result = MeasJoinWhole(sources, target, &writeError, &refusal);
    std::error_code error;
    // The joined file must stand at the target with content, whatever the joining reports.
    const bool joined =
        std::filesystem::is_regular_file(target, error) && std::filesystem::file_size(target, error) > 0;
    if (result != 0 || error || !joined) {
        if (target == generated)
            RemoveTempFile(generated);
        // The user learns which file was not made and why ("No space left on device").
        const std::string reason = writeError != 0                ? std::strerror(writeError)
                                   : result == kMeasNotJoinable ? refusal
                                   : result != 0                ? MeasResultText(result)
                                                                : "the joined file is empty";
        ShowMessage("The joined file " + target + " could not be made: " + reason + ".",
                    MB_OK | MB_ICONERROR);
        return {};
    }
    return target;
}

} // namespace convert
