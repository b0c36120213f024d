// The transfer engine's catalogue: copies of every medium's INDEX.DDT, the queries over them,
// measurement deletion and the end of a script list.
#include "transferengine.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace tyrserver {

namespace {

// Folder of each medium's catalogue copy below the GetIndexDDT folder, by StorageMedium.
constexpr const char *kCopyFolders[4] = {"Internal Flash.tmp", "HDD.tmp", "External.tmp", "Local.tmp"};

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

// "\MEAS\INDEX.DDT" -> folder "\MEAS", name "INDEX.DDT"; PC paths split at "/" as well.
void splitPath(const std::string &path, std::string &folder, std::string &name)
{
    std::string p = withoutTrailingSeparators(path);
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string::npos) {
        folder.clear();
        name = p;
    } else {
        folder = p.substr(0, cut);
        name = p.substr(cut + 1);
    }
}

// Overwrite decides the files that exist at the destination, from prompt type @p first up to
// those that differ. A file missing at the destination is always copied: skipping it too
// would make a copy without overwrite copy nothing.
void setOverwriteOptions(Quaylink::Script &script, int first, bool overwrite)
{
    for (int type = first; type <= Quaylink::PtFileSourceOlder; ++type)
        script.SetPromptOption(static_cast<Quaylink::PromptType>(type),
                               overwrite ? Quaylink::ToTransfer : Quaylink::ToSkip);
    script.SetPromptOption(Quaylink::PtFileSourceOnly, Quaylink::ToTransfer);
}

// A cryptical name is one folder of a MEAS folder, never a path or the folder itself.
bool isMeasurementName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string::npos;
}

} // namespace

std::string TransferEngine::GetIndexDDTPath(int medium)
{
    if (medium < SmInternalFlash || medium > SmLocal) {
        ui::prompter().show({texts::kUnknownStorageMedium, "TyrServer", ui::Icon::Error, ui::Buttons::Ok});
        return std::string();
    }
    // Before the first GetIndexDDT there are no copies to read.
    if (m_LocalDestFolder.empty())
        return std::string();
    return m_LocalDestFolder + "/" + kCopyFolders[medium] + "/INDEX.DDT";
}

std::string TransferEngine::GetGroupList(int medium)
{
    return Catalogue(*this).GroupList(GetIndexDDTPath(medium));
}

std::string TransferEngine::GetTitleList(int medium, const std::string &group)
{
    return Catalogue(*this).TitleList(GetIndexDDTPath(medium), group);
}

std::string TransferEngine::GetIndexList(int medium, const std::string &group, const std::string &title)
{
    return Catalogue(*this).IndexList(GetIndexDDTPath(medium), group, title, m_DeletedList);
}

std::string TransferEngine::GetCrypticalName(int medium, const std::string &group, const std::string &title,
                                            const std::string &index, const std::string &date)
{
    return Catalogue(*this).CrypticalName(GetIndexDDTPath(medium), group, title, index, date);
}

std::string TransferEngine::GetMeasName(int medium, const std::string &crypticalName)
{
    return Catalogue(*this).MeasName(GetIndexDDTPath(medium), crypticalName);
}

int TransferEngine::GetGroupTitleIndexDate(int medium, const std::string &crypticalName, std::string &group,
                                          std::string &title, std::string &index, std::string &date)
{
    return Catalogue(*this).GroupTitleIndexDate(GetIndexDDTPath(medium), crypticalName, group, title, index, date);
}

uint32_t TransferEngine::GetMeasSize(int medium, const std::string &crypticalName)
{
    return Catalogue(*this).MeasSize(GetIndexDDTPath(medium), crypticalName);
}

void TransferEngine::SetupDownloadScript(Quaylink::Script &script, const std::string &srcDir,
                                        const std::string &dstDir, const std::string &file)
{
    if (m_FileServer->IsConnected())
        script.SetSrcServer(m_FileServer.get(), false);
    else
        script.SetSrcServer(m_ConnectionType, m_ConnectionString);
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
    for (int i = 0; i < Quaylink::kPromptTypeCount; ++i)
        script.SetPromptOption(static_cast<PromptType>(i), kDefaults[i]);
}

bool TransferEngine::IsTransferRunning() const
{
    return m_ScriptEngine && m_ScriptEngine->IsRunning();
}

