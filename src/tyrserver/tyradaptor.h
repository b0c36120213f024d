#pragma once

// The Tyr object on the D-Bus session bus: bus name com.vexmoor.TyrServer, object /Tyr,
// interface com.vexmoor.TyrServer.Tyr. Every member keeps its name and argument order;
// out-parameters are D-Bus out arguments after the result. Members that only read state are
// properties (Busy, LocalMeasDir, Volumes, Version, Connection, LastResult); everything that
// works, DriveList included, is a method, so a property read never talks to the instrument.
//
// @code
//   gdbus call --session --dest com.vexmoor.TyrServer --object-path /Tyr
//       --method com.vexmoor.TyrServer.Tyr.SetConnection 1 /run/user/1000/quayfsd.sock
// @endcode
//
// The introspection data stands in for the type library: it also carries the enumerations
// ConnectionType and ParallelMode as annotations.

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QString>

namespace automation {
class ClientTracker;
}

namespace tyrserver {

class CTyr;

/// The object registered at /Tyr. QtDBus gives the calling message to the object behind an
/// adaptor, so the caller is known here.
class TyrObject : public QObject, public QDBusContext {
    Q_OBJECT
public:
    using QObject::QObject;
    using QDBusContext::calledFromDBus;
    using QDBusContext::message;
};

class TyrAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vexmoor.TyrServer.Tyr")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"com.vexmoor.TyrServer.Tyr\">\n"
                "    <annotation name=\"com.vexmoor.TyrServer.Enum.ConnectionType\""
                " value=\"CtLocal=0,CtNamedPipe=1,CtSocket=2,CtSerial=3,CtParallel=4\"/>\n"
                "    <annotation name=\"com.vexmoor.TyrServer.Enum.ParallelMode\""
                " value=\"ParAccelerated=0,ParTurbo=1,ParFast=2,ParNormal=3,ParSlow=4\"/>\n"
                "    <property name=\"Busy\" type=\"i\" access=\"read\"/>\n"
                "    <method name=\"DriveList\"><arg name=\"result\" type=\"s\" direction=\"out\"/></method>\n"
                "    <property name=\"LocalMeasDir\" type=\"s\" access=\"readwrite\"/>\n"
                "    <property name=\"Volumes\" type=\"s\" access=\"read\"/>\n"
                "    <method name=\"ShowWin\"/>\n"
                "    <method name=\"RefreshWin\"/>\n"
                "    <method name=\"SetConnection\">\n"
                "      <arg name=\"ConnectionType\" type=\"i\" direction=\"in\">\n"
                "        <annotation name=\"com.vexmoor.TyrServer.Enum\" value=\"ConnectionType\"/>\n"
                "      </arg>\n"
                "      <arg name=\"connectionString\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Disconnect\"><arg name=\"result\" type=\"s\" direction=\"out\"/></method>\n"
                "    <method name=\"GetFileInfo\">\n"
                "      <arg name=\"sPathName\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"pFileSize\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"pTime\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"pAttr\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"DeleteFile\">\n"
                "      <arg name=\"sPath\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetIndexDDT\">\n"
                "      <arg name=\"sDestDir\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetFile\">\n"
                "      <arg name=\"sSrcPath\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sDstPath\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"bOverwrite\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetMeasurement\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sCrypticalName\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sDstPath\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"bOverwrite\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"DeleteMeasurement\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sCrypticalName\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetGroupTitleIndexDate\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sCrypticalName\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"psGroup\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"psTitle\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"psIndex\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"psDate\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"SetFirstMeasPartition\">\n"
                "      <arg name=\"firstDriveLetter\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetProgress\">\n"
                "      <arg name=\"fileProgress\" type=\"i\" direction=\"out\"/>\n"
                "      <arg name=\"xferProgress\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetTransferProgress\">\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "      <arg name=\"progress\" type=\"d\" direction=\"out\"/>\n"
                "      <arg name=\"totalprogress\" type=\"d\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"HideWin\"/>\n"
                "    <property name=\"Version\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Connection\" type=\"s\" access=\"read\"/>\n"
                "    <method name=\"FileList\">\n"
                "      <arg name=\"sPath\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GroupList\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"TitleList\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sGroup\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"IndexList\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sGroup\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sTitle\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"CrypticalName\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sGroup\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sTitle\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sIndex\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sDate\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"MeasName\">\n"
                "      <arg name=\"sStoMedium\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sCrypticalName\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <property name=\"LastResult\" type=\"s\" access=\"read\"/>\n"
                "    <method name=\"TransferFile\">\n"
                "      <arg name=\"sSrcPath\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"sDstPath\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"bOverwrite\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"SetText\">\n"
                "      <arg name=\"text\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"append\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"s\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"RenameFile\">\n"
                "      <arg name=\"from\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"to\" type=\"s\" direction=\"in\"/>\n"
                "      <arg name=\"result\" type=\"i\" direction=\"out\"/>\n"
                "    </method>\n"
                "  </interface>\n")
    Q_PROPERTY(int Busy READ busy)
    Q_PROPERTY(QString LocalMeasDir READ localMeasDir WRITE setLocalMeasDir)
    Q_PROPERTY(QString Volumes READ volumes)
    Q_PROPERTY(QString Version READ version)
    Q_PROPERTY(QString Connection READ connection)
    Q_PROPERTY(QString LastResult READ lastResult)

