#include "convert/vex421/vex421convert.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/waitdlg.h"
#include "convert/convertbase.h"
#include "convert/nametables.h"
#include "convert/convertersession.h"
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

std::vector<FIP_A_OBJ_T> ReportObjectEntries(const FIP_A_OBJ_T *entries, int count)
{
    std::vector<FIP_A_OBJ_T> list;
    for (int i = 0; i < count && entries[i].m_Type != -1; ++i)
        list.push_back(entries[i]);
    return list;
}

void MoveFunction(std::vector<CFunction> &functions, int network, int &position)
{
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (functions[i].m_Network != network)
            continue;
        if (position >= 0 && static_cast<std::size_t>(position) < functions.size())
            std::swap(functions[i], functions[position]);
        ++position;
        return;
    }
}

int GetDecimalsSetting()
{
    return ParseLeadingInt(App().Decimals);
}

std::string GetDateStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d", &local);
    return text;
}

int FindFunction(const std::vector<CFunction> &functions, const CFunction &function)
{
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (functions[i] == function)
            return static_cast<int>(i);
    }
    return -1;
}

int AddUniqueFunction(std::vector<CFunction> &functions, const CFunction &function)
{
    const int found = FindFunction(functions, function);
    if (found >= 0)
        return found;
    functions.push_back(function);
    return static_cast<int>(functions.size()) - 1;
}
