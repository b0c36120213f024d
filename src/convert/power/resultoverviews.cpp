// The FFT and STIPA overviews: one workbook with one row per file, built without a dialog. The
// first file writes the heading rows.

#include "common/listtext.h"
#include "common/pathutil.h"
#include "convert/converterhelpers.h"
#include "convert/overviewfile.h"
#include "convert/power/powerconvert.h"
#include "convert/power/stiparesult_p.h"
#include "convert/readerloads.h"
#include "convert/sheettexts.h"
#include "platform/log/log.h"

#include <algorithm>
#include <new>

namespace convert {

using namespace readerloads;
using namespace power;

namespace {

/// Lines an old spreadsheet (before version 12) takes in one row after the four file columns.
constexpr int kMaxOldLines = 250;
constexpr int kFirstLineColumn = 5;

/// Lines of the selected FFT object that fit in a row of @p workbook.
int WrittenLines(const FileInterface_T &reader, const CGenericWorkBook &workbook, int kind)
{
    int lines = 0;
    if (reader.GetMeas_nFFT_Lines(lines) != 0 || lines < 0)
        return 0;
    return IsOldSpreadsheet(workbook, kind) ? std::min(lines, kMaxOldLines) : lines;
}

/// Loads @p lines FFT lines of the selected object.
///
/// @throw std::bad_alloc when no buffer can be had for them
std::optional<std::vector<float>> LoadLines(FileInterface_T &reader, int lines)
{
    if (lines <= 0 || reader.SetFunction(kFFTFunction) != 0)
        return std::nullopt;
    reader.m_FirstFrqInx = 0;
    reader.Set_nFrqs(lines);
    std::vector<float> values(static_cast<std::size_t>(lines), kMissingValue);
    if (reader.LoadData(0, 1, values.data(), lines * 4, nullptr, false) != 0)
        return std::nullopt;
    return values;
}

} // namespace

std::string PowerConvert::MakeFFTOverview(const FileIdList &files, const std::string &folder, int kind, int)
{
    CGenericWorkBook workbook;
    workbook.Create(kind);
    workbook.m_Folder = folder;
    workbook.m_BaseName = "FFT(Overview)_" + GetDateStamp();
    const int decimals = GetDecimalsSetting();
    int row = 3;
    bool first = true;
    try {
        for (const FILE_ID &item : files) {
            const std::string path = UnescapeListText(item.m_Path);
            // A file that cannot be read any more is named and left out.
            std::unique_ptr<FileInterface_T> opened = OpenOverviewFile(path);
            if (!opened)
                continue;
            FileInterface_T &reader = *opened;
            reader.SetChannel(1);
            reader.SetA_Obj(13, 0, true);
            reader.SetDataFormat(2);
            const int lines = WrittenLines(reader, workbook, kind);
            if (first) {
                first = false;
                workbook.InsertSheets(1, 1);
                workbook.SetSheetName(1, "Summary");
                workbook.SelectSheet(1);
                workbook.SetCellText(1, 1, "FFT");
                for (int line = 0; line < lines; ++line) {
                    std::string text;
                    if (reader.GetFFT_LineStr(text, line) == 0)
                        workbook.SetCellText(2, kFirstLineColumn + line, text);
                }
            }
            workbook.SetDecimals("0.0", decimals);
            workbook.SetCellText(row, 1, GetFileName(path));
            workbook.SetCellText(row, 2, TrigTimeText(reader));
            if (HasOverloadMarker(reader))
                workbook.SetCellText(row, 3, "OVL");
            const auto values = LoadLines(reader, lines);
            for (int line = 0; values && line < lines; ++line)
                workbook.SetCellNumber(row, kFirstLineColumn + line, (*values)[static_cast<std::size_t>(line)]);
            ++row;
        }
    } catch (const std::bad_alloc &) {
        vexlog::WriteCaught("convert", "FFT overview");
        // Without a value buffer the overview is given up whole.
        workbook.Discard();
        return {};
    } catch (...) {
        vexlog::WriteCaught("convert", "FFT overview");
        // A file that cannot be read half way ends the walk; the rows written so far are saved.
    }
    return SaveOverview(workbook);
}

std::string PowerConvert::MakeSTIPAOverview(const FileIdList &files, const std::string &folder, int kind, int)
{
    CGenericWorkBook workbook;
    workbook.Create(kind);
    workbook.m_Folder = folder;
    workbook.m_BaseName = "STIPA(Overview)_" + GetDateStamp();
    int row = 3;
    bool first = true;
    try {
        for (const FILE_ID &item : files) {
            const std::string path = UnescapeListText(item.m_Path);
            // A file that cannot be read any more is named and left out.
            std::unique_ptr<FileInterface_T> opened = OpenOverviewFile(path);
            if (!opened)
                continue;
            FileInterface_T &reader = *opened;
            reader.SetChannel(1);
            reader.SetA_Obj(18, 0, true);
            if (first) {
                first = false;
                workbook.InsertSheets(1, 1);
                workbook.SetSheetName(1, "STIPA");
                workbook.SelectSheet(1);
                workbook.SetDecimals("0.0", GetDecimalsSetting());
                const CMultiArray results(
                    "Overload, Status,STI,Assesment,STI(NCorr),CIS,Assesment,CIS(NCorr),Speech Level(A)");
                for (int i = 0; i < results.GetCount(); ++i)
                    workbook.SetCellText(1, 4 + i, results.GetAt(i).GetValue());
                const CMultiArray spectra("Speech Ls(dB),B.G.Noise Ln(dB)");
                workbook.SetCellText(1, 13, spectra.GetAt(0).GetValue());
                workbook.SetCellText(1, 20, spectra.GetAt(1).GetValue());
                const CMultiArray pairs(kModulationList);
                for (int i = 0; i < kModulationCount; ++i)
                    workbook.SetCellText(1, 27 + i, "Mod. " + pairs.GetAt(i / 2).GetAt(i % 2).GetValue());
                const CMultiArray octaves(kOctaveList);
                for (int block = 0; block < 2; ++block) {
                    for (int k = 0; k < kOctaveCount; ++k)
                        workbook.SetCellText(2, 13 + 7 * block + k, octaves.GetAt(k).GetValue());
                }
            }
            workbook.SelectSheet(1);
            workbook.SetCellText(row, 1, GetFileName(path));
            workbook.SetCellText(row, 2, TrigTimeText(reader));
            WriteSTIPAOverviewRow(workbook, row, reader);
            ++row;
        }
    } catch (...) {
        vexlog::WriteCaught("convert", "STIPA overview");
        // A file that cannot be read half way ends the walk; the rows written so far are saved.
    }
    return SaveOverview(workbook);
}

void PowerConvert::WriteSTIPAOverviewRow(CGenericWorkBook &workbook, int row, FileInterface_T &reader)
{
    const std::optional<STIPAResult> result = LoadSTIPAResult(reader);
    if (!result)
        return;
    const int decimals = GetDecimalsSetting();
    const bool noise = result->HasNoise();
    const auto &record = result->record;
    const auto number = [&](int column, float value) { workbook.SetCellNumber(row, column, value); };

    workbook.SetDecimals("0.00", decimals);
    if (result->overloaded)
        workbook.SetCellText(row, 4, "OVL");
    if (result->questionable)
        workbook.SetCellText(row, 5, "?");
    number(6, record[kSTI]);
    workbook.SetCellText(row, 7, GetSTIRating(record[kSTI]));
    if (noise)
        number(8, record[kSTICorrected]);
    number(9, record[kCIS]);
    workbook.SetCellText(row, 10, GetSTIRating(record[kCIS]));
    if (noise)
        number(11, record[kCISCorrected]);

    workbook.SetDecimals("0.0", decimals);
    number(12, result->aLevel);
    for (int k = 0; k < kOctaveCount; ++k)
        number(13 + k, result->speech[static_cast<std::size_t>(k)]);
    for (int k = 0; noise && k < kOctaveCount; ++k)
        number(20 + k, record[static_cast<std::size_t>(kFirstNoiseLevel + k)]);

    workbook.SetDecimals("0.00", decimals);
    for (int i = 0; i < kModulationCount; ++i)
        number(27 + i, record[static_cast<std::size_t>(kFirstModulation + i)]);
}

} // namespace convert
