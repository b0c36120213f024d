#include "convert/vex421/levelreportconvert.h"

#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/conversionworkbooks.h"
#include "convert/converterhelpers.h"
#include "convert/nametables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace convert {

namespace {

// Report-object types whose objects are numbered; the others are selected with index 0.
bool isNumberedObjectType(int type)
{
    return type == 7 || type == 13 || type == 14;
}

/// One report object to convert: its type, its index and the driver's file class.
struct ObjectRun {
    int type;
    int index;
    int fileClass;
};

/// The report objects a request names (LevelReportConvert::Convert()).
std::vector<ObjectRun> ObjectRuns(const ConversionRequest &request)
{
    if (request.item)
        return {{request.item->type, request.item->number, FileClassVpf}};
    if (request.fileClass != FileClassVpf) {
        // The profile (all channels) before the global report.
        return {{6, 1, FileClassVbf}, {0, 1, FileClassVbf}};
    }
    // Each run writes the object of every channel that holds it, so an object that several
    // channels list is converted once, in the order the channels first list it.
    FileInterface_T &reader = *request.reader;
    std::vector<ObjectRun> runs;
    for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
        // Channels the file does not hold are skipped: the ones after them may hold objects.
        if (reader.SetChannel(channel) != 0)
            continue;
        FIP_A_OBJ_T objects[kMaxReportObjects];
        if (reader.GetMeasA_Objs(objects, sizeof objects) != 0 || objects[0].m_Type == -1)
            continue;
        for (const FIP_A_OBJ_T &object : ReportObjectEntries(objects, kMaxReportObjects)) {
            for (int k = 0; k < object.m_Count; ++k) {
                const auto same = [&](const ObjectRun &run) {
                    return run.type == object.m_Type && run.index == k;
                };
                if (std::none_of(runs.begin(), runs.end(), same))
                    runs.push_back({object.m_Type, k, FileClassVpf});
            }
        }
    }
    return runs;
}

/// Tells which parts of a measurement file were converted where a channel holds several
/// profiles or global reports: a joined file whose parts could not be made one report (they
/// measured other functions, or it was joined by an earlier version). The conversion takes the
/// first of each; the message names it by its time and says how many were left out.
void TellPartsLeftOut(const ConversionRequest &request)
{
    FileInterface_T &reader = *request.reader;
    std::string told;
    for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
        FIP_A_OBJ_T objects[kMaxReportObjects];
        if (reader.SetChannel(channel) != 0 || reader.GetMeasA_Objs(objects, sizeof objects) != 0)
            continue;
        for (const FIP_A_OBJ_T &object : ReportObjectEntries(objects, kMaxReportObjects)) {
            if ((object.m_Type != 0 && object.m_Type != 6) || object.m_Count < 2 ||
                reader.SetA_Obj(object.m_Type, 0, true) != 0)
                continue;
            vex_time_t time;
            reader.GetMeasTrigTime(time, true);
            char start[64];
            std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                          time.day, time.hour, time.minute, time.second);
            told += "\nChannel " + std::to_string(channel) + ": " + std::to_string(object.m_Count) + " " +
                    ReportTypeName(object.m_Type) + " parts; the first (" + start +
                    ") was converted, the other " + std::to_string(object.m_Count - 1) + " not.";
        }
    }
    if (!told.empty())
        ShowMessage(request.file + " holds parts that cannot be converted together." + told,
                    MB_OK | MB_ICONWARNING);
}

} // namespace

LevelReportConvert::LevelReportConvert(const ConversionRequest &request) : ConverterRun(request) {}

std::vector<std::string> LevelReportConvert::Convert()
{
    if (m_Request.channels.empty()) {
        ShowMessage("No channel of " + m_Request.file + " holds measurement data; nothing was converted.",
                    MB_OK | MB_ICONWARNING);
        return {};
    }
    std::vector<std::string> results;
    for (const ObjectRun &run : ObjectRuns(m_Request)) {
        const std::vector<std::string> saved =
            LevelReportConvert(m_Request).Convert(run.type, run.index, run.fileClass);
        results.insert(results.end(), saved.begin(), saved.end());
    }
    if (!m_Request.item && m_Request.fileClass != FileClassVpf)
        TellPartsLeftOut(m_Request);
    return results;
}

std::vector<std::string> LevelReportConvert::Convert(int type, int index, int fileClass)
{
    const int channelCount = static_cast<int>(m_Request.channels.size());
    const int objectType = static_cast<int16_t>(type);
    ConversionWorkBooks::Steps steps;
    steps.what = "converting \"" + m_FileName + "\"";
    // A writer or the reader that fails half way is logged: what was saved so far is the result.
    steps.tellsEveryFailure = false;
    const auto write = [&](ConversionWorkBooks &books, ui::BusyIndication &busy) {
        for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
            CGenericWorkBook &workbook = m_WorkBooks[channel - 1];
            books.Open(workbook, m_Request.BaseName());
            WriteChannel(books, workbook, objectType, index, channel, busy, channelCount, fileClass);
            // The channel's workbook is emptied when its turn ends, saved or not.
            books.Drop(workbook);
        }
        return true;
    };
    return ConversionWorkBooks::Run(m_Request, steps, write);
}

void LevelReportConvert::WriteChannel(ConversionWorkBooks &books, CGenericWorkBook &workbook, int objectType,
                                      int index, int channel, ui::BusyIndication &busy, int channelCount,
                                      int fileClass)
{
    // A channel the file does not hold is skipped: a later one may hold the object.
    if (m_pReader->SetChannel(channel) != 0)
        return;
    if (m_pReader->GetMeasA_Objs(m_AObjs, sizeof m_AObjs) != 0)
        return;
    int objectIndex = 0;
    m_ReportName = ReportTypeName(objectType);
    if (isNumberedObjectType(objectType)) {
        m_ReportName += std::to_string(index + 1);
        objectIndex = index;
    }
    if (m_pReader->SetA_Obj(objectType, objectIndex, true) != 0)
        return;
    if (WriteReport(m_Request.kind, objectType, channel, &busy, channelCount, fileClass) == 0)
        return;
    books.SaveNow(workbook);
    if (WriteStatistics(m_Request.kind, workbook, objectType, channel, &busy, channelCount) == 0)
        return;
    books.SaveNow(workbook);
}

} // namespace convert