public:
    /// @param parent   the object registered at /Tyr (owns the adaptor)
    /// @param tyr      the automation object the calls go to (not owned)
    /// @param clients  counts the callers (not owned; may be null)
    TyrAdaptor(TyrObject *parent, CTyr &tyr, automation::ClientTracker *clients);

    int busy() const;
    QString localMeasDir() const;
    void setLocalMeasDir(const QString &text);
    QString volumes() const;
    QString version() const;
    QString connection() const;
    QString lastResult() const;

public slots:
    QString DriveList();
    void ShowWin();
    void RefreshWin();
    int SetConnection(int ConnectionType, const QString &connectionString);
    QString Disconnect();
    int GetFileInfo(const QString &sPathName, int &pFileSize, int &pTime, int &pAttr);
    int DeleteFile(const QString &sPath);
    QString GetIndexDDT(const QString &sDestDir);
    QString GetFile(const QString &sSrcPath, const QString &sDstPath, int bOverwrite);
    int GetMeasurement(const QString &sStoMedium, const QString &sCrypticalName, const QString &sDstPath,
                       int bOverwrite);
    int DeleteMeasurement(const QString &sStoMedium, const QString &sCrypticalName);
    int GetGroupTitleIndexDate(const QString &sStoMedium, const QString &sCrypticalName, QString &psGroup,
                               QString &psTitle, QString &psIndex, QString &psDate);
    int SetFirstMeasPartition(const QString &firstDriveLetter);
    void GetProgress(int &fileProgress, int &xferProgress);
    QString GetTransferProgress(double &progress, double &totalprogress);
    void HideWin();
    QString FileList(const QString &sPath);
    QString GroupList(const QString &sStoMedium);
    QString TitleList(const QString &sStoMedium, const QString &sGroup);
    QString IndexList(const QString &sStoMedium, const QString &sGroup, const QString &sTitle);
    QString CrypticalName(const QString &sStoMedium, const QString &sGroup, const QString &sTitle,
                          const QString &sIndex, const QString &sDate);
    QString MeasName(const QString &sStoMedium, const QString &sCrypticalName);
    QString TransferFile(const QString &sSrcPath, const QString &sDstPath, int bOverwrite);
    QString SetText(const QString &text, int append);
    int RenameFile(const QString &from, const QString &to);

private:
    /// Counts the caller of the current call as a client; false when the server is ending and
    /// has refused the call (the member then does nothing).
    bool admitted();

    TyrObject *m_Object;
    CTyr &m_Tyr;
    automation::ClientTracker *m_Clients;
};

} // namespace tyrserver
