/*
 * Turns the four channels of a measurement file into text workbooks, one sheet per measured
 * function. Convert opens the workbooks and then runs WriteChannel, which works out the period and
 * band ranges once for all channels and hands them to WriteFunctionSheet along with one shared
 * value buffer. The reader keeps state: channel, data type, time weighting and band range are set
 * on it ahead of the loads that rely on them, so these calls must stay in order.
 */
#include "convert/vex952/vex952convert.h"

#include "common/messages.h"
#include "convert/conversionrequest.h"
#include "convert/conversionworkbooks.h"
#include "convert/nametables.h"
#include "convert/readerloads.h"
#include "platform/log/log.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace convert {

namespace {

/// Band columns a sheet takes at most.
constexpr int kMaxBands = 250;
constexpr int kSpectrumNetwork = 2;
constexpr int kFirstBroadbandNetwork = 5;
constexpr int kLastBroadbandNetwork = 16;

/// Name of band @p band: the name tables for octaves and third octaves, the reader's text for the
/// finer bandwidths (the tables hold none); empty without bands.
std::string BandLabel(const FileInterface_T &reader, int band, int bandwidth)
{
    if (bandwidth == kBandwidthTwelfthOctave || bandwidth == kBandwidthTwentyFourthOctave)
        return reader.GetFrqStr("%s", band, bandwidth, false, 0);
    return BandName(bandwidth, band);
}

/// "<number>_<function><time weighting>", e.g. "1_LeqFast".
std::string SheetName(int number, const FIP_DATA_TYPE_T &function)
{
    // The number is the function's position counted from 1, so a function measured twice still
    // gets two distinct sheet names, such as "1_LeqFast" and "2_LeqFast".
    return std::to_string(number) + "_" + FunctionName(function.m_Function) + TimeWeightingName(function.m_Timecon);
}

} // namespace

Vex952Convert::Vex952Convert(const ConversionRequest &request)
    : ConverterRun(request), m_Name(request.BaseName())
{
}

Vex952Convert::~Vex952Convert() = default;

std::string Vex952Convert::Convert(const std::string &folder, const std::string &file)
{
    return ConvertOpened(
        folder, file, WorkBookText, OpenMessages::WithCode,
        [](const ConversionRequest &request) { return ResultListText(Vex952Convert(request).Convert()); });
}

std::vector<std::string> Vex952Convert::Convert()
{
    ConversionWorkBooks::Steps steps;
    steps.what = "converting \"" + m_Name + "\"";
    steps.busySeconds = 10;
    return ConversionWorkBooks::Run(m_Request, steps, [this](ConversionWorkBooks &books, ui::BusyIndication &) {
        m_pReader->SetChannel(1);
        for (std::size_t i = 0; i < m_WorkBooks.size(); ++i) {
            // Each channel has its own name, so equal functions of two channels never share a
            // file. Output is text whatever the request asks for.
            books.Open(m_WorkBooks[i], m_Name + "_Ch" + std::to_string(i + 1), "", WorkBookText);
        }
        WriteChannel();
        return true;
    });
}