Quaylink::Script &TransferEngine::ScriptAt(int i)
{
    while (m_Scripts.size() <= static_cast<size_t>(i))
        m_Scripts.push_back(std::make_unique<Quaylink::Script>());
    return *m_Scripts[static_cast<size_t>(i)];
}

void TransferEngine::BeginTransfer()
{
    // The caller holds the busy flag for the new transfer: the queued end of the last list
    // must not clear it.
    const bool busy = m_Busy;
    QCoreApplication::sendPostedEvents(this);
    m_Busy = busy;
    m_TransferInterrupted = false;
}

void TransferEngine::ExecuteList(std::vector<Quaylink::Script *> scripts)
{
    if (!m_ScriptEngine)
        m_ScriptEngine = std::make_unique<Quaylink::ScriptEngine>(m_PacketHandler.get());
    m_RunningList = std::move(scripts);
    m_FileFailures.clear();
    m_FileFailureCount = 0;
    m_ScriptsFinished = 0;
    m_ScriptsStarted = static_cast<int>(m_RunningList.size());
    ++m_ListSerial;
    m_ScriptEngine->ExecuteScripts(m_ScriptsStarted, m_RunningList.data(), false);
}

void TransferEngine::StartScripts(int count)
{
    std::vector<Quaylink::Script *> list;
    for (int i = 0; i < count; ++i)
        list.push_back(m_Scripts[static_cast<size_t>(i)].get());
    ExecuteList(std::move(list));
}

void TransferEngine::StopEngine()
{
    // Deleting the engine stops its list and waits for the worker, whose end notifications
    // are then queued.
    m_ScriptEngine.reset();
}

std::string TransferEngine::GetIndexDDT(const std::string &folder)
{
    BeginTransfer();

    namespace fs = std::filesystem;
    m_LocalDestFolder = withoutTrailingSeparators(folder);
    for (const char *copy : kCopyFolders) {
        std::error_code ec;
        fs::create_directories(fs::path(m_LocalDestFolder) / copy, ec);
        fs::remove(fs::path(m_LocalDestFolder) / copy / "INDEX.DDT", ec);
    }

    std::string records;
    int count = 0;
    for (int medium = SmInternalFlash; medium <= SmLocal; ++medium) {
        if (m_MediumTable.Count(medium) <= 0)
            continue;
        static constexpr const char *kNames[4] = {"internal flash", "hdd", "removable", nullptr};
        records += medium == SmLocal ? ",{local (" + m_CatalogueDriveLetters + ")}"
                                     : std::string(",{") + kNames[medium] + "}";
        Quaylink::Script &script = ScriptAt(count);
        SetupDownloadScript(script, m_MediumTable.GetMeasDir(0, medium),
                            m_LocalDestFolder + "/" + kCopyFolders[medium], "INDEX.DDT");
        for (int type = Quaylink::PtFileBoth; type <= Quaylink::PtFileSourceOnly; ++type)
            script.SetPromptOption(static_cast<Quaylink::PromptType>(type), Quaylink::ToTransfer);
        ++count;
    }
    std::string result = count == 0 ? std::string(texts::kNoIndexDDT) : "{name}" + records;
    StartScripts(count);
    m_Volumes = result;
    SetText(result, true);
    return result;
}

std::string TransferEngine::GetFile(const std::string &path, const std::string &folder, bool overwrite)
{
    BeginTransfer();
    std::string srcDir, name;
    splitPath(path, srcDir, name);
    Quaylink::Script &script = ScriptAt(0);
    SetupDownloadScript(script, srcDir, folder, name);
    script.SetPromptOption(Quaylink::PtFileBoth, Quaylink::ToSkip);
    setOverwriteOptions(script, Quaylink::PtFileSizeDiffers, overwrite);
    std::string result = "{name, srcdir, dstdir},{" + name + "," + srcDir + "," + folder + "}";
    StartScripts(1);
    return result;
}

