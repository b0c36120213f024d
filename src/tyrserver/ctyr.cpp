#include "ctyr.h"

#include "bracetext.h"
#include "tyrserverdlg.h"

namespace tyr {

namespace {

// Holds the server's busy flag for one member: set on entry, cleared on return unless the member
// started a transfer whose end clears it.
class BusyScope {
public:
    explicit BusyScope(CTyrServerDlg &window) : m_Window(window), m_Acquired(window.TryBeginRequest()) {}
    ~BusyScope()
    {
        if (m_Acquired && !m_Kept)
            m_Window.ClearBusy();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    /// False: another request runs; answer busy and change nothing.
    bool acquired() const { return m_Acquired; }
    /// For a member that starts a transfer: false (and the flag as it was) while the last
    /// script list still runs; else the flag stays set until the new list ends.
    bool acquiredForTransfer()
    {
        if (!m_Acquired || m_Window.IsTransferRunning())
            return false;
        m_Kept = true;
        return true;
    }

private:
    CTyrServerDlg &m_Window;
    bool m_Acquired;
    bool m_Kept = false;
};

constexpr const char *kBusyText = "{busy}";

} // namespace

int CTyr::Busy() const
{
    return m_Window.IsBusy() ? 1 : 0;
}

std::string CTyr::DriveList()
{
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kBusyText;
    return m_Window.GetDriveList();
}

std::string CTyr::LocalMeasDir() const
{
    return m_Window.m_LocalMeasDir;
}

void CTyr::SetLocalMeasDir(const std::string &text)
{
    m_Window.m_LocalMeasDir = text;
}

std::string CTyr::Volumes() const
{
    return m_Window.GetVolumes();
}

void CTyr::ShowWin()
{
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
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kResultBusy;
    std::string text = m_Window.SetConnection(connectionType, connectionString);
    return StartsWithNoCase(text, "{error") ? kResultError : kResultOk;
}

std::string CTyr::Disconnect()
{
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kBusyText;
    m_Window.Disconnect();
    return "Disconnected";
}

int CTyr::GetFileInfo(const std::string &sPathName, int32_t &, int32_t &, int32_t &pAttr)
{
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kResultBusy;
    return m_Window.GetFileInfo(pAttr, sPathName);
}

int CTyr::DeleteFile(const std::string &sPath)
{
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kResultBusy;
    m_Window.m_LastResult = "{name,error}";
    return m_Window.DeleteFile(sPath);
}

std::string CTyr::GetIndexDDT(const std::string &sDestDir)
{
    BusyScope busy(m_Window);
    // Whatever the window starts (an empty list too) ends with the list's completion.
    if (!busy.acquiredForTransfer())
        return kBusyText;
    m_Window.m_LastResult = m_Window.GetIndexDDT(sDestDir);
    return "{wait}";
}

std::string CTyr::GetFile(const std::string &sSrcPath, const std::string &sDstPath, int32_t bOverwrite)
{
    BusyScope busy(m_Window);
    if (!busy.acquiredForTransfer())
        return kBusyText;
    m_Window.m_LastResult = m_Window.GetFile(sSrcPath, sDstPath, bOverwrite != 0);
    return "{wait}";
}

int CTyr::GetMeasurement(const std::string &sStoMedium, const std::string &sCrypticalName,
                         const std::string &sDstPath, int32_t bOverwrite)
{
    BusyScope busy(m_Window);
    if (!busy.acquiredForTransfer())
        return kResultBusy;
    m_Window.GetMeasurement(MediumIndexFromName(sStoMedium), sCrypticalName, sDstPath, bOverwrite != 0);
    return kResultOk;
}

int CTyr::DeleteMeasurement(const std::string &sStoMedium, const std::string &sCrypticalName)
{
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kResultBusy;
    m_Window.m_LastResult = "{name,error}";
    return m_Window.DeleteMeasurement(MediumIndexFromName(sStoMedium), sCrypticalName);
}

int CTyr::GetGroupTitleIndexDate(const std::string &sStoMedium, const std::string &sCrypticalName,
                                 std::string &psGroup, std::string &psTitle, std::string &psIndex,
                                 std::string &psDate)
{
    return m_Window.GetGroupTitleIndexDate(MediumIndexFromName(sStoMedium), sCrypticalName, psGroup, psTitle,
                                           psIndex, psDate);
}

int CTyr::SetFirstMeasPartition(const std::string &firstDriveLetter)
{
    return m_Window.SetFirstMeasPartition(firstDriveLetter);
}

void CTyr::GetProgress(int32_t &fileProgress, int32_t &xferProgress) const
{
    fileProgress = m_Window.FileProgress();
    xferProgress = m_Window.TotalProgress();
}

std::string CTyr::GetTransferProgress(float &progress, float &totalprogress) const
{
    progress = static_cast<float>(m_Window.FileProgress()) * 0.01f;
    totalprogress = static_cast<float>(m_Window.TotalProgress()) * 0.01f;
    return MeasDisplayName(m_Window.CurrentFilePath());
}

std::string CTyr::Connection() const
{
    return m_Window.ConnectionString();
}

std::string CTyr::FileList(const std::string &sPath)
{
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kBusyText;
    return m_Window.GetFileList(sPath);
}

std::string CTyr::GroupList(const std::string &sStoMedium)
{
    return m_Window.GetGroupList(MediumIndexFromName(sStoMedium));
}

std::string CTyr::TitleList(const std::string &sStoMedium, const std::string &sGroup)
{
    return m_Window.GetTitleList(MediumIndexFromName(sStoMedium), UnescapeBraceText(sGroup));
}

std::string CTyr::IndexList(const std::string &sStoMedium, const std::string &sGroup, const std::string &sTitle)
{
    return m_Window.GetIndexList(MediumIndexFromName(sStoMedium), UnescapeBraceText(sGroup),
                                 UnescapeBraceText(sTitle));
}

std::string CTyr::CrypticalName(const std::string &sStoMedium, const std::string &sGroup, const std::string &sTitle,
                                const std::string &sIndex, const std::string &sDate)
{
    return m_Window.GetCrypticalName(MediumIndexFromName(sStoMedium), UnescapeBraceText(sGroup),
                                     UnescapeBraceText(sTitle), UnescapeBraceText(sIndex), sDate);
}

std::string CTyr::MeasName(const std::string &sStoMedium, const std::string &sCrypticalName)
{
    return m_Window.GetMeasName(MediumIndexFromName(sStoMedium), sCrypticalName);
}

std::string CTyr::LastResult() const
{
    return m_Window.m_LastResult;
}

std::string CTyr::TransferFile(const std::string &sSrcPath, const std::string &sDstPath, int32_t bOverwrite)
{
    BusyScope busy(m_Window);
    if (!busy.acquiredForTransfer())
        return std::string();
    return m_Window.TransferFile(sSrcPath, sDstPath, bOverwrite != 0);
}

std::string CTyr::SetText(const std::string &text, int32_t)
{
    m_Window.SetText(text, true);
    return std::string();
}

int CTyr::RenameFile(const std::string &from, const std::string &to)
{
    BusyScope busy(m_Window);
    if (!busy.acquired())
        return kResultBusy;
    m_Window.m_LastResult = "{name,error}";
    return m_Window.RenameFile(from, to);
}

} // namespace tyr
