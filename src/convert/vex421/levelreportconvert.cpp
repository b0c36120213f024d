#include "convert/vex421/levelreportconvert.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/waitdlg.h"
#include "convert/nametables.h"
#include "convert/workbookclearer.h"
#include "convert/workbooksave.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"

#include <cstdint>

namespace convert {

using common::WaitCursor;

namespace {

// Report-object types whose objects are numbered; the others are selected with index 0.
bool isNumberedObjectType(int type)
{
    return type == 7 || type == 13 || type == 14;
}

} // namespace

LevelReportConvert::LevelReportConvert(const ConversionRequest &request) : ConverterRun(request) {}

std::string LevelReportConvert::Convert(int type, int index, int fileClass)
{
    WaitCursor waitCursor;
    CProgressWnd busy(IDS_CONVERTING_FILES, 0);
    CMultiArray results;

    const int channelCount = static_cast<int>(m_Request.channels.size());
    const int objectType = static_cast<int16_t>(type);
    auto addResult = [&results](const std::string &text) {
        if (!text.empty())
            results.Add(text);
    };

    try {
        for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
            CGenericWorkBook &workbook = m_WorkBooks[channel - 1];
            WorkBookClearer clearer(workbook);
            workbook.Create(m_Request.kind);
            workbook.m_Folder = m_Request.folder;
            workbook.m_BaseName = m_Request.BaseName();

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

            if (WriteReport(m_Request.kind, objectType, channel, &busy, channelCount, fileClass) == 0)
                continue;
            addResult(SaveWorkBook(workbook, ""));

            if (WriteStatistics(m_Request.kind, workbook, objectType, channel, &busy, channelCount) == 0)
                continue;
            addResult(SaveWorkBook(workbook, ""));
        }
    } catch (const excel::AutomationError &) {
        // No workbook could be made: the user is told, what was saved so far is the result.
        ShowFileSaveError();
    } catch (...) {
        vexlog::WriteCaught("convert", "converting \"" + m_FileName + "\"");
        // A writer or the reader failed half way: what was saved so far is the result.
    }
    return results.ToString();
}

} // namespace convert
