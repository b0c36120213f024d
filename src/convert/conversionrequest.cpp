#include "convert/conversionrequest.h"

#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/convertersession.h"
#include "platform/log/log.h"

#include <cstdio>

std::string ConversionRequest::Path() const
{
    return folder + kPathSeparator + file;
}

std::string ConversionRequest::BaseName() const
{
    return file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
}

std::unique_ptr<FileInterface_T> OpenMeasurement(const std::string &path, OpenMessages messages)
{
    try {
        return std::make_unique<FileInterface_T>(path, nullptr, false);
    } catch (int code) {
        if (messages == OpenMessages::WithCode) {
            char text[64];
            std::snprintf(text, sizeof text, "Error %d connecting file interface", code);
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

std::optional<ConversionRequest> OpenConversionRequest(const std::string &folder, const std::string &file,
                                                       int kind, OpenMessages messages)
{
    ConversionRequest request;
    request.folder = TrimTrailingSeparators(folder);
    request.file = file;
    request.kind = kind;
    request.reader = OpenMeasurement(request.Path(), messages);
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
