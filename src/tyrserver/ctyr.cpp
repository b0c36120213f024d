/*
 * Turns client calls into calls on the engine and its parts, and keeps requests that must not
 * overlap apart with one shared busy flag. Such a member first builds a BusyScope, gives its busy
 * answer if the flag was taken, and otherwise works while the scope holds it. Synchronous members
 * give the flag back on return, while those that start a script list leave it set. Catalogue
 * queries and plain getters take no flag, so a client can follow a transfer while it runs.
 */
#include "ctyr.h"

#include "bracetext.h"
#include "engine/transferengine.h"

#include <QWidget>

namespace tyrserver {

namespace {

// Holds the server's busy flag for one member: set on entry, cleared on return unless the member
// started a transfer whose end clears it.
class BusyScope {
public:
    // Trying to take the flag happens once, here; m_Acquired keeps the outcome for the destructor.
    BusyScope(FileServerLink &link, const ScriptLists &lists)
        : m_Link(link), m_Lists(lists), m_Acquired(link.TryBeginRequest())
    {
    }
    ~BusyScope()
    {
        // A refused scope must leave the flag alone, since it belongs to the request already
        // running; a kept one now belongs to the started list.
        if (m_Acquired && !m_Kept)
            m_Link.ClearBusy();
    }
    // A copy would clear the same flag a second time, perhaps while a later request holds it.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    /// False: another request runs; answer busy and change nothing.
    bool acquired() const { return m_Acquired; }
    /// For a member that starts a transfer: false (and the flag as it was) while the last
    /// script list still runs; else the flag stays set until the new list ends.
    bool acquiredForTransfer()
    {
        // If the flag was free but a list still runs, m_Kept stays false and the destructor gives
        // the flag back.
        if (!m_Acquired || m_Lists.IsTransferRunning())
            return false;
        // Set before the caller starts its list, so the scope does not touch the flag again even
        // if that list ends before the member returns.
        m_Kept = true;
        return true;
    }

private:
    FileServerLink &m_Link;
    const ScriptLists &m_Lists;
    bool m_Acquired;
    bool m_Kept = false;
};

// Refusal of the members that answer with text; those that return a code use kResultBusy, and
// TransferFile uses an empty text.
constexpr const char *kBusyText = "{busy}";

} // namespace

// The parts are references taken from the engine once, so the engine and the window must outlive
// this object.
CTyr::CTyr(TransferEngine &engine, QWidget &window)
    : m_Engine(engine), m_Link(engine.Link()), m_Media(engine.Catalogue()), m_Lists(engine.Lists()),
      m_Window(window)
{
}

int CTyr::Busy() const
{
    // Only reads the flag, so a client may poll it without holding up a request.
    return m_Link.IsBusy() ? 1 : 0;
}

std::string CTyr::DriveList()
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kBusyText;
    return m_Media.GetDriveList();
}

std::string CTyr::LocalMeasDir() const
{
    return m_Engine.m_LocalMeasDir;
}

void CTyr::SetLocalMeasDir(const std::string &text)
{
    m_Engine.m_LocalMeasDir = text;
}

std::string CTyr::Volumes() const
{
    return m_Media.GetVolumes();
}

void CTyr::ShowWin()
{
    // Also restores a minimised window; raising comes afterwards, once the window is shown.
    m_Window.showNormal();
    RefreshWin();
}

void CTyr::RefreshWin()
{
    m_Window.raise();
    m_Window.activateWindow();
}

void CTyr::HideWin()
{
    m_Window.hide();
}

int CTyr::SetConnection(int connectionType, const std::string &connectionString)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kResultBusy;
    std::string text = m_Engine.SetConnection(connectionType, connectionString);
    // The engine reports in text: an answer beginning with "{error" becomes kResultError, and any
    // other text counts as success.
    return StartsWithNoCase(text, "{error") ? kResultError : kResultOk;
}

std::string CTyr::Disconnect()
{
    // A transfer keeps the flag, so while it does this call is refused and the connection stays.
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kBusyText;
    m_Link.Disconnect();
    return "Disconnected";
}

int CTyr::GetFileInfo(const std::string &sPathName, int32_t &, int32_t &, int32_t &pAttr)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kResultBusy;
    // The link takes the output before the path, the reverse of this member's order.
    return m_Link.GetFileInfo(pAttr, sPathName);
}

int CTyr::DeleteFile(const std::string &sPath)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kResultBusy;
    // The bare header replaces the previous call's result before the request runs, so LastResult
    // does not show old rows.
    m_Engine.SetLastResult("{name,error}");
    return m_Link.DeleteFile(sPath);
}

std::string CTyr::GetIndexDDT(const std::string &sDestDir)
{
    BusyScope busy(m_Link, m_Lists);
    // Whatever the engine starts (an empty list too) ends with the list's completion.
    if (!busy.acquiredForTransfer())
        return kBusyText;
    // The inner call runs first, so the scripts have been started by the time its list of media
    // becomes the last result. The client gets "{wait}" and reads that list through LastResult.
    m_Engine.SetLastResult(m_Media.GetIndexDDT(sDestDir));
    return "{wait}";
}

