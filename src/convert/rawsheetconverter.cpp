/*
 * Carries a raw measurement file into a workbook with a data and a setup sheet. ConvertRawFile
 * checks the name, makes the sheets, opens the stream and hands over to the derived class's
 * ConvertOpenFile, which reads through m_File. The row helpers write to whichever sheet is
 * selected, so SelectData or SelectSetup has to come before them, and they advance the caller's
 * row cursor.
 */
#include "convert/rawsheetconverter.h"

#include "common/regularfile.h"
#include "common/stringtable.h"
#include "convert/conversionworkbooks.h"
#include "convert/showtr407error.h"
#include "platform/rawvbf/rawvbf.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace convert {

using common::OpenRegularStream;
using namespace rawvbf;

namespace {

// Closes a converter's measurement file however a conversion is left.
class FileCloser {
public:
    explicit FileCloser(VexConvert &converter) : m_converter(converter) {}
    // Runs on a normal return and when an exception passes through; copying is deleted so that one
    // closer stands for one close.
    ~FileCloser() { m_converter.CloseFile(); }
    FileCloser(const FileCloser &) = delete;
    FileCloser &operator=(const FileCloser &) = delete;

private:
    VexConvert &m_converter;
};

void InsertRawSheets(CGenericWorkBook &book)
{
    book.InsertSheets(kRawDataSheet, 1);
    book.SetSheetName(kRawDataSheet, "Data");
    book.InsertSheets(kRawSetupSheet, 1);
    book.SetSheetName(kRawSetupSheet, "Setup");
    // Leaves the data sheet current, so rows written before any further selection land there.
    book.SelectSheet(kRawDataSheet);
}

} // namespace

bool SeekRelative(FILE *file, int64_t offset)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_CUR) == 0;
}

void RawSheetConverter::SelectData()
{
    m_WorkBook.SelectSheet(kRawDataSheet);
}

void RawSheetConverter::SelectSetup()
{
    m_WorkBook.SelectSheet(kRawSetupSheet);
}

bool RawSheetConverter::SkipBytes(std::size_t count)
{
    RawFieldReader in(m_File);
    in.skip(count);
    return in.ok();
}

void RawSheetConverter::TextRow(int &row, const std::string &label, const std::string &value,
                                const std::string &unit)
{
    m_WorkBook.SetCellText(row, 1, label);
    m_WorkBook.SetCellText(row, 2, value);
    m_WorkBook.SetCellText(row, 3, unit);
    ++row;
}

void RawSheetConverter::NumberRow(int &row, const std::string &label, double value, const std::string &unit)
{
    m_WorkBook.SetCellText(row, 1, label);
    m_WorkBook.SetCellNumber(row, 2, value);
    m_WorkBook.SetCellText(row, 3, unit);
    ++row;
}

double RawSheetConverter::LevelValue(int kind, uint16_t word)
{
    // Going through the text gives the cell the same rounding as the formatted level. strtod
    // yields 0.0 when the text does not start with a number. FormatLevel also sets the number
    // format, so a call here affects the workbook too.
    std::string text;
    FormatLevel(text, kind, word);
    return std::strtod(text.c_str(), nullptr);
}

std::string RawSheetConverter::FixedText(const char *chars, std::size_t size)
{
    // strnlen stops at the field's end, so a field filled to its last character needs no NUL.
    return std::string(chars, strnlen(chars, size));
}

ConversionRequest RawFileRequest(const std::string &folder, const std::string &fileName, int kind)
{
    // The request's opened member is left as constructed, and OpenStream then goes by the path.
    ConversionRequest request;
    request.folder = TrimTrailingSeparators(folder);
    request.file = fileName;
    request.kind = kind;
    return request;
}

RawSheetConverter::RawSheetConverter(const ConversionRequest &request)
    : ConverterRun(request),
      m_BaseName(request.file.size() >= 4 ? request.file.substr(0, request.file.size() - 4) : std::string())
{
}

std::vector<std::string> RawSheetConverter::Convert()
{
    return SavedResults(ConvertRawFile());
}

std::FILE *RawSheetConverter::OpenStream() const
{
    if (m_Request.opened.IsOpen())
        return RawStreamOn(m_Request.opened.Descriptor());
    return OpenRegularStream(m_Request.Path());
}

std::string RawSheetConverter::ConvertRawFile()
{
    ConversionWorkBooks::Steps steps;
    steps.what = "converting \"" + m_FileName + "\"";
    steps.busyTitle = IDS_CONVERTING;
    steps.busySeconds = 10;
    // A failure while reading is logged; only a workbook that cannot be made is told.
    steps.tellsEveryFailure = false;
    const std::vector<std::string> saved =
        ConversionWorkBooks::Run(m_Request, steps, [this](ConversionWorkBooks &books, ui::BusyIndication &) {
            books.Open(m_WorkBook, m_BaseName);
            // The letters may stand anywhere in the name, but in one case throughout: "Vbf" is
            // refused. Returning false ends the run before any sheet is made.
            if (m_FileName.find("vbf") == std::string::npos && m_FileName.find("VBF") == std::string::npos) {
                ShowTr407Error(tr407error::NotRawFile, false);
                return false;
            }
            InsertRawSheets(m_WorkBook);
            m_File = OpenStream();
            // Declared before the stream is used, so the file is closed even when ConvertOpenFile
            // throws.
            FileCloser closer(*this);
            if (m_File == nullptr) {
                ShowTr407Error(tr407error::OpenFailed, true, m_FileName);
            } else {
                m_StreamBuffer = std::make_unique<char[]>(kRawStreamBufferSize);
                // setvbuf has to come before the first read of the stream. If it fails, the user
                // is told and the conversion still goes on.
                if (std::setvbuf(m_File, m_StreamBuffer.get(), _IOFBF, kRawStreamBufferSize) != 0)
                    ShowTr407Error(tr407error::BufferFailed, false);
                ConvertOpenFile();
            }
            // Also reached when the file did not open; only the name check refuses the run.
            return true;
        });
    return saved.empty() ? std::string() : saved.front();
}

} // namespace convert
