// Building-acoustics projects: the whole project or one of its items as a workbook with the
// sheets "Setup" and "Correction" and the room, reverberation, background-noise and rating
// sheets of its report objects (basheets.cpp).

#include "common/appservices.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversionrequest.h"
#include "convert/conversionworkbooks.h"
#include "convert/measname.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/ui/ui.h"

#include <algorithm>

namespace convert {

using common::App;
using namespace ba;

namespace {

/// The modes of a Vex423 project file: a building-acoustics project, or a reverberation one.
constexpr int kProjectMode = kModeSoundPower;
constexpr int kReverberationMode = kModeReverberation;
/// Band rows of the correction sheet an old spreadsheet takes.
constexpr int kMaxCorrectionBands = 65000;

// Both callers test the mode before they start a workbook and return an empty string right after
// this message, so a refused mode creates nothing.
void refuseMode()
{
    ShowMessage("Please select one of the subitems", MB_OK | MB_ICONEXCLAMATION);
}

/// The suffix of a project item's workbook.
std::string itemSuffix(int type, int channel)
{
    // The channel is zero-based here. Room -1, which stands for every channel, matches neither
    // room name, so such a workbook gets an empty suffix; the other object types ignore the
    // channel.
    switch (type) {
    case kGlobalObject:
        return channel == 0 ? "_Sending room" : channel == 1 ? "_Receiving room" : "";
    case kReverbObject:
        return "_Reverberation";
    case kBgnObject:
        return "_BGN";
    case kRatingObject:
        return "_Rating";
    default:
        return "";
    }
}

/// The base name of a project's workbook.
std::string ProjectMeasName(const FileInterface_T &reader)
{
    return App().OptionKalder ? SanitizeMeasName("BA") : ComposeMeasName(reader, "");
}

} // namespace

BuildingAcousticsConvert::BuildingAcousticsConvert(const ConversionRequest &request) : ConverterRun(request) {}

// An item request is looked at first, then the file class, then the mode. A file of class
// FileClassVpf therefore never reaches the mode tests below; ConvertBuildingAcoustics tests the
// mode itself. When no branch fits, the result stays empty and still goes through SavedResults.
std::vector<std::string> BuildingAcousticsConvert::Convert()
{
    std::string result;
    if (m_Request.item) {
        // The rooms are items of their own channel (room -1: every channel).
        result = ConvertBAObject(m_Request.item->type, kProjectMode, m_Request.item->room);
    } else if (m_Request.fileClass == FileClassVpf) {
        result = ConvertBuildingAcoustics();
    } else if (m_Request.mode == kReverberationMode) {
        result = ConvertReverberation();
    } else if (m_Request.mode == kModeBASurvey) {
        result = ConvertBASurvey(kModeBASurvey);
    }
    return SavedResults(result);
}

// Takes the sheet counter at 1 and leaves it at 3, so the callers append their room sheets after
// "Setup" and "Correction". The correction sheet selects channels 1 and 2 on the shared reader, so
// a caller must set its own channel again before it reads report objects; both do so in their
// channel loop.
void BuildingAcousticsConvert::StartProjectWorkBook(CGenericWorkBook &workbook, int &sheet,
                                                    ui::BusyIndication &busy)
{
    m_pReader->SetDataFormat(2);
    m_pReader->SetXferFormat(1);
    WriteBASetup(workbook, sheet++, "Setup", 0, m_Request.kind);
    WriteBACorrection(workbook, sheet++, 0, "Correction", m_Request.kind);
    busy.setMessage(m_MeasName);
}

std::string BuildingAcousticsConvert::ConvertBuildingAcoustics()
{
    if (m_Request.mode != kProjectMode) {
        refuseMode();
        return {};
    }
    m_MeasName = ProjectMeasName(*m_pReader);
    return WriteOneWorkBook(
        "building-acoustics project", "_423", [&](CGenericWorkBook &workbook, ui::BusyIndication &busy) {
            int sheet = 1;
            StartProjectWorkBook(workbook, sheet, busy);
            int functions = 0;
            m_pReader->GetMeas_nFunctions(functions);
            // The count is the divisor of the progress position below, so it is raised to at least
            // 1 to rule out a division by zero.
            functions = std::max(1, functions);
            // The two early exits differ: a channel that cannot be selected ends the whole walk
            // with false, while a channel whose object list cannot be read is skipped and the next
            // one is tried.
            for (int channel : m_Request.channels) {
                if (m_pReader->SetChannel(channel) != 0)
                    return false;
                if (m_pReader->GetMeasA_Objs(m_AObjs, sizeof m_AObjs) != 0)
                    continue;
                const std::vector<FIP_A_OBJ_T> objects = ReportObjectEntries(m_AObjs, kMaxReportObjects);
                for (std::size_t j = 0; j < objects.size(); ++j) {
                    // With 8 functions the third object (j = 2) gives 80 * 2 / 8 = 20. The product
                    // is formed in long long so that it cannot overflow, and the position starts
                    // again at 0 for each channel.
                    busy.setPosition(static_cast<int>(80 * static_cast<long long>(j) / functions));
                    WriteRoomSheets(workbook, sheet, static_cast<int16_t>(objects[j].m_Type), kProjectMode,
                                    channel - 1, m_Request.kind);
                }
            }
            return true;
        });
}

std::string BuildingAcousticsConvert::ConvertBAObject(int type, int mode, int channel)
{
    if (mode != kProjectMode && mode != kReverberationMode) {
        refuseMode();
        return {};
    }
    m_MeasName = ProjectMeasName(*m_pReader);
    // Cut to 16 signed bits like the types taken from the object list, so that both conversions
    // compare the same value with the object constants; 0xFFFF, for example, becomes -1.
    const int objectType = static_cast<int16_t>(type);
    return WriteOneWorkBook("building-acoustics object", itemSuffix(objectType, channel),
                            [&](CGenericWorkBook &workbook, ui::BusyIndication &busy) {
                                int sheet = 1;
                                StartProjectWorkBook(workbook, sheet, busy);
                                for (int present : m_Request.channels) {
                                    // Requested channels count from 1, the room from 0: room 1
                                    // picks the entry 2. If the list has no such entry, the
                                    // workbook holds just "Setup" and "Correction".
                                    if (channel != -1 && present - 1 != channel)
                                        continue;
                                    if (m_pReader->SetChannel(present) != 0)
                                        return false;
                                    WriteRoomSheets(workbook, sheet, objectType, mode, present - 1,
                                                    m_Request.kind);
                                }
                                return true;
                            });
}

// The caller must have set the reader to channel channelIndex + 1; the object is then selected on
// it, and the sheet writers read from that selection. The counter advances once per sheet written,
// so an object that does not belong to its channel leaves no gap in the numbering: rooms come from
// index 0 or 1, reverberation and background noise from 1, the rating from 0.
void BuildingAcousticsConvert::WriteRoomSheets(CGenericWorkBook &workbook, int &sheet, int type, int mode,
                                    int channelIndex, int kind)
{
    type = static_cast<int16_t>(type);
    // An object that cannot be selected is no error here: the caller gets no sign of it and goes
    // on with its next object.
    if (m_pReader->SetA_Obj(type, 0, true) != 0 || mode != kProjectMode)
        return;
    const bool kalder = App().OptionKalder;
    if (type == kGlobalObject && (channelIndex == 0 || channelIndex == 1)) {
        const std::string room = channelIndex == 0 ? "Sending room" : "Receiving room";
        // A room gives two sheets that differ in function and name, for example "Sending
        // room(Leq)" and "Sending room(LF(max))". With OptionKalder they are "Sending room" and
        // "(LF(max))Sending room".
        WriteSendingRoom(workbook, sheet++, kalder ? room : room + "(Leq)", 0, kind,
                         CFunction(kBandNetwork, 0, 2));
        WriteSendingRoom(workbook, sheet++, kalder ? "(LF(max))" + room : room + "(LF(max))", 0, kind,
                         CFunction(kBandNetwork, 2, 3));
    } else if (type == kReverbObject && channelIndex == 1) {
        WriteReverberation(workbook, sheet++, kind, 0);
    } else if (type == kBgnObject && channelIndex == 1) {
        WriteReceivingRoom(workbook, sheet++, "BGN", 0, kind);
    } else if (type == kRatingObject && channelIndex == 0) {
        WriteRating(workbook, sheet++, "Rating", 0, kind);
    }
}

void BuildingAcousticsConvert::WriteBASetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int,
                                 int kind)
{
    WriteSetupSheetHead(workbook, sheet, name, kind);
    FileInterface_T &reader = *m_pReader;

    using TextField = int (FileInterface_T::*)(std::string &) const;
    // The entries fill rows 3 to 8 in this order. The area, volume and band lines below use the
    // fixed rows 9 to 14, so a further entry here would collide with row 9 unless those rows move
    // too.
    static const struct {
        const char *caption;
        TextField read;
    } kTexts[] = {
        {"Measurement type: ", &FileInterface_T::GetMeasBA_MeasType},
        {"Excitation type: ", &FileInterface_T::GetMeasBA_ExcitationType},
        {"Rating formula: ", &FileInterface_T::GetMeasBA_RatingFormula},
        {"Rating resolution: ", &FileInterface_T::GetMeasBA_RatingResolution},
        {"BGN correction: ", &FileInterface_T::GetMeasBA_BGN_Correction},
        {"Mic. correction: ", &FileInterface_T::GetMeasBA_MicCorrection},
    };
    int row = 3;
    for (const auto &field : kTexts) {
        std::string text;
        workbook.SetCellText(row, 1, field.caption);
        // The caption is already written, so a value that cannot be read leaves an empty cell
        // beside it and the later rows keep their places.
        if ((reader.*field.read)(text) == 0)
            workbook.SetCellText(row, 2, text);
        ++row;
    }
    float area = 0;
    workbook.SetCellText(9, 1, "Receiving room area:");
    if (reader.GetMeasBA_RoomArea(area) == 0)
        workbook.SetCellNumber(9, 2, area);
    float volume = 0;
    workbook.SetCellText(10, 1, "Receiving room volume:");
    if (reader.GetMeasBA_RoomVolume(volume) == 0)
        workbook.SetCellNumber(10, 2, volume);

    const Bands bands = ReadBands(reader);
    workbook.SetCellText(11, 1, "Bandwith:");
    if (bands.banded)
        workbook.SetCellText(11, 2, BandwidthText(bands.bandwidth, " "));
    workbook.SetCellText(12, 1, "Lower Freqency:");
    workbook.SetCellText(12, 2, BandText(reader, bands.lower, bands.bandwidth));
    workbook.SetCellText(13, 1, "Upper Freqency:");
    workbook.SetCellText(13, 2, BandText(reader, bands.upper, bands.bandwidth));
}

