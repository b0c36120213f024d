// The script list's notifications: log lines, status line, the two progress values and the
// transfer counters.
#include "scriptlists.h"

#include "enginereport.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tyrserver {

namespace {

constexpr uint64_t kBlock = 16384;
constexpr size_t kLogLimit = 4000;

} // namespace

Quaylink::Script *ScriptLists::ScriptOf(uint32_t identity) const
{
    return identity < m_RunningList.size() ? m_RunningList[identity] : nullptr;
}

void ScriptLists::OnScriptStarted(Quaylink::Packet &packet)
{
    uint32_t identity = 0;
    packet >> identity;
    m_RunningScript = identity;
    m_FailuresBeforeScript = m_FileFailureCount;
    m_ScriptMissedSource = false;
    std::string text = Format("0x%x: Starting script...", identity);
    // The script worker and the link post from their own threads, so a script may report its
    // start after its list was cancelled or lost its link: the status line keeps telling that.
    if (!m_TransferInterrupted)
        m_Report.SetStatus(text);
    m_Report.SetText(text, true);
}

void ScriptLists::OnBeginFileTransfer(Quaylink::Packet &packet)
{
    Quaylink::String path;
    int64_t size = 0;
    packet >> path >> size;
    m_CurrentFile = path.str();
    // Names from the peer are shown escaped in the log, as in the captions: a name can neither
    // break a line nor fake one.
    m_Report.SetText(
        Format("%s, %u bytes transferred, ", ShownName(m_CurrentFile).c_str(), static_cast<uint32_t>(size)), true);
    const uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    m_CurrentFileSize = (bytes + kBlock - 1) / kBlock * kBlock;
    m_Report.SetProgress(0, m_Report.TotalProgress());
}

void ScriptLists::OnFileProgress(Quaylink::Packet &packet)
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
    m_Report.SetProgress(static_cast<int>(position), m_Report.TotalProgress());
}

void ScriptLists::OnEndFileTransfer(Quaylink::Packet &packet)
{
    bool success = false;
    packet >> success;
    m_BytesDone += m_CurrentFileSize;
    int total = m_Report.TotalProgress();
    if (m_TotalBytes > 0) {
        double percent = static_cast<double>(m_BytesDone) * 100.0 / static_cast<double>(m_TotalBytes);
        total = static_cast<int>(std::min(percent, 100.0));
    }
    m_Report.SetProgress(100, total);
    m_Report.SetText(std::string("EndFileTransfer: ") + (success ? "OK" : texts::kFailed), true);
}

void ScriptLists::OnScriptFinished(Quaylink::Packet &packet)
{
    // A waiting upload takes its own end; it is not counted here.
    if (m_UploadList != 0 && m_UploadList == m_ListSerial) {
        m_UploadEnd = std::make_unique<Quaylink::Packet>(packet);
        m_UploadEndList = m_ListSerial;
        return;
    }
    CountScriptFinished(packet);
}

void ScriptLists::CountScriptFinished(Quaylink::Packet &packet)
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
        m_Report.SetText("Source: " + ShownName(source), true);
    }
    const std::string errorText = ErrorCodeText(static_cast<int32_t>(error));
    // A script that failed before any file of it did (its folder missing, say) failed too.
    if (error != 0 && m_FileFailureCount == m_FailuresBeforeScript && !m_ScriptMissedSource)
        NoteFileFailure(source, static_cast<int32_t>(error));

    ++m_ScriptsFinished;
    double progress = (m_ScriptsFinished + 0.2) * 100.0 / (m_ScriptsStarted + 0.2);
    int position = static_cast<int>(std::min(progress, 100.0));

    std::string line = Format("0x%x: Completed script (%u of %u)  %lld files, %lld bytes, %s", identity,
                              static_cast<unsigned>(m_ScriptsFinished), static_cast<unsigned>(m_ScriptsStarted),
                              static_cast<long long>(files), static_cast<long long>(bytes), errorText.c_str());
    m_Report.SetText(line, m_Report.LogText().size() < kLogLimit);
    if (m_BytesDone == 0)
        m_Report.SetProgress(m_Report.FileProgress(), position);
    if (m_ScriptsFinished == m_ScriptsStarted) {
        m_Report.ShowTransferCompleted();
        if (!m_TransferInterrupted)
            m_Report.SetStatus(texts::kFinished);
    }
}

void ScriptLists::OnDirDeleted(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    Quaylink::String name;
    bool flag = false;
    Quaylink::String second;
    packet >> error >> name >> flag >> second;
    // The flag is shown as 1 or 0 in the middle field.
    const char *flagText = flag ? "1" : "0";
    if (error != 0)
        m_Report.SetText(Format("Error %d deleting directory: %s, %s, %s", static_cast<int32_t>(error),
                                ShownName(name.str()).c_str(), flagText, ShownName(second.str()).c_str()),
                         true);
    else
        m_Report.SetText(Format("Deleted directory: %s, %s, %s", ShownName(name.str()).c_str(), flagText,
                                ShownName(second.str()).c_str()),
                         true);
}

void ScriptLists::OnFileDeleted(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    Quaylink::String name;
    packet >> error >> name;
    if (error != 0)
        m_Report.SetText(Format("Error deleting file, errorCode: %d, %s", static_cast<int32_t>(error),
                                ShownName(name.str()).c_str()),
                         true);
    else
        m_Report.SetText(Format("Deleted file: %s", ShownName(name.str()).c_str()), true);
}

void ScriptLists::OnNamed(Quaylink::Packet &packet, const char *what)
{
    Quaylink::String name;
    packet >> name;
    m_Report.SetText(ShownName(name.str()) + what, true);
}

} // namespace tyrserver
