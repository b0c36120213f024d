#include "convert/conversionrequest.h"

#include "common/messages.h"
#include "common/pathutil.h"
#include "common/regularfile.h"
#include "platform/log/log.h"

#include <unistd.h>

#include <string>

namespace convert {

using common::OpenRegularFile;
using common::kPathSeparator;

std::string ConversionRequest::Path() const
{
    return folder + kPathSeparator + file;
}

std::string ConversionRequest::BaseName() const
{
    return file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
}

std::string TrimTrailingSeparators(std::string folder)
{
    while (folder.size() > 1 && folder.back() == kPathSeparator)
        folder.pop_back();
    return folder;
}

OpenFile::~OpenFile()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
}

OpenFile &OpenFile::operator=(OpenFile &&other) noexcept
{
    if (this != &other) {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = std::exchange(other.m_Fd, -1);
    }
    return *this;
}

namespace {

/// Runs @p open, which makes a reader or throws the reader's int code; a failure is shown
/// (ShowMessage) and logged, and gives null.
template <typename Open>
std::unique_ptr<FileInterface_T> MakeReader(const std::string &path, OpenMessages messages, Open open)
{
    try {
        return open();
    } catch (int code) {
        if (messages == OpenMessages::WithCode) {
            std::string text = "Error " + std::to_string(code) + " connecting file interface";
            // A file cut short (a copy or a download that stopped) reads as damage inside it:
            // the message names the file and says so, so that the user fetches it again.
            if (code == kMeasCorrupt)
                text += ": the file " + path + " is truncated or damaged";
            ShowMessage(text);
        } else {
            ShowMessageId(IDS_CONNECT_FILE_INTERFACE);
        }
    } catch (...) {
        vexlog::WriteCaught("convert", "opening \"" + path + "\"");
        ShowMessageId(IDS_CONNECT_FILE_INTERFACE);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<FileInterface_T> OpenMeasurement(const std::string &path, OpenMessages messages)
{
    return MakeReader(path, messages,
                      [&] { return std::make_unique<FileInterface_T>(path, nullptr, false); });
}

std::optional<ConversionRequest> OpenConversionRequest(const std::string &folder, const std::string &file,
                                                       int kind, OpenMessages messages)
{
    ConversionRequest request;
    request.folder = TrimTrailingSeparators(folder);
    request.file = file;
    request.kind = kind;
    request.fileClass = GetFileClass(common::NameExtension(file));
    const std::string path = request.Path();
    request.reader = MakeReader(path, messages, [&] {
        // The file is opened here and only here; the reader reads through this open, and so do
        // the raw-file converters. A pipe or a device is refused as the reader refuses it.
        request.opened = OpenFile(OpenRegularFile(MeasurementFileOf(path)));
        if (!request.opened.IsOpen())
            throw int(kMeasOpenFailed);
        return std::make_unique<FileInterface_T>(request.opened.Descriptor(), nullptr, false);
    });
    if (!request.reader)
        return std::nullopt;
    FileInterface_T &reader = *request.reader;
    for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
        FIP_A_OBJ_T objects[kMaxReportObjects];
        if (reader.SetChannel(channel) == 0 && reader.GetMeasA_Objs(objects, sizeof objects) == 0 &&
            objects[0].m_Count != -1)
            request.channels.push_back(channel);
    }
    reader.GetMeasMode(request.mode);
    reader.GetInstrumentType(request.type);
    reader.SetChannel(1);
    return request;
}

std::string ConvertOpened(const std::string &folder, const std::string &file, int kind, OpenMessages messages,
                          const std::function<std::string(const ConversionRequest &)> &convert)
{
    const std::optional<ConversionRequest> request = OpenConversionRequest(folder, file, kind, messages);
    return request ? convert(*request) : std::string();
}

} // namespace convert
