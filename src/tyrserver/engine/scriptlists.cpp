// Starting and ending the engine's script lists: downloads and uploads, the upload's wait for
// its end, stop and cancel, and the end of a list with its result.
#include "scriptlists.h"

#include "enginereport.h"
#include "fileserverlink.h"
#include "scriptoptions_p.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

#include <algorithm>
#include <chrono>

namespace tyrserver {

using detail::setOverwriteOptions;

namespace {

// "\MEAS\INDEX.DDT" -> folder "\MEAS", name "INDEX.DDT"; PC paths split at "/" as well.
void splitPath(const std::string &path, std::string &folder, std::string &name)
{
    std::string p = detail::withoutTrailingSeparators(path);
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string::npos) {
        folder.clear();
        name = p;
    } else {
        folder = p.substr(0, cut);
        name = p.substr(cut + 1);
    }
}

} // namespace

ScriptLists::ScriptLists(FileServerLink &link, EngineReport &report) : m_Link(link), m_Report(report) {}

ScriptLists::~ScriptLists()
{
    // The engine runs the scripts and posts to the link's handler: stop it before they go.
    m_ScriptEngine.reset();
    m_Scripts.clear();
}

bool ScriptLists::IsTransferRunning() const
{
    return m_ScriptEngine && m_ScriptEngine->IsRunning();
}

bool ScriptLists::MayReopenLink() const
{
    return IsTransferRunning() && m_ScriptEngine->InFirstRequests();
}

bool ScriptLists::UploadTimeUp(uint64_t list) const
{
    return m_UploadList == list && std::chrono::steady_clock::now() >= m_UploadDeadline;
}

Quaylink::Script &ScriptLists::PrepareDownload(int i, const std::string &srcDir, const std::string &dstDir,
                                              const std::string &file)
{
    Quaylink::Script &script = ScriptAt(i);
    m_Link.SetScriptSource(script);
    script.SetDstServer(Quaylink::CtLocal, "");
    script.SetSrcDir(srcDir);
    script.SetDstDir(dstDir);
    script.ClearSelectedFiles();
    script.AddSelectedFile(file);
    using Quaylink::PromptType;
    using Quaylink::TransferOption;
    static constexpr TransferOption kDefaults[Quaylink::kPromptTypeCount] = {
        Quaylink::ToTransfer, Quaylink::ToTransfer, Quaylink::ToSkip, Quaylink::ToSkip, Quaylink::ToAsk,
        Quaylink::ToAsk,      Quaylink::ToAsk,      Quaylink::ToAsk,  Quaylink::ToSkip, Quaylink::ToSkip};
    for (int type = 0; type < Quaylink::kPromptTypeCount; ++type)
        script.SetPromptOption(static_cast<PromptType>(type), kDefaults[type]);
    return script;
}

Quaylink::Script &ScriptLists::ScriptAt(int i)
{
    while (m_Scripts.size() <= static_cast<size_t>(i))
        m_Scripts.push_back(std::make_unique<Quaylink::Script>());
    return *m_Scripts[static_cast<size_t>(i)];
}

void ScriptLists::BeginTransfer()
{
    // The caller holds the busy flag for the new transfer: the queued end of the last list
    // must not clear it.
    const bool busy = m_Link.IsBusy();
    m_Link.DeliverQueuedPackets();
    m_Link.SetBusy(busy);
    m_TransferInterrupted = false;
    m_LookInEveryFolder = false;
}

void ScriptLists::ExpectBytes(uint64_t totalBytes)
{
    m_TotalBytes = totalBytes;
    m_BytesDone = 0;
    m_Report.SetProgress(0, 0);
}

void ScriptLists::ExecuteList(std::vector<Quaylink::Script *> scripts)
{
    if (!m_ScriptEngine)
        m_ScriptEngine = std::make_unique<Quaylink::ScriptEngine>(&m_Link.Packets());
    m_ScriptEngine->SetReplyTime(m_Link.RequestTimeoutMs());
    m_HeldLinkLoss = 0;
    m_RunningList = std::move(scripts);
    m_FileFailures.clear();
    m_FileFailureCount = 0;
    m_ScriptsMissingSource = 0;
    m_ScriptMissedSource = false;
    m_ScriptsFinished = 0;
    m_ScriptsStarted = static_cast<int>(m_RunningList.size());
    ++m_ListSerial;
    m_ScriptEngine->ExecuteScripts(m_ScriptsStarted, m_RunningList.data(), false);
}

void ScriptLists::StartScripts(int count)
{
    std::vector<Quaylink::Script *> list;
    for (int i = 0; i < count; ++i)
        list.push_back(m_Scripts[static_cast<size_t>(i)].get());
    ExecuteList(std::move(list));
}

void ScriptLists::StopEngine()
{
    // Deleting the engine stops its list and waits for the worker, whose end notifications
    // are then queued.
    m_ScriptEngine.reset();
}

void ScriptLists::EndOnLostLink()
{
    // A list still running on the lost link (one waiting for an answer, say) ends now, so the
    // next transfer can start; its end keeps the status line the loss gave.
    m_TransferInterrupted = true;
    if (IsTransferRunning())
        StopEngine();
}

void ScriptLists::Cancel()
{
    m_Report.ShowTransferCompleted();
    m_Report.SetStatus(texts::kCancelled);
    m_Report.SetText(texts::kTransferCancelled, true);
    // The engine waits for an answer that will not come: stop it, so that its end
    // notifications free the server and tell the client.
    m_TransferInterrupted = true;
    if (m_ScriptEngine)
        m_ScriptEngine->Abort();
}

