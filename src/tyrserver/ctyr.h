#pragma once

// The Tyr automation object: every member a client calls, with its busy rule and its result.
//
// @code
//   tyrserver::CTyr tyr(engine, window);
//   if (tyr.SetConnection(tyrserver::CtNamedPipe, socketPath) == 0)
//       std::string drives = tyr.DriveList();   // "{name,description,type,iconindex},{B:,...}"
// @endcode
//
// Members with a busy rule set the server's one busy flag and refuse while it is set ("{busy}",
// -333 or the empty text, as each member says), changing nothing. GetIndexDDT, GetFile,
// GetMeasurement and TransferFile leave the flag set; the end of their script list or of the
// connection clears it. Text arguments are UTF-8; results are brace-format texts or codes.

#include <cstdint>
#include <string>

class QWidget;

namespace tyrserver {

class FileServerLink;
class MediaCatalogue;
class ScriptLists;
class TransferEngine;

class CTyr {
public:
    /// Works through @p engine and the parts of it each member needs; ShowWin, RefreshWin and
    /// HideWin act on @p window.
    CTyr(TransferEngine &engine, QWidget &window);

    int Busy() const;
    std::string DriveList();
    std::string LocalMeasDir() const;
    void SetLocalMeasDir(const std::string &text);
    std::string Volumes() const;
    void ShowWin();
    void RefreshWin();
    int SetConnection(int connectionType, const std::string &connectionString);
    std::string Disconnect();
    /// Only @p pAttr is written (and only on success); @p pFileSize and @p pTime stay as given.
    int GetFileInfo(const std::string &sPathName, int32_t &pFileSize, int32_t &pTime, int32_t &pAttr);
    int DeleteFile(const std::string &sPath);
    std::string GetIndexDDT(const std::string &sDestDir);
    std::string GetFile(const std::string &sSrcPath, const std::string &sDstPath, int32_t bOverwrite);
    int GetMeasurement(const std::string &sStoMedium, const std::string &sCrypticalName, const std::string &sDstPath,
                       int32_t bOverwrite);
    int DeleteMeasurement(const std::string &sStoMedium, const std::string &sCrypticalName);
    int GetGroupTitleIndexDate(const std::string &sStoMedium, const std::string &sCrypticalName, std::string &psGroup,
                               std::string &psTitle, std::string &psIndex, std::string &psDate);
    int SetFirstMeasPartition(const std::string &firstDriveLetter);
    void GetProgress(int32_t &fileProgress, int32_t &xferProgress) const;
    std::string GetTransferProgress(float &progress, float &totalprogress) const;
    void HideWin();
    std::string Version() const { return "1.00 beta"; }
    std::string Connection() const;
    std::string FileList(const std::string &sPath);
    std::string GroupList(const std::string &sStoMedium);
    std::string TitleList(const std::string &sStoMedium, const std::string &sGroup);
    std::string IndexList(const std::string &sStoMedium, const std::string &sGroup, const std::string &sTitle);
    std::string CrypticalName(const std::string &sStoMedium, const std::string &sGroup, const std::string &sTitle,
                              const std::string &sIndex, const std::string &sDate);
    std::string MeasName(const std::string &sStoMedium, const std::string &sCrypticalName);
    std::string LastResult() const;
    std::string TransferFile(const std::string &sSrcPath, const std::string &sDstPath, int32_t bOverwrite);
    /// Appends @p text as a new line of the log; @p append is accepted and not used.
    std::string SetText(const std::string &text, int32_t append);
    int RenameFile(const std::string &from, const std::string &to);

private:
    /// The engine connects and holds the log, status, progress and last result (its report).
    TransferEngine &m_Engine;
    /// The busy flag and the synchronous requests.
    FileServerLink &m_Link;
    /// Drives, media, the catalogue and measurements.
    MediaCatalogue &m_Media;
    /// Single downloads, uploads and the running list's state.
    ScriptLists &m_Lists;
    QWidget &m_Window;
};

} // namespace tyrserver
