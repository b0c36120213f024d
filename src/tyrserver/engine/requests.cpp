// The link's synchronous file-server requests: change folder, list, file
// information, remove and rename. Each posts one packet and waits for its own reply.
#include "fileserverlink.h"

#include "enginereport.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

#include <algorithm>
#include <chrono>

namespace tyrserver {

using Quaylink::Packet;

namespace {

// Size classes of the request packets.
constexpr auto kSmall = Quaylink::PacketSize::Small;
constexpr auto kMedium = Quaylink::PacketSize::Medium;

} // namespace

std::string FileServerLink::ChangeDirectory(const std::string &path)
{
    Packet request(Quaylink::PtChangeDirectory, kSmall);
    request << path.c_str();
    Packet reply = Request(request);
    std::string result;
    if (reply.IsNull()) {
        result = NoReplyRecord("{error,name},{Timeout changing directory, dirName}");
    } else {
        uint32_t error = 0;
        reply >> error;
        char name[260];
        reply.ReadString(name, sizeof name);
        if (error != 0)
            result = std::string("{error,name},{Error changing directory,") + name + "}";
        else
            result = std::string("{name},{") + name + "}";
    }
    m_Report.SetText(result, false);
    return result;
}

std::string FileServerLink::GetFileList(const std::string &path)
{
    std::string result;
    Packet reply;
    for (bool again = false;; again = true) {
        result = ChangeDirectory(path);
        if (StartsWithNoCase(result, "{error"))
            return result;
        result = "{name}";
        m_ListRefusals.clear();
        Packet request(Quaylink::PtReadDirectory, kMedium);
        request << true << true << "" << false << false;
        reply = Request(request);
        // A link closed before the listing's answer: the listing is asked once more, with its
        // change of folder (a link opened again starts at its drive's root).
        if (!reply.IsNull() || !m_LostWhileWaiting || again || StopRequested())
            break;
        m_Report.SetText(texts::kAskingAgain, true);
    }
    if (reply.IsNull())
        result = NoReplyRecord("{error, name},{Timeout getting filelist," + path + "}");
    else
        result += "," + ReadFileList(reply, path);
    // Entries refused are told below the listing; names are shown escaped in the log.
    m_Report.SetText(ShownName(result) + m_ListRefusals, false);
    m_ListRefusals.clear();
    return result;
}

std::string FileServerLink::ReadFileList(Packet &reply, const std::string &path)
{
    // A listing may come in several replies; each further one is asked for by a continuation.
    // A loop (not recursion) so that a server sending "more" without end cannot exhaust the
    // stack, and bounded in entries and time so that it cannot exhaust memory or hold the
    // server.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_ListTimeoutMs);
    std::string text;
    size_t entries = 0;
    for (;;) {
        bool flag = false;
        bool clear = false;
        reply >> flag >> clear;
        while (reply.RemainingDataSize() > 1 && !reply.Failed()) {
            Quaylink::FileInfo info;
            if (!Quaylink::ReadFileInfoFromPacket(Packet(reply), info, flag))
                break;
            if (++entries > m_MaxListEntries)
                return ListFailure("Too many entries in filelist,", path);
            const std::string name = info.FileName(true);
            if (name.size() > kMaxNameBytes) {
                // No file system has such a name: the entry is refused, so that a peer cannot
                // fill the server's memory with names.
                m_ListRefusals += Format("\r\nName of %zu bytes refused (longer than %zu): %s...", name.size(),
                                         kMaxNameBytes, ShownName(name.substr(0, 64)).c_str());
                continue;
            }
            text += ",{" + EscapeBraceText(name) + "}";
        }
        bool more = false;
        reply >> more;
        if (!more || reply.Failed())
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ListFailure("Timeout getting filelist,", path);
        Packet continuation = reply;
        continuation << true << false << "" << false << false;
        reply = RequestWithin(continuation, static_cast<int>(std::min<int64_t>(left, m_RequestTimeoutMs)));
        if (reply.IsNull()) {
            std::string text = NoReplyRecord("{error, name},{Timeout getting filelist," + path + "}");
            m_Report.SetText(text, false);
            return text;
        }
    }
    size_t first = text.find_first_not_of(',');
    text = first == std::string::npos ? std::string() : text.substr(first);
    m_Report.SetText(ShownName(text) + m_ListRefusals, false);
    return text;
}

std::string FileServerLink::ListFailure(const std::string &message, const std::string &path)
{
    std::string text = "{error, name},{" + message + path + "}";
    m_Report.SetText(text, false);
    return text;
}

int FileServerLink::GetFileInfo(int32_t &attributes, const std::string &path)
{
    Packet request(Quaylink::PtFileInfo, kMedium);
    request << path.c_str() << true;
    Packet reply = Request(request);
    if (reply.IsNull()) {
        m_Report.SetText(NoReplyRecord("{error, name},{Timeout getting fileinfo," + path + "}"), false);
        return kResultError;
    }
    uint32_t error = 0;
    bool flag = false;
    reply >> error >> flag;
    if (error != 0) {
        m_Report.SetText("OnFileInfo: (error) " + path, true);
        return static_cast<int32_t>(error);
    }
    Quaylink::FileInfo info;
    if (!Quaylink::ReadFileInfoFromPacket(Packet(reply), info, flag)) {
        m_Report.SetText("OnFileInfo: (error) " + path, true);
        return kResultError;
    }
    m_Report.SetText("OnFileInfo: " + info.FileName(true), true);
    attributes = static_cast<int32_t>(info.FileAttributes());
    return kResultOk;
}

int FileServerLink::DeleteFile(const std::string &path)
{
    Packet request(Quaylink::PtFileInfo, kMedium);
    request << path.c_str() << true;
    Packet reply = Request(request);
    if (reply.IsNull()) {
        m_Report.SetText(NoReplyRecord("{error, name},{Timeout getting fileinfo (delete file)," + path + "}"), false);
        return kResultError;
    }
    uint32_t error = 0;
    bool flag = false;
    reply >> error >> flag;
    Quaylink::FileInfo info;
    if (error == 0 && !Quaylink::ReadFileInfoFromPacket(Packet(reply), info, flag))
        error = static_cast<uint32_t>(kResultError);
    if (error != 0) {
        m_Report.SetText("OnFileInfo: (error)" + path, true);
        return static_cast<int32_t>(error);
    }
    m_Report.SetText("OnFileInfo: " + info.FileName(true), true);
    return info.IsDirectory() ? RemoveDirectory(path) : RemoveFile(path);
}

int FileServerLink::RemoveFile(const std::string &path)
{
    Packet request(Quaylink::PtRemoveFile, kMedium);
    request << path.c_str();
    return RemoveEntry(request, path, "file");
}

int FileServerLink::RemoveDirectory(const std::string &path)
{
    Packet request(Quaylink::PtRemoveDirectory, kMedium);
    request << path.c_str() << true;
    return RemoveEntry(request, path, "directory");
}

int FileServerLink::RemoveEntry(Packet &request, const std::string &path, const std::string &kind)
{
    // Each removal adds its row to the result of the member that asked for it.
    m_Report.SetText("Removing " + kind + ": " + path, true);
    Packet reply = Request(request);
    if (reply.IsNull() && m_LostWhileWaiting) {
        // Not asked again: what happened is told instead, from what the link opened again finds.
        const int there = StillThere(path);
        const std::string what = there == 0   ? "removed"
                                 : there == 1 ? "not removed"
                                              : "not known whether removed";
        m_Report.SetText(std::string(texts::kClosedBeforeAnswer) + ": " + path + " " + what, true);
        if (there == 0) {
            m_Report.AddResultRow(path, "OK");
            return kResultOk;
        }
        m_Report.AddResultRow(path, std::string(texts::kClosedBeforeAnswer) + ": " + what);
        return kResultError;
    }
    if (reply.IsNull()) {
        m_Report.AddResultRow(path, m_NoReplyLinkDown ? std::string(texts::kNotConnected)
                                                      : "Timeout removing " + kind);
        m_Report.SetText(NoReplyRecord("{error, name},{Timeout removing " + kind + "," + path + "}"), true);
        return kResultError;
    }
    uint32_t error = 0;
    reply >> error;
    if (error != 0 && !reply.Failed()) {
        // The server's refusal is reported, not taken for success.
        m_Report.AddResultRow(path, Quaylink::ErrorText(static_cast<int32_t>(error)));
        m_Report.SetText(Format("Error %d removing ", static_cast<int32_t>(error)) + kind + ": " + path, true);
        return static_cast<int32_t>(error);
    }
    m_Report.AddResultRow(path, "OK");
    m_Report.SetText("OK", true);
    return kResultOk;
}

int FileServerLink::RenameFile(const std::string &from, const std::string &to)
{
    Packet request(Quaylink::PtRename, kMedium);
    request << from.c_str() << to.c_str();
    Packet reply = Request(request);
    if (reply.IsNull() && m_LostWhileWaiting) {
        // Not asked again: what happened is told instead, from what the link opened again finds.
        const bool renamed = StillThere(from) == 0 && StillThere(to) == 1;
        const bool kept = !renamed && StillThere(from) == 1;
        m_Report.SetText(std::string(texts::kClosedBeforeAnswer) + ": " + from + " " +
                             (renamed ? "renamed" : kept ? "not renamed" : "not known whether renamed"),
                         true);
        return renamed ? kResultOk : kResultError;
    }
    if (reply.IsNull()) {
        m_Report.SetText(NoReplyRecord("{error, name},{Timeout rename file)," + from + "}"), false);
        return kResultError;
    }
    uint32_t error = 0;
    reply >> error;
    if (reply.Failed())
        error = static_cast<uint32_t>(kResultError);
    if (error != 0)
        m_Report.SetText("Rename: (error)" + from, true);
    return static_cast<int32_t>(error);
}

int FileServerLink::StillThere(const std::string &path)
{
    Packet request(Quaylink::PtFileInfo, kMedium);
    request << path.c_str() << true;
    Packet reply = RequestOnce(request, m_RequestTimeoutMs);
    if (reply.IsNull())
        return -1;
    uint32_t error = 0;
    reply >> error;
    if (reply.Failed())
        return -1;
    if (error == 0)
        return 1;
    return static_cast<int32_t>(error) == Quaylink::ErrNotFound ? 0 : -1;
}

} // namespace tyrserver
