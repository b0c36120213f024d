#include "convert/vex421/vex421convert.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/waitdlg.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/convertbase.h"
#include "convert/nametables.h"
#include "convert/convertersession.h"
#include "convert/power/powerconvert.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"

#include <cctype>
#include <climits>
#include <ctime>

namespace {

// Report-object types whose objects are numbered; the others are selected with index 0.
bool isNumberedObjectType(int type)
{
    return type == 7 || type == 13 || type == 14;
}

} // namespace

Vex421Convert::Vex421Convert() = default;

Vex421Convert::~Vex421Convert() = default;

std::string Vex421Convert::Convert(const std::string &folder, const std::string &file, int type, int index,
                                   int kind, int fileClass)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return Convert(request, type, index, fileClass);
    });
}

std::string Vex421Convert::Convert(const ConversionRequest &request, int type, int index, int fileClass)
{
    WaitCursor waitCursor;
    CProgressWnd busy(IDS_CONVERTING_FILES, 0);
    CMultiArray results;

    m_FileName = request.file;
    ReaderLease lease(m_pReader, *request.reader);
    const int channelCount = static_cast<int>(request.channels.size());
    const int objectType = static_cast<int16_t>(type);
    auto addResult = [&results](const std::string &text) {
        if (!text.empty())
            results.Add(text);
    };

    try {
        for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
            CGenericWorkBook &workbook = m_WorkBooks[channel - 1];
            WorkBookClearer clearer(workbook);
            workbook.Create(request.kind);
            workbook.m_Folder = request.folder;
            workbook.m_BaseName = request.BaseName();

            // A channel the file does not hold is skipped: a later one may hold the object.
            if (m_pReader->SetChannel(channel) != 0)
                continue;
            if (m_pReader->GetMeasA_Objs(m_AObjs, sizeof m_AObjs) != 0)
                continue;
            int objectIndex = 0;
            m_ReportName = ReportTypeName(objectType);
            if (isNumberedObjectType(objectType)) {
                m_ReportName += std::to_string(index + 1);
                objectIndex = index;
            }
            if (m_pReader->SetA_Obj(objectType, objectIndex, true) != 0)
                continue;

            if (WriteReport(request.kind, objectType, channel, &busy, channelCount, fileClass) == 0)
                continue;
            addResult(SaveWorkBook(workbook, ""));

            if (WriteStatistics(request.kind, workbook, objectType, channel, &busy, channelCount) == 0)
                continue;
            addResult(SaveWorkBook(workbook, ""));
        }
    } catch (const excel::AutomationError &) {
        // No workbook could be made: the user is told, what was saved so far is the result.
        ShowMessageId(IDS_FILE_SAVE_ERROR);
    } catch (...) {
        vexlog::WriteCaught("convert", "converting \"" + request.file + "\"");
        // A writer or the reader failed half way: what was saved so far is the result.
    }
    return results.ToString();
}

std::string Vex421Convert::ConvertBuildingAcoustics(const std::string &folder, const std::string &file, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::Plain, [](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertBuildingAcoustics();
    });
}

std::string Vex421Convert::ConvertBAObject(const std::string &folder, const std::string &file, int type, int mode,
                                           int kind, int channel)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertBAObject(type, mode, channel);
    });
}

std::string Vex421Convert::ConvertReverberation(const std::string &folder, const std::string &file, int, int,
                                                int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::Plain, [](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertReverberation();
    });
}

std::string Vex421Convert::ConvertBASurvey(const std::string &folder, const std::string &file, int mode, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertBASurvey(mode);
    });
}

std::string Vex421Convert::ConvertPower(const std::string &folder, const std::string &file, int type, int, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return PowerConvert(request).ConvertPower(type);
    });
}

std::string Vex421Convert::ConvertFFT(const std::string &folder, const std::string &file, int type, int, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return PowerConvert(request).ConvertFFT(type);
    });
}

std::string Vex421Convert::ConvertSTIPA(const std::string &folder, const std::string &file, int type, int, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return PowerConvert(request).ConvertSTIPA(type);
    });
}

std::string Vex421Convert::MakeBAOverview(const FileIdList &files, const std::string &folder, int kind, int type)
{
    return BuildingAcousticsConvert::MakeBAOverview(files, folder, kind, type);
}

std::string Vex421Convert::MakeReverberationOverview(const FileIdList &files, const std::string &folder, int kind,
                                                     int type)
{
    return BuildingAcousticsConvert::MakeReverberationOverview(files, folder, kind, type);
}

std::string Vex421Convert::MakeFFTOverview(const FileIdList &files, const std::string &folder, int kind, int type)
{
    return PowerConvert::MakeFFTOverview(files, folder, kind, type);
}

std::string Vex421Convert::MakeSTIPAOverview(const FileIdList &files, const std::string &folder, int kind, int type)
{
    return PowerConvert::MakeSTIPAOverview(files, folder, kind, type);
}