void BuildingAcousticsConvert::WriteBACorrection(CGenericWorkBook &workbook, int sheet, int, const std::string &name,
                                      int kind)
{
    // The sheet is inserted before the bands are known because StartProjectWorkBook has already
    // counted it. Without bands it stays empty, and the numbers of the later sheets still fit.
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, name);
    workbook.SelectSheet(sheet);
    workbook.SetDecimals("0.0", GetDecimalsSetting());
    FileInterface_T &reader = *m_pReader;

    // The band range of the first of channels 1 and 2 that has bands.
    Bands bands;
    for (int channel : {1, 2}) {
        if (reader.SetChannel(channel) != 0)
            continue;
        bands = ReadBands(reader);
        if (bands.banded)
            break;
    }
    if (!bands.banded)
        return;
    int count = bands.count;
    if (IsOldSpreadsheet(workbook, kind) && count > kMaxCorrectionBands) {
        ShowMessageId(IDS_TOO_MANY_FREQUENCIES);
        count = kMaxCorrectionBands;
    }

    struct Table {
        // Band index that values[0] belongs to. Each channel has its own base and length, so the
        // two tables need not cover the same bands.
        int base = 0;
        std::vector<float> values;
    } tables[2];
    for (int channel : {1, 2}) {
        Table &table = tables[channel - 1];
        std::string text;
        // The tests run left to right and stop at the first failure. Clearing the values then
        // keeps a partly read table off the sheet, while the other channel's column is still
        // filled.
        if (reader.SetChannel(channel) != 0 || reader.GetFrqBaseIndex(table.base) != 0 ||
            reader.GetMeasBA_CorrectionTable(table.values, text) != 0)
            table.values.clear();
    }

    workbook.SetCellText(1, 1, "Correction");
    workbook.SetCellText(2, 1, "Freq.");
    workbook.SetCellText(2, 2, "Correction ch 1");
    workbook.SetCellText(2, 3, "Correction ch 2");
    for (int k = 0; k < count; ++k) {
        const int row = 4 + k;
        const int band = bands.lower + k;
        workbook.SetCellText(row, 1, BandText(reader, band, bands.bandwidth));
        for (int channel : {1, 2}) {
            // A table that does not reach this band leaves its cell empty.
            const Table &table = tables[channel - 1];
            // Turns the band index into a table index: band 20 in a table with base 17 is
            // values[3], and with base 22 the position is -2, which the range test below rejects.
            // The difference is taken in long long so that it cannot overflow.
            const long long position = static_cast<long long>(band) - table.base;
            if (position >= 0 && position < static_cast<long long>(table.values.size()))
                workbook.SetCellNumber(row, 1 + channel, table.values[static_cast<std::size_t>(position)]);
        }
    }
}

