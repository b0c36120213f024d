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

void TyrAdaptor::noteCaller()
{
    if (m_Clients && m_Object->calledFromDBus())
        m_Clients->noteCaller(m_Object->message().service());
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
    noteCaller();
    return q(m_Tyr.DriveList());
}

void TyrAdaptor::ShowWin()
{
    noteCaller();
    m_Tyr.ShowWin();
}

void TyrAdaptor::RefreshWin()
{
    noteCaller();
    m_Tyr.RefreshWin();
}

int TyrAdaptor::SetConnection(int ConnectionType, const QString &connectionString)
{
    noteCaller();
    return m_Tyr.SetConnection(ConnectionType, s(connectionString));
}

QString TyrAdaptor::Disconnect()
{
    noteCaller();
    return q(m_Tyr.Disconnect());
}

int TyrAdaptor::GetFileInfo(const QString &sPathName, int &pFileSize, int &pTime, int &pAttr)
{
    noteCaller();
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
    noteCaller();
    return m_Tyr.DeleteFile(s(sPath));
}

QString TyrAdaptor::GetIndexDDT(const QString &sDestDir)
{
    noteCaller();
    return q(m_Tyr.GetIndexDDT(s(sDestDir)));
}

QString TyrAdaptor::GetFile(const QString &sSrcPath, const QString &sDstPath, int bOverwrite)
{
    noteCaller();
    return q(m_Tyr.GetFile(s(sSrcPath), s(sDstPath), bOverwrite));
}

int TyrAdaptor::GetMeasurement(const QString &sStoMedium, const QString &sCrypticalName, const QString &sDstPath,
                               int bOverwrite)
{
    noteCaller();
    return m_Tyr.GetMeasurement(s(sStoMedium), s(sCrypticalName), s(sDstPath), bOverwrite);
}

int TyrAdaptor::DeleteMeasurement(const QString &sStoMedium, const QString &sCrypticalName)
{
    noteCaller();
    return m_Tyr.DeleteMeasurement(s(sStoMedium), s(sCrypticalName));
}

int TyrAdaptor::GetGroupTitleIndexDate(const QString &sStoMedium, const QString &sCrypticalName, QString &psGroup,
                                       QString &psTitle, QString &psIndex, QString &psDate)
{
    noteCaller();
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
    noteCaller();
    return m_Tyr.SetFirstMeasPartition(s(firstDriveLetter));
}

void TyrAdaptor::GetProgress(int &fileProgress, int &xferProgress)
{
    noteCaller();
    int32_t file = 0, total = 0;
    m_Tyr.GetProgress(file, total);
    fileProgress = file;
    xferProgress = total;
}

QString TyrAdaptor::GetTransferProgress(double &progress, double &totalprogress)
{
    noteCaller();
    float file = 0, total = 0;
    QString name = q(m_Tyr.GetTransferProgress(file, total));
    progress = file;
    totalprogress = total;
    return name;
}

void TyrAdaptor::HideWin()
{
    noteCaller();
    m_Tyr.HideWin();
}

QString TyrAdaptor::FileList(const QString &sPath)
{
    noteCaller();
    return q(m_Tyr.FileList(s(sPath)));
}

QString TyrAdaptor::GroupList(const QString &sStoMedium)
{
    noteCaller();
    return q(m_Tyr.GroupList(s(sStoMedium)));
}

QString TyrAdaptor::TitleList(const QString &sStoMedium, const QString &sGroup)
{
    noteCaller();
    return q(m_Tyr.TitleList(s(sStoMedium), s(sGroup)));
}

QString TyrAdaptor::IndexList(const QString &sStoMedium, const QString &sGroup, const QString &sTitle)
{
    noteCaller();
    return q(m_Tyr.IndexList(s(sStoMedium), s(sGroup), s(sTitle)));
}

QString TyrAdaptor::CrypticalName(const QString &sStoMedium, const QString &sGroup, const QString &sTitle,
                                  const QString &sIndex, const QString &sDate)
{
    noteCaller();
    return q(m_Tyr.CrypticalName(s(sStoMedium), s(sGroup), s(sTitle), s(sIndex), s(sDate)));
}

QString TyrAdaptor::MeasName(const QString &sStoMedium, const QString &sCrypticalName)
{
    noteCaller();
    return q(m_Tyr.MeasName(s(sStoMedium), s(sCrypticalName)));
}

QString TyrAdaptor::TransferFile(const QString &sSrcPath, const QString &sDstPath, int bOverwrite)
{
    noteCaller();
    return q(m_Tyr.TransferFile(s(sSrcPath), s(sDstPath), bOverwrite));
}

QString TyrAdaptor::SetText(const QString &text, int append)
{
    noteCaller();
    return q(m_Tyr.SetText(s(text), append));
}

int TyrAdaptor::RenameFile(const QString &from, const QString &to)
{
    noteCaller();
    return m_Tyr.RenameFile(s(from), s(to));
}

} // namespace tyrserver