std::string TransferEngine::GetMeasurement(int medium, const std::string &crypticalName, const std::string &folder,
                                          bool overwrite)
{
    BeginTransfer();
    m_TotalBytes = GetMeasSize(medium, crypticalName);
    m_BytesDone = 0;
    SetProgress(0, 0);
    const int count = m_MediumTable.Count(medium);
    m_LastResult = "{error},{No meas directories found}";
    for (int i = 0; i < count; ++i) {
        Quaylink::Script &script = ScriptAt(i);
        SetupDownloadScript(script, m_MediumTable.GetMeasDir(i, medium), folder, crypticalName);
        script.SetPromptOption(Quaylink::PtFileBoth, Quaylink::ToSkip);
        setOverwriteOptions(script, Quaylink::PtFileSizeDiffers, overwrite);
    }
    if (count > 0)
        m_LastResult = "{name},{" + EscapeBraceText(withoutTrailingSeparators(folder) + "/" + crypticalName) + "}";
    StartScripts(count);
    return "{wait}";
}

std::string TransferEngine::TransferFile(const std::string &path, const std::string &remoteFolder, bool overwrite)
{
    BeginTransfer();
    std::string srcDir, name;
    splitPath(path, srcDir, name);
    // A fresh script each time: an "All" answer given during the last upload is not this one's.
    m_SpareScript = std::make_unique<Quaylink::Script>();
    Quaylink::Script &script = *m_SpareScript;
    script.SetSrcServer(Quaylink::CtLocal, "");
    script.SetDstServer(m_FileServer.get(), false);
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

int TransferEngine::DeleteMeasurement(int medium, const std::string &crypticalName)
{
    // The name joins a MEAS folder: an empty one, "." or ".." would delete the MEAS folder or
    // what holds it, a separator something below or beside the measurement.
    if (!isMeasurementName(crypticalName)) {
        m_LastResult += ",{" + EscapeBraceText(crypticalName) + "," + texts::kInvalidMeasurementName + "}";
        SetText(Format("DeleteMeasurement: %s: %s", texts::kInvalidMeasurementName, crypticalName.c_str()), true);
        return kResultError;
    }
    for (int i = 0; i < m_MediumTable.Count(medium); ++i)
        DeleteFile(m_MediumTable.GetMeasDir(i, medium) + "\\" + crypticalName);
    m_DeletedList.add(crypticalName);
    return kResultOk;
}

void TransferEngine::OnScriptListCompleted(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    packet >> error;
    if (error != 0) {
        m_LastResult = Format("Scriptlist completed with errorcode %d", static_cast<int32_t>(error));
        SetText(m_LastResult, true);
    } else if (m_FileFailureCount > 0) {
        // Files were skipped after errors: the transfer did not do all it was asked, and the
        // result says so, naming each file and why, instead of reading like a good copy.
        m_LastResult = Format("{error},{Failed files: %u}", static_cast<unsigned>(m_FileFailureCount)) +
                       m_FileFailures;
        if (m_FileFailureCount > kMaxFailuresListed)
            m_LastResult += Format(",{%u more}", static_cast<unsigned>(m_FileFailureCount - kMaxFailuresListed));
        SetText(m_LastResult, true);
        SetText("Scriptlist completed", true);
    } else {
        SetText(m_LastResult, true);
        SetText("Scriptlist completed", true);
    }
    m_FileFailures.clear();
    m_FileFailureCount = 0;
    ShowTransferCompleted();
    if (!m_TransferInterrupted)
        SetStatus(texts::kFinished);
    ClearBusy();
}

void TransferEngine::NoteFileFailure(const std::string &name, int32_t error)
{
    if (++m_FileFailureCount <= kMaxFailuresListed)
        m_FileFailures += ",{" + EscapeBraceText(name) + "," + EscapeBraceText(Quaylink::ErrorText(error)) + "}";
}

Quaylink::Packet TransferEngine::WaitForUploadEnd(int timeoutMs)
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
        if (list != m_ListSerial)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            SetText(texts::kTimeoutWait, true);
            break;
        }
        finished = m_PacketHandler->WaitForPacket(Quaylink::PtScriptFinished,
                                                  static_cast<int>(std::min<long long>(left, 10)));
        if (!finished.IsNull())
            break;
        // The upload's questions are answered meanwhile and its progress shown, in their
        // order; client calls wait (they are not events of this engine).
        QCoreApplication::sendPostedEvents(this);
    }
    m_UploadList = 0;
    return finished;
}

} // namespace tyrserver