int Vex952Convert::WriteChannel()
{
    FileInterface_T &reader = *m_pReader;
    reader.SetDataFormat(2);
    reader.SetXferFormat(1);
    int before = 0;
    int periods = 0;
    reader.GetMeasPrdsBfTrig(before);
    reader.GetMeas_nPrds(periods);
    // A negative count becomes 0 first, because std::clamp below needs an upper bound that is not
    // less than its lower one.
    periods = std::max(0, periods);
    before = std::clamp(before, 0, periods);

    int bandwidth = 0;
    int lower = 0;
    int bands = 1;
    if (reader.GetMeasBandwidth(bandwidth) == 0) {
        int upper = 0;
        reader.GetMeasLowerFrq(lower);
        reader.GetMeasUpperFrq(upper);
        // Both limits are inclusive: lower 10 and upper 42 give 33 bands. An upper limit below the
        // lower one still gives one band.
        bands = std::max(1, upper - lower + 1);
        if (bands > kMaxBands) {
            // The conversion goes on after the message with the lowest 250 bands; those above are
            // left out.
            ShowMessageId(IDS_TOO_MANY_FREQUENCIES);
            bands = kMaxBands;
        }
    } else {
        // Without a bandwidth the sheet layout falls back to a single band at index 0.
        bandwidth = 0;
    }

    std::vector<float> buffer;
    try {
        // One buffer serves both sheet kinds: a spectrum needs one value per band for a single
        // period, a broadband function one value per period. With 33 bands and 500 periods it
        // holds 500 floats.
        buffer.assign(static_cast<std::size_t>(std::max(periods, bands)), 0.0f);
    } catch (const std::bad_alloc &) {
        vexlog::WriteCaught("convert", "a value buffer of \"" + m_Name + "\"");
        return 0;
    }

    for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
        CGenericWorkBook &workbook = m_WorkBooks[static_cast<std::size_t>(channel - 1)];
        // An error in this loop ends the whole run, but sheets already written stay in their
        // workbooks.
        if (const int result = reader.SetChannel(channel); result != 0) {
            readerloads::ShowReaderError("Error %d setting Ch. No.", result);
            return 0;
        }
        int count = 0;
        if (const int result = reader.GetMeas_nFunctions(count); result != 0) {
            readerloads::ShowReaderError("Error %d getting no. of functions", result);
            return 0;
        }
        for (int f = 0; f < count; ++f) {
            FIP_DATA_TYPE_T function;
            if (const int result = reader.GetMeasFunction(function, f); result != 0) {
                readerloads::ShowReaderError("Error %d getting function", result);
                return 0;
            }
            // The sheet has to exist before it can be named and selected, and the number format
            // and cells then go to the selected sheet.
            workbook.InsertSheets(f + 1, 1);
            workbook.SetSheetName(f + 1, SheetName(f + 1, function));
            workbook.SelectSheet(f + 1);
            workbook.SetNumberFormat("0.0");
            WriteFunctionSheet(workbook, function, before, periods, lower, bands, bandwidth, buffer);
        }
        workbook.SelectSheet(1);
    }
    return 1;
}

void Vex952Convert::WriteFunctionSheet(CGenericWorkBook &workbook, const FIP_DATA_TYPE_T &function, int before,
                                       int periods, int lowerBand, int bands, int bandwidth,
                                       std::vector<float> &buffer)
{
    FileInterface_T &reader = *m_pReader;
    // A network that is neither the spectrum nor in the broadband range writes no cells, so its
    // sheet stays empty but keeps its number.
    const int network = function.m_Network;
    if (network == kSpectrumNetwork) {
        workbook.SetCellText(1, 1, "Period");
        for (int b = 0; b < bands; ++b)
            workbook.SetCellText(1, b + 2, BandLabel(reader, lowerBand + b, bandwidth));
        reader.SetDataType(function.m_Function);
        reader.SetTimecon(function.m_Timecon);
        // The reader's band range must match the header columns, since buffer[b] is written under
        // the label of band lowerBand + b.
        reader.m_FirstFrqInx = lowerBand;
        reader.Set_nFrqs(bands);
        for (int p = 0; p < periods; ++p) {
            // A period that does not load shows missing values, never those of the period before.
            std::fill(buffer.begin(), buffer.end(), kMissingValue);
            // Periods before the trigger have negative indexes: with 3 of them, p = 0 loads period
            // -3 into row 2. The size is in bytes, four per float.
            reader.LoadFrq(p - before, 1, buffer.data(), bands * 4, false);
            workbook.SetCellNumber(p + 2, 1, p);
            for (int b = 0; b < bands; ++b)
                workbook.SetCellNumber(p + 2, b + 2, buffer[static_cast<std::size_t>(b)]);
        }
    } else if (network >= kFirstBroadbandNetwork && network <= kLastBroadbandNetwork) {
        workbook.SetCellText(1, 1, "Period");
        workbook.SetCellText(1, 2, NetworkName(network));
        reader.SetDataType(function.m_Function);
        reader.SetNetwork(network);
        reader.SetTimecon(function.m_Timecon);
        // One load fetches all periods here, so the buffer is preset once; values the load does
        // not deliver stay marked as missing.
        std::fill(buffer.begin(), buffer.end(), kMissingValue);
        if (periods > 0)
            reader.LoadNetwork(-before, periods, buffer.data(), periods * 4);
        for (int p = 0; p < periods; ++p) {
            workbook.SetCellNumber(p + 2, 1, p);
            workbook.SetCellNumber(p + 2, 2, buffer[static_cast<std::size_t>(p)]);
        }
    }
}

} // namespace convert
