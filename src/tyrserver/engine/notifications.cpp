// The transfer engine's handling of script notifications: log lines, status line, the two
// progress values and the transfer counters.
#include "transferengine.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"


#include <algorithm>
#include <cstdint>

namespace tyrserver {

namespace {

constexpr uint64_t kBlock = 16384;
constexpr size_t kLogLimit = 4000;

} // namespace

Quaylink::Script *TransferEngine::ScriptOf(uint32_t identity) const
{
    return identity < m_RunningList.size() ? m_RunningList[identity] : nullptr;
}

void TransferEngine::OnScriptStarted(Quaylink::Packet &packet)
{
    uint32_t identity = 0;
    packet >> identity;
    m_RunningScript = identity;
    m_FailuresBeforeScript = m_FileFailureCount;
    std::string text = Format("0x%x: Starting script...", identity);
    // The script worker and the link post from their own threads, so a script may report its
    // start after its list was cancelled or lost its link: the status line keeps telling that.
    if (!m_TransferInterrupted)
        SetStatus(text);
    SetText(text, true);
}

void TransferEngine::OnBeginFileTransfer(Quaylink::Packet &packet)
{
    Quaylink::String path;
    int64_t size = 0;
    packet >> path >> size;
    m_CurrentFile = path.str();
    SetText(Format("%s, %u bytes transferred, ", m_CurrentFile.c_str(), static_cast<uint32_t>(size)), true);
    const uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    m_CurrentFileSize = (bytes + kBlock - 1) / kBlock * kBlock;
    SetProgress(0, m_TotalProgress);
}

void TransferEngine::OnFileProgress(Quaylink::Packet &packet)
{
    int64_t total = 0;
    int64_t done = 0;
    packet >> total >> done;
    if (total <= 0)
        total = 1;
    // A size beyond what 100 times can hold cannot be a real file; such a packet moves nothing.
    if (done > INT64_MAX / 100)
        return;
    int64_t position = std::clamp<int64_t>(done * 100 / total, 0, 100);
    SetProgress(static_cast<int>(position), m_TotalProgress);
}

void TransferEngine::OnEndFileTransfer(Quaylink::Packet &packet)
{
    bool success = false;
    packet >> success;
    m_BytesDone += m_CurrentFileSize;
    int total = m_TotalProgress;
    if (m_TotalBytes > 0) {
        double percent = static_cast<double>(m_BytesDone) * 100.0 / static_cast<double>(m_TotalBytes);
        total = static_cast<int>(std::min(percent, 100.0));
    }
    SetProgress(100, total);
    SetText(std::string("EndFileTransfer: ") + (success ? "OK" : texts::kFailed), true);
}

void TransferEngine::OnScriptFinished(Quaylink::Packet &packet)
{
    uint32_t identity = 0;
    uint32_t error = 0;
    int64_t files = 0;
    int64_t bytes = 0;
    packet >> identity >> error >> files >> bytes;
    m_RunningScript = identity;
    std::string source;
    if (Quaylink::Script *script = ScriptOf(identity)) {
        source = script->SrcDir() + "\\" + script->FirstSelectedFile();
        SetText("Source: " + source, true);
    }
    const std::string errorText = ErrorCodeText(static_cast<int32_t>(error));
    // A script that failed before any file of it did (its folder missing, say) failed too.
    if (error != 0 && m_FileFailureCount == m_FailuresBeforeScript)
        NoteFileFailure(source, static_cast<int32_t>(error));

    ++m_ScriptsFinished;
    double progress = (m_ScriptsFinished + 0.2) * 100.0 / (m_ScriptsStarted + 0.2);
    int position = static_cast<int>(std::min(progress, 100.0));

    std::string line = Format("0x%x: Completed script (%u of %u)  %lld files, %lld bytes, %s", identity,
                              static_cast<unsigned>(m_ScriptsFinished), static_cast<unsigned>(m_ScriptsStarted),
                              static_cast<long long>(files), static_cast<long long>(bytes), errorText.c_str());
    SetText(line, m_LogText.size() < kLogLimit);
    if (m_BytesDone == 0)
        SetProgress(m_FileProgress, position);
    if (m_ScriptsFinished == m_ScriptsStarted) {
        ShowTransferCompleted();
        if (!m_TransferInterrupted)
            SetStatus(texts::kFinished);
    }
}

void TransferEngine::OnDirDeleted(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    Quaylink::String name;
    bool flag = false;
    Quaylink::String second;
    packet >> error >> name >> flag >> second;
    // The flag is shown as 1 or 0 in the middle field.
    const char *flagText = flag ? "1" : "0";
    if (error != 0)
        SetText(Format("Error %d deleting directory: %s, %s, %s", static_cast<int32_t>(error), name.c_str(),
                       flagText, second.c_str()),
                true);
    else
        SetText(Format("Deleted directory: %s, %s, %s", name.c_str(), flagText, second.c_str()), true);
}

void TransferEngine::OnFileDeleted(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    Quaylink::String name;
    packet >> error >> name;
    if (error != 0)
        SetText(Format("Error deleting file, errorCode: %d, %s", static_cast<int32_t>(error), name.c_str()), true);
    else
        SetText(Format("Deleted file: %s", name.c_str()), true);
}

void TransferEngine::OnNamed(Quaylink::Packet &packet, const char *what)
{
    Quaylink::String name;
    packet >> name;
    SetText(name.str() + what, true);
}

} // namespace tyrserver