std::string CTyr::GetFile(const std::string &sSrcPath, const std::string &sDstPath, int32_t bOverwrite)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquiredForTransfer())
        return kBusyText;
    // Any non-zero bOverwrite means yes, so an automation client's -1 works like 1.
    m_Engine.SetLastResult(m_Lists.GetFile(sSrcPath, sDstPath, bOverwrite != 0));
    return "{wait}";
}

int CTyr::GetMeasurement(const std::string &sStoMedium, const std::string &sCrypticalName,
                         const std::string &sDstPath, int32_t bOverwrite)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquiredForTransfer())
        return kResultBusy;
    // The returned text is dropped because the catalogue part sets the last result itself.
    m_Media.GetMeasurement(MediumIndexFromName(sStoMedium), sCrypticalName, sDstPath, bOverwrite != 0);
    return kResultOk;
}

int CTyr::DeleteMeasurement(const std::string &sStoMedium, const std::string &sCrypticalName)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kResultBusy;
    // Must come before the deletion, which may add a row for an invalid name to this result.
    m_Engine.SetLastResult("{name,error}");
    return m_Media.DeleteMeasurement(MediumIndexFromName(sStoMedium), sCrypticalName);
}

int CTyr::GetGroupTitleIndexDate(const std::string &sStoMedium, const std::string &sCrypticalName,
                                 std::string &psGroup, std::string &psTitle, std::string &psIndex,
                                 std::string &psDate)
{
    return m_Media.GetGroupTitleIndexDate(MediumIndexFromName(sStoMedium), sCrypticalName, psGroup, psTitle,
                                          psIndex, psDate);
}

int CTyr::SetFirstMeasPartition(const std::string &firstDriveLetter)
{
    return m_Media.SetFirstMeasPartition(firstDriveLetter);
}

void CTyr::GetProgress(int32_t &fileProgress, int32_t &xferProgress) const
{
    fileProgress = m_Engine.FileProgress();
    xferProgress = m_Engine.TotalProgress();
}

std::string CTyr::GetTransferProgress(float &progress, float &totalprogress) const
{
    // The same figures as GetProgress, scaled by a hundredth: 50 there is 0.5 here.
    progress = static_cast<float>(m_Engine.FileProgress()) * 0.01f;
    totalprogress = static_cast<float>(m_Engine.TotalProgress()) * 0.01f;
    return MeasDisplayName(m_Lists.CurrentFilePath());
}

std::string CTyr::Connection() const
{
    return m_Link.ConnectionString();
}

std::string CTyr::FileList(const std::string &sPath)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kBusyText;
    return m_Link.GetFileList(sPath);
}

std::string CTyr::GroupList(const std::string &sStoMedium)
{
    return m_Media.GetGroupList(MediumIndexFromName(sStoMedium));
}

std::string CTyr::TitleList(const std::string &sStoMedium, const std::string &sGroup)
{
    return m_Media.GetTitleList(MediumIndexFromName(sStoMedium), UnescapeBraceText(sGroup));
}

std::string CTyr::IndexList(const std::string &sStoMedium, const std::string &sGroup, const std::string &sTitle)
{
    return m_Media.GetIndexList(MediumIndexFromName(sStoMedium), UnescapeBraceText(sGroup),
                                UnescapeBraceText(sTitle));
}

std::string CTyr::CrypticalName(const std::string &sStoMedium, const std::string &sGroup, const std::string &sTitle,
                                const std::string &sIndex, const std::string &sDate)
{
    // The date is passed on as it came: its form yyyy-mm-dd_hh.mm.ss has no braces to unescape.
    return m_Media.GetCrypticalName(MediumIndexFromName(sStoMedium), UnescapeBraceText(sGroup),
                                    UnescapeBraceText(sTitle), UnescapeBraceText(sIndex), sDate);
}

std::string CTyr::MeasName(const std::string &sStoMedium, const std::string &sCrypticalName)
{
    return m_Media.GetMeasName(MediumIndexFromName(sStoMedium), sCrypticalName);
}

std::string CTyr::LastResult() const
{
    return m_Engine.LastResult();
}

std::string CTyr::TransferFile(const std::string &sSrcPath, const std::string &sDstPath, int32_t bOverwrite)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquiredForTransfer())
        return std::string();
    // The list's answer goes straight to the client, whereas GetFile stores it as the last result
    // and returns "{wait}".
    return m_Lists.TransferFile(sSrcPath, sDstPath, bOverwrite != 0);
}

std::string CTyr::SetText(const std::string &text, int32_t)
{
    m_Engine.SetText(text, true);
    return std::string();
}

int CTyr::RenameFile(const std::string &from, const std::string &to)
{
    BusyScope busy(m_Link, m_Lists);
    if (!busy.acquired())
        return kResultBusy;
    // As in DeleteFile, the old result is replaced before the request.
    m_Engine.SetLastResult("{name,error}");
    return m_Link.RenameFile(from, to);
}

} // namespace tyrserver
