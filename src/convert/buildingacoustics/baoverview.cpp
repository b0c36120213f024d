// The building-acoustics overview: one workbook "BA(Overview)_<date>" with one row per file,
// the band spectra of room levels, reverberation time and background correction and the rating
// spectra with their single numbers side by side. The first file fixes the method, the
// excitation, the sheet, the heading rows and the bands; a later file that differs in any of
// them gets no row.

#include "common/listtext.h"
#include "common/pathutil.h"
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/overviewfile.h"
#include "platform/log/log.h"

namespace convert {

using namespace ba;

namespace {

/// One column group: a band function and, for the rating quantities, the single numbers.
struct Quantity {
    SpectrumColumn source; ///< its column field is not used
    const char *name;
    /// Reference curve of a rating quantity (0: none, the single-number columns stay empty).
    int reference;
    /// Adaptation terms (values of function 54) after the "Weighted" value.
    std::vector<int> terms;
};

struct Layout {
    const char *method;
    const char *excitation;
    std::vector<Quantity> quantities;
    std::vector<const char *> labels;
    int firstColumn;
    /// Band index of the single number of a reference curve (500 Hz).
    int weightedIndex;
};

const SpectrumColumn kL1{0, 1, kGlobalObject, 2, "0.0"};
const SpectrumColumn kL2{0, 2, kGlobalObject, 2, "0.0"};
const SpectrumColumn kT{0, 2, kReverbObject, 23, "0.00"};
const SpectrumColumn kK{0, 2, kReverbObject, 55, "0.0"};

SpectrumColumn rating(int function)
{
    return {0, 1, kRatingObject, function, "0.0"};
}

const std::vector<Layout> &layouts()
{
    static const std::vector<Layout> kLayouts = {
        {"Survey",
         "Airborne",
         {{kL1, "L1", 0, {}},
          {kL2, "L2", 0, {}},
          {kT, "T", 0, {}},
          {kK, "k", 0, {}},
          {rating(46), "Dn", 48, {0, 1}},
          {rating(47), "DnT", 49, {2, 3}},
          {rating(44), "R'", 45, {4, 5}}},
         {"Weighted", "C", "Ctr"},
         5,
         2},
        {"Survey",
         "Impact",
         {{kL2, "L", 0, {}},
          {kT, "T", 0, {}},
          {kK, "k", 0, {}},
          {rating(50), "Ln", 52, {0}},
          {rating(51), "LnT", 53, {2}}},
         {"Weighted", "Ci"},
         5,
         2},
        {"Engineering",
         "Airborne",
         {{kL1, "L1", 0, {}},
          {kL2, "L2", 0, {}},
          {kT, "T", 0, {}},
          {rating(46), "Dn", 48, {0, 1, 2, 3, 4, 5, 6, 7}},
          {rating(47), "DnT", 49, {8, 9, 10, 11, 12, 13, 14, 15}},
          {rating(44), "R'", 45, {16, 17, 18, 19, 20, 21, 22, 23}}},
         {"Weighted", "C", "C (50-3150)", "C (50-5000)", "C (100-5000)", "Ctr", "Ctr (50-3150)",
          "Ctr (50-5000)", "Ctr (100-5000)"},
         5,
         10},
        {"Engineering",
         "Impact",
         {{kL2, "L", 0, {}},
          {kT, "T", 0, {}},
          {rating(50), "Ln", 52, {0, 1}},
          {rating(51), "LnT", 53, {8, 9}}},
         {"Weighted", "Ci", "Ci (50-2500)"},
         4,
         10},
    };
    return kLayouts;
}

const Layout *findLayout(const CMultiArray &type)
{
    const std::string method = type.GetAt(0).GetValue();
    const std::string excitation = type.GetAt(1).GetValue();
    for (const Layout &layout : layouts()) {
        if (method == layout.method && excitation == layout.excitation)
            return &layout;
    }
    return nullptr;
}

/// What a file must share with the first file to get a row.
struct FileKind {
    std::string type; ///< list text of the parsed measurement type; empty when unreadable
    Bands bands;
    bool operator==(const FileKind &other) const
    {
        return type == other.type && bands.bandwidth == other.bands.bandwidth &&
               bands.lower == other.bands.lower && bands.count == other.bands.count;
    }
};

void writeHeadings(CGenericWorkBook &workbook, const Layout &layout,
                   const std::vector<std::string> &bandTexts)
{
    const int n = static_cast<int>(bandTexts.size());
    const int width = n + static_cast<int>(layout.labels.size());
    for (int pass = 0; pass < 2; ++pass) {
        const int row = 1 + pass;
        int column = layout.firstColumn;
        for (const Quantity &quantity : layout.quantities) {
            for (int b = 0; b < n; ++b)
                workbook.SetCellText(row, column + b, pass == 0 ? std::string(quantity.name) : bandTexts[b]);
            for (std::size_t j = 0; quantity.reference != 0 && j < layout.labels.size(); ++j)
                workbook.SetCellText(row, column + n + static_cast<int>(j),
                                     pass == 0 ? quantity.name : layout.labels[j]);
            column += width;
        }
    }
}

void writeFileRow(CGenericWorkBook &workbook, FileInterface_T &reader, const Layout &layout, int row,
                  int bandCount)
{
    const int decimals = GetDecimalsSetting();
    const int width = bandCount + static_cast<int>(layout.labels.size());
    std::optional<std::vector<float>> terms;
    bool termsLoaded = false;
    int column = layout.firstColumn;
    for (const Quantity &quantity : layout.quantities) {
        if (quantity.reference != 0 && !termsLoaded) {
            termsLoaded = true;
            if (SelectObject(reader, 1, kRatingObject))
                terms = LoadFunction(reader, CFunction(kBandNetwork, 0, kTermsFunction), kRecordCapacity);
        }
        workbook.SetDecimals(quantity.source.pattern, decimals);
        const auto values = LoadColumn(reader, quantity.source, bandCount);
        for (int b = 0; b < bandCount; ++b)
            WriteValue(workbook, row, column + b, ValueAt(values, b));
        if (quantity.reference != 0) {
            const auto reference =
                LoadFunction(reader, CFunction(kBandNetwork, 0, quantity.reference), bandCount);
            WriteValue(workbook, row, column + bandCount, ValueAt(reference, layout.weightedIndex));
            for (std::size_t j = 0; j < quantity.terms.size(); ++j)
                WriteValue(workbook, row, column + bandCount + 1 + static_cast<int>(j),
                           ValueAt(terms, quantity.terms[j]));
        }
        column += width;
    }
}

} // namespace

std::string BuildingAcousticsConvert::MakeBAOverview(const FileIdList &files, const std::string &folder, int kind, int)
{
    CGenericWorkBook workbook;
    workbook.Create(kind);
    workbook.m_BaseName = "BA(Overview)_" + GetDateStamp();
    workbook.m_Folder = folder;
    int row = 1;
    std::optional<FileKind> firstKind;
    const Layout *layout = nullptr;

    try {
        for (const FILE_ID &item : files) {
            const std::string path = UnescapeListText(item.m_Path);
            // A file that cannot be read any more is named and left out.
            std::unique_ptr<FileInterface_T> opened = OpenOverviewFile(path);
            if (!opened)
                continue;
            FileInterface_T &reader = *opened;
            reader.SetChannel(1);
            FileKind fileKind;
            fileKind.bands = ReadBands(reader);
            reader.Set_nFrqs(fileKind.bands.count);
            reader.m_FirstFrqInx = fileKind.bands.lower;
            std::string typeText;
            const bool typeRead = reader.GetMeasBA_MeasType(typeText) == 0;
            const CMultiArray type(typeText);
            fileKind.type = typeRead ? type.ToString() : std::string();

            if (!firstKind) {
                if (!typeRead || type.IsValue() || type.GetCount() != 2) {
                    workbook.Clear();
                    return {};
                }
                firstKind = fileKind;
                workbook.InsertSheets(1, 1);
                workbook.SetSheetName(1, type.GetAt(0).GetValue());
                workbook.SelectSheet(1);
                layout = findLayout(type);
                if (layout != nullptr) {
                    std::vector<std::string> bandTexts;
                    for (int band = fileKind.bands.lower; band < fileKind.bands.lower + fileKind.bands.count;
                         ++band) {
                        std::string text;
                        reader.GetFrqStr(text, "%s", band, false);
                        bandTexts.push_back(text);
                    }
                    writeHeadings(workbook, *layout, bandTexts);
                    ++row;
                }
                ++row;
            }

            if (typeRead && fileKind == *firstKind) {
                workbook.SelectSheet(1);
                workbook.SetCellText(row, 1, GetFileName(path));
                workbook.SetCellText(row, 2, TrigTimeText(reader));
                if (HasOverloadMarker(reader))
                    workbook.SetCellText(row, 3, "OVL");
                if (layout != nullptr)
                    writeFileRow(workbook, reader, *layout, row, fileKind.bands.count);
                ++row;
            }
            ++row;
        }
    } catch (...) {
        vexlog::WriteCaught("convert", "building-acoustics overview");
        // A file that cannot be read half way ends the walk; the rows written so far are saved.
    }

    return SaveOverview(workbook);
}

} // namespace convert
