#include "convert/rawsheetconverter.h"

#include "common/appservices.h"
#include "common/regularfile.h"
#include "common/stringtable.h"
#include "common/waitdlg.h"
#include "convert/conversionrequest.h"
#include "convert/showtr407error.h"
#include "convert/workbooksave.h"
#include "platform/rawvbf/rawvbf.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace convert {

using common::OpenRegularStream;
using common::WaitCursor;
using namespace rawvbf;

namespace {

// Closes a converter's measurement file however a conversion is left.
class FileCloser {
public:
    explicit FileCloser(VexConvert &converter) : m_converter(converter) {}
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
    std::string text;
    FormatLevel(text, kind, word);
    return std::strtod(text.c_str(), nullptr);
}

std::string RawSheetConverter::FixedText(const char *chars, std::size_t size)
{
    return std::string(chars, strnlen(chars, size));
}

std::string RawSheetConverter::ConvertRawFile(const ConversionRequest &request)
{
    const int fd = request.opened.Descriptor();
    return ConvertStream(request.folder, request.file, request.kind, [fd] { return RawStreamOn(fd); });
}

std::string RawSheetConverter::ConvertRawFile(const std::string &folder, const std::string &fileName,
                                              int kind)
{
    const std::string path = TrimTrailingSeparators(folder) + "/" + fileName;
    return ConvertStream(folder, fileName, kind, [&path] { return OpenRegularStream(path); });
}

std::string RawSheetConverter::ConvertStream(const std::string &folder, const std::string &fileName, int kind,
                                             const std::function<std::FILE *()> &openStream)
{
    WaitCursor waitCursor;
    m_FileName = fileName;
    m_WorkBook.Create(kind);
    CProgressWnd busy(IDS_CONVERTING, 10);

    const std::string outFolder = TrimTrailingSeparators(folder);
    m_BaseName = fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
    m_WorkBook.m_Folder = outFolder;
    m_WorkBook.m_BaseName = m_BaseName;

    if (fileName.find("vbf") == std::string::npos && fileName.find("VBF") == std::string::npos) {
        ShowTr407Error(tr407error::NotRawFile, false);
        m_WorkBook.Clear();
        return std::string();
    }

    InsertRawSheets(m_WorkBook);
    m_File = openStream();
    {
        FileCloser closer(*this);
        if (m_File == nullptr) {
            ShowTr407Error(tr407error::OpenFailed, true, fileName);
        } else {
            if (!m_StreamBuffer)
                m_StreamBuffer = std::make_unique<char[]>(kRawStreamBufferSize);
            if (std::setvbuf(m_File, m_StreamBuffer.get(), _IOFBF, kRawStreamBufferSize) != 0)
                ShowTr407Error(tr407error::BufferFailed, false);
            ConvertOpenFile();
        }
    }

    const std::string result = SaveWorkBook(m_WorkBook, "");
    m_WorkBook.Clear();
    return result;
}

} // namespace convert
