#include "tyradaptor.h"

#include "ctyr.h"

#include "platform/automation/automation.h"

#include <QDBusMessage>

namespace tyrserver {

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

TyrAdaptor::TyrAdaptor(TyrObject *parent, CTyr &tyr, automation::ClientTracker *clients)
    : QDBusAbstractAdaptor(parent), m_Object(parent), m_Tyr(tyr), m_Clients(clients)
{
}

bool TyrAdaptor::admitted()
{
    return m_Clients == nullptr || m_Clients->admit(*m_Object);
}

int TyrAdaptor::busy() const
{
    return m_Tyr.Busy();
}

QString TyrAdaptor::localMeasDir() const
{
    return q(m_Tyr.LocalMeasDir());
}

void TyrAdaptor::setLocalMeasDir(const QString &text)
{
    m_Tyr.SetLocalMeasDir(s(text));
}

QString TyrAdaptor::volumes() const
{
    return q(m_Tyr.Volumes());
}

QString TyrAdaptor::version() const
{
    return q(m_Tyr.Version());
}

QString TyrAdaptor::connection() const
{
    return q(m_Tyr.Connection());
}

QString TyrAdaptor::lastResult() const
{
    return q(m_Tyr.LastResult());
}

QString TyrAdaptor::DriveList()
{
    if (!admitted())
        return {};
    return q(m_Tyr.DriveList());
}

void TyrAdaptor::ShowWin()
{
    if (!admitted())
        return;
    m_Tyr.ShowWin();
}

void TyrAdaptor::RefreshWin()
{
    if (!admitted())
        return;
    m_Tyr.RefreshWin();
}

int TyrAdaptor::SetConnection(int ConnectionType, const QString &connectionString)
{
    if (!admitted())
        return {};
    return m_Tyr.SetConnection(ConnectionType, s(connectionString));
}

QString TyrAdaptor::Disconnect()
{
    if (!admitted())
        return {};
    return q(m_Tyr.Disconnect());
}

int TyrAdaptor::GetFileInfo(const QString &sPathName, int &pFileSize, int &pTime, int &pAttr)
{
    if (!admitted())
        return {};
    // The size and time outputs are not filled by this member; a D-Bus caller reads 0.
    int32_t size = 0, time = 0, attr = 0;
    int result = m_Tyr.GetFileInfo(s(sPathName), size, time, attr);
    pFileSize = size;
    pTime = time;
    pAttr = attr;
    return result;
}

int TyrAdaptor::DeleteFile(const QString &sPath)
{
    if (!admitted())
        return {};
    return m_Tyr.DeleteFile(s(sPath));
}

QString TyrAdaptor::GetIndexDDT(const QString &sDestDir)
{
    if (!admitted())
        return {};
    return q(m_Tyr.GetIndexDDT(s(sDestDir)));
}

QString TyrAdaptor::GetFile(const QString &sSrcPath, const QString &sDstPath, int bOverwrite)
{
    if (!admitted())
        return {};
    return q(m_Tyr.GetFile(s(sSrcPath), s(sDstPath), bOverwrite));
}

int TyrAdaptor::GetMeasurement(const QString &sStoMedium, const QString &sCrypticalName, const QString &sDstPath,
                               int bOverwrite)
{
    if (!admitted())
        return {};
    return m_Tyr.GetMeasurement(s(sStoMedium), s(sCrypticalName), s(sDstPath), bOverwrite);
}

int TyrAdaptor::DeleteMeasurement(const QString &sStoMedium, const QString &sCrypticalName)
{
    if (!admitted())
        return {};
    return m_Tyr.DeleteMeasurement(s(sStoMedium), s(sCrypticalName));
}

int TyrAdaptor::GetGroupTitleIndexDate(const QString &sStoMedium, const QString &sCrypticalName, QString &psGroup,
                                       QString &psTitle, QString &psIndex, QString &psDate)
{
    if (!admitted())
        return {};
    std::string group, title, index, date;
    int result = m_Tyr.GetGroupTitleIndexDate(s(sStoMedium), s(sCrypticalName), group, title, index, date);
    psGroup = q(group);
    psTitle = q(title);
    psIndex = q(index);
    psDate = q(date);
    return result;
}

int TyrAdaptor::SetFirstMeasPartition(const QString &firstDriveLetter)
{
    if (!admitted())
        return {};
    return m_Tyr.SetFirstMeasPartition(s(firstDriveLetter));
}

void TyrAdaptor::GetProgress(int &fileProgress, int &xferProgress)
{
    if (!admitted())
        return;
    int32_t file = 0, total = 0;
    m_Tyr.GetProgress(file, total);
    fileProgress = file;
    xferProgress = total;
}

QString TyrAdaptor::GetTransferProgress(double &progress, double &totalprogress)
{
    if (!admitted())
        return {};
    float file = 0, total = 0;
    QString name = q(m_Tyr.GetTransferProgress(file, total));
    progress = file;
    totalprogress = total;
    return name;
}

void TyrAdaptor::HideWin()
{
    if (!admitted())
        return;
    m_Tyr.HideWin();
}

QString TyrAdaptor::FileList(const QString &sPath)
{
    if (!admitted())
        return {};
    return q(m_Tyr.FileList(s(sPath)));
}

QString TyrAdaptor::GroupList(const QString &sStoMedium)
{
    if (!admitted())
        return {};
    return q(m_Tyr.GroupList(s(sStoMedium)));
}

QString TyrAdaptor::TitleList(const QString &sStoMedium, const QString &sGroup)
{
    if (!admitted())
        return {};
    return q(m_Tyr.TitleList(s(sStoMedium), s(sGroup)));
}

QString TyrAdaptor::IndexList(const QString &sStoMedium, const QString &sGroup, const QString &sTitle)
{
    if (!admitted())
        return {};
    return q(m_Tyr.IndexList(s(sStoMedium), s(sGroup), s(sTitle)));
}

QString TyrAdaptor::CrypticalName(const QString &sStoMedium, const QString &sGroup, const QString &sTitle,
                                  const QString &sIndex, const QString &sDate)
{
    if (!admitted())
        return {};
    return q(m_Tyr.CrypticalName(s(sStoMedium), s(sGroup), s(sTitle), s(sIndex), s(sDate)));
}

QString TyrAdaptor::MeasName(const QString &sStoMedium, const QString &sCrypticalName)
{
    if (!admitted())
        return {};
    return q(m_Tyr.MeasName(s(sStoMedium), s(sCrypticalName)));
}

QString TyrAdaptor::TransferFile(const QString &sSrcPath, const QString &sDstPath, int bOverwrite)
{
    if (!admitted())
        return {};
    return q(m_Tyr.TransferFile(s(sSrcPath), s(sDstPath), bOverwrite));
}

QString TyrAdaptor::SetText(const QString &text, int append)
{
    if (!admitted())
        return {};
    return q(m_Tyr.SetText(s(text), append));
}

int TyrAdaptor::RenameFile(const QString &from, const QString &to)
{
    if (!admitted())
        return {};
    return m_Tyr.RenameFile(s(from), s(to));
}

} // namespace tyrserver