std::string ScriptLists::GetFile(const std::string &path, const std::string &folder, bool overwrite)
{
    BeginTransfer();
    std::string srcDir, name;
    splitPath(path, srcDir, name);
    Quaylink::Script &script = PrepareDownload(0, srcDir, folder, name);
    script.SetPromptOption(Quaylink::PtFileBoth, Quaylink::ToSkip);
    setOverwriteOptions(script, Quaylink::PtFileSizeDiffers, overwrite);
    std::string result = "{name, srcdir, dstdir},{" + name + "," + srcDir + "," + folder + "}";
    StartScripts(1);
    return result;
}

std::string ScriptLists::TransferFile(const std::string &path, const std::string &remoteFolder, bool overwrite)
{
    BeginTransfer();
    std::string srcDir, name;
    splitPath(path, srcDir, name);
    // A fresh script each time: an "All" answer given during the last upload is not this one's.
    m_SpareScript = std::make_unique<Quaylink::Script>();
    Quaylink::Script &script = *m_SpareScript;
    script.SetSrcServer(Quaylink::CtLocal, "");
    m_Link.SetScriptDestination(script);
    script.SetSrcDir(srcDir);
    script.SetDstDir(remoteFolder);
    script.ClearSelectedFiles();
    script.AddSelectedFile(name);
    setOverwriteOptions(script, Quaylink::PtFileBoth, overwrite);
    ExecuteList({&script});

    // The upload's own end is taken here; the end of its list still frees the server later.
    Quaylink::Packet finished = WaitForUploadEnd(m_UploadTimeoutMs);
    if (finished.IsNull())
        return std::string();
    uint32_t script_id = 0, error = 0;
    uint64_t files = 0, bytes = 0;
    finished >> script_id >> error >> files >> bytes;
    return ErrorCodeText(static_cast<int32_t>(error)) == "OK" && !finished.Failed() ? "NoRetry" : "Retry";
}

void ScriptLists::OnScriptListCompleted(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    packet >> error;
    // A name looked for in every folder that none of them had is a failure after all.
    if (m_LookInEveryFolder && m_ScriptsMissingSource > 0 && m_ScriptsMissingSource == m_ScriptsStarted)
        NoteFileFailure(m_MissingName, m_MissingError);
    m_ScriptsMissingSource = 0;
    // Files skipped after errors are named with why, so that neither a good-looking result nor
    // the error that ended the list hides them.
    std::string failures;
    if (m_FileFailureCount > 0) {
        failures = Format("{Failed files: %u}", static_cast<unsigned>(m_FileFailureCount)) + m_FileFailures;
        if (m_FileFailureCount > kMaxFailuresListed)
            failures += Format(",{%u more}", static_cast<unsigned>(m_FileFailureCount - kMaxFailuresListed));
    }
    if (error != 0) {
        std::string result = Format("Scriptlist completed with errorcode %d", static_cast<int32_t>(error));
        if (!failures.empty())
            result += "," + failures;
        m_Report.SetLastResult(result);
        m_Report.SetText(ShownName(result), true);
    } else if (m_FileFailureCount > 0) {
        // The transfer did not do all it was asked: the result says so.
        m_Report.SetLastResult("{error}," + failures);
        m_Report.SetText(ShownName(m_Report.LastResult()), true);
        m_Report.SetText("Scriptlist completed", true);
    } else {
        m_Report.SetText(ShownName(m_Report.LastResult()), true);
        m_Report.SetText("Scriptlist completed", true);
    }
    m_FileFailures.clear();
    m_FileFailureCount = 0;
    m_Report.ShowTransferCompleted();
    if (!m_TransferInterrupted)
        m_Report.SetStatus(texts::kFinished);
    m_Link.ClearBusy();
}

void ScriptLists::NoteFileFailure(const std::string &name, int32_t error, bool sourceMissing)
{
    if (sourceMissing && m_LookInEveryFolder) {
        // Another folder of the list may hold it: decided when the list ends.
        if (!m_ScriptMissedSource && m_ScriptsMissingSource++ == 0) {
            m_MissingName = name;
            m_MissingError = error;
        }
        m_ScriptMissedSource = true;
        return;
    }
    if (++m_FileFailureCount <= kMaxFailuresListed)
        m_FileFailures += ",{" + EscapeBraceText(name) + "," + EscapeBraceText(Quaylink::ErrorText(error)) + "}";
}

Quaylink::Packet ScriptLists::WaitForUploadEnd(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const uint64_t list = m_ListSerial;
    m_UploadList = list;
    m_UploadDeadline = deadline;
    Quaylink::Packet finished;
    for (;;) {
        // Only this list's end answers this upload; one kept from an earlier list is stale.
        if (m_UploadEnd && m_UploadEndList != list)
            m_UploadEnd.reset();
        if (m_UploadEnd) {
            finished = std::move(*m_UploadEnd);
            m_UploadEnd.reset();
            break;
        }
        // A list started meanwhile (the upload's link was lost, and a client went on): the
        // upload's own has ended.
        if (list != m_ListSerial || FileServerLink::StopRequested())
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            m_Report.SetText(texts::kTimeoutWait, true);
            break;
        }
        finished = m_Link.Packets().WaitForPacket(Quaylink::PtScriptFinished,
                                                  static_cast<int>(std::min<long long>(left, 10)));
        if (!finished.IsNull())
            break;
        // The upload's questions are answered meanwhile and its progress shown, in their
        // order; client calls wait (they are not events of this engine).
        m_Link.DeliverQueuedPackets();
    }
    m_UploadList = 0;
    return finished;
}

} // namespace tyrserver