// Writes one value per period from column 2 on, one row below the row it is given. After 21 bands
// in rows 4 to 24, WriteReceivingRoom passes 25 and "A-net" lands in row 26, which leaves an empty
// row between. If the values cannot be loaded, the label is left out too. The reader stays on this
// function afterwards.
void BuildingAcousticsConvert::WriteFunctionRow(CGenericWorkBook &workbook, int count, const CFunction &function,
                                     int row, const std::string &label)
{
    m_pReader->SetFunction(function);
    const auto values = Load(*m_pReader, 0, count, count);
    if (!values)
        return;
    workbook.SetCellText(row + 1, 1, label);
    for (int i = 0; i < count; ++i)
        workbook.SetCellNumber(row + 1, i + 2, (*values)[static_cast<std::size_t>(i)]);
}

void BuildingAcousticsConvert::WriteFunctionRowSpaced(CGenericWorkBook &workbook, int count, const CFunction &function,
                                           int row, const std::string &label)
{
    m_pReader->SetFunction(function);
    const auto values = Load(*m_pReader, 0, count, count);
    if (!values)
        return;
    workbook.SetCellText(row + 1, 1, label);
    const bool kalder = App().OptionKalder;
    // Without OptionKalder the values go to columns 2, 4, 5, 7, 9 and so on, which are the value
    // columns of WriteSendingRoom; with it they are contiguous from column 2. The two methods must
    // be changed together.
    int column = 2;
    for (int i = 0; i < count; ++i) {
        workbook.SetCellNumber(row + 1, column, (*values)[static_cast<std::size_t>(i)]);
        // The spare column sits under the "Status" column that follows every value but the
        // standard deviation (value 1).
        column += kalder || i == 1 ? 1 : 2;
    }
}

} // namespace convert
