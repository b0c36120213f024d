/*
 * Supplies the level overview builders with the texts and values of a row and with the closing
 * steps of a workbook. The helpers read from a FileInterface_T and turn a failed read into an
 * empty text or kMissingValue, so one bad file does not stop a row. FinishOverview comes last,
 * once the rows are written.
 */
#include "overview/overviewsheet_p.h"

#include "convert/textfilesorter.h"
#include "convert/workbooksave.h"

#include <cstdio>
#include <iterator>

using convert::CGenericWorkBook;
using convert::CTextFileSorter;
using convert::TextSheet;

namespace overview {

namespace {

/// The column the data rows are sorted by (0-based): "Date".
constexpr int kDateColumn = 1;

} // namespace

std::string TriggerTimeText(const vex_time_t &t)
{
    // Zero-padded fields from the year down make text order agree with time order, e.g. "(24/03/09
    // ..." before "(24/11/02 ...".
    char text[96];
    std::snprintf(text, sizeof text, "(%02d/%02d/%02d %02d:%02d:%02d.%02d)", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return text;
}

std::string TriggerTimeText(FileInterface_T &reader)
{
    vex_time_t time;
    if (reader.GetMeasTrigTime(time, true) != 0)
        return std::string();
    return TriggerTimeText(time);
}

double LoadSingleValue(FileInterface_T &reader, int period)
{
    float value = kMissingValue;
    if (reader.LoadData(period, 1, &value, sizeof value, nullptr, false) != 0)
        return kMissingValue;
    return value;
}

std::vector<std::string> FunctionTexts(FileInterface_T &reader, const std::vector<CFunction> &functions)
{
    std::vector<std::string> texts;
    for (const CFunction &function : functions) {
        // The reader keeps the last function of the list as its current one afterwards.
        reader.SetFunction(function);
        texts.push_back(function.ToString(nullptr, nullptr, false, 0));
    }
    return texts;
}

std::string FinishOverview(CGenericWorkBook &book, int sortedSheet, int headingLines, int lastRow)
{
    // Closing comes first because the sorter works on the sheet's file through its path.
    book.CloseSheets();
    if (!OverviewHoldsSheets(book))
        return std::string();
    if (sortedSheet >= 1 && sortedSheet <= static_cast<int>(book.m_Sheets.size()) &&
        !book.m_Separator.empty()) {
        // Sheet numbers count from 1, so sheet 1 is begin() advanced by 0.
        const TextSheet &sheet = *std::next(book.m_Sheets.begin(), sortedSheet - 1);
        CTextFileSorter sorter(sheet.m_Path, book.m_Separator[0]);
        sorter.Sort(headingLines, lastRow, kDateColumn, true);
    }
    const std::string result = SaveWorkBook(book, "");
    book.Clear();
    return result;
}

} // namespace overview
