#pragma once

// The instrument's drives and storage media, and the catalogue of each medium: the drive list
// and the drive and storage-medium tables it fills, the local copies of every medium's
// INDEX.DDT with the queries over them, and the copy and deletion of measurements found there.
// Widget-free; part of `TransferEngine`.
//
// @code
//   tyrserver::MediaCatalogue media(link, lists, report);
//   media.GetDriveList();                       // fills the medium table
//   media.GetIndexDDT("/tmp/tyr");              // starts copying each medium's INDEX.DDT
//   // ... once the list has ended:
//   std::string groups = media.GetGroupList(tyrserver::SmInternalFlash);
// @endcode
//
// Files: drives.cpp (drive list, media), cataloguecopies.cpp (catalogue copies and queries,
// measurement copy and deletion).

#include "tyrserver/catalogue.h"
#include "tyrserver/mediumtable.h"

#include <cstdint>
#include <string>

namespace Quaylink {
class Packet;
} // namespace Quaylink

namespace tyrserver {

class EngineReport;
class FileServerLink;
class ScriptLists;

class MediaCatalogue : private CatalogueLog {
public:
    MediaCatalogue(FileServerLink &link, ScriptLists &lists, EngineReport &report);

    // --- drives and media (drives.cpp) --------------------------------------------------------
    /// "{name,description,type,iconindex}" and one record per available drive; fills the
    /// drive and storage-medium tables.
    std::string GetDriveList();
    /// 0, or -1 when @p text does not begin with a letter.
    int SetFirstMeasPartition(const std::string &text);
    /// A CtLocal connection: the PC's measurement drives are @p letters, all of c to z when empty.
    void UseLocalDrives(const std::string &letters);
    const std::string &GetVolumes() const { return m_Volumes; }
    const MediumTable &Media() const { return m_MediumTable; }
    const DriveTable &Drives() const { return m_DriveTable; }
    const std::string &LocalDriveLetters() const { return m_LocalDriveLetters; }

    // --- catalogue (cataloguecopies.cpp) ------------------------------------------------------
    /// Starts copying every medium's INDEX.DDT below @p folder; the media list or an error.
    std::string GetIndexDDT(const std::string &folder);
    /// Local copy of a medium's INDEX.DDT below the folder of the last GetIndexDDT; empty (and a
    /// message) for an unknown medium.
    std::string GetIndexDDTPath(int medium);
    std::string GetGroupList(int medium);
    std::string GetTitleList(int medium, const std::string &group);
    std::string GetIndexList(int medium, const std::string &group, const std::string &title);
    std::string GetCrypticalName(int medium, const std::string &group, const std::string &title,
                                 const std::string &index, const std::string &date);
    std::string GetMeasName(int medium, const std::string &crypticalName);
    int GetGroupTitleIndexDate(int medium, const std::string &crypticalName, std::string &group,
                               std::string &title, std::string &index, std::string &date);
    uint32_t GetMeasSize(int medium, const std::string &crypticalName);

    // --- measurements (cataloguecopies.cpp) ---------------------------------------------------
    /// Starts copying a measurement from every MEAS folder of @p medium; sets the last result.
    std::string GetMeasurement(int medium, const std::string &crypticalName, const std::string &folder,
                               bool overwrite);
    /// Deletes the measurement from every MEAS folder of @p medium. @return 0.
    int DeleteMeasurement(int medium, const std::string &crypticalName);

private:
    // CatalogueLog: the queries write to the engine's log.
    void append(const std::string &line) override;
    void replace(const std::string &text) override;

    void ReadDriveList(Quaylink::Packet &reply);

    FileServerLink &m_Link;
    ScriptLists &m_Lists;
    EngineReport &m_Report;
    MediumTable m_MediumTable;
    DriveTable m_DriveTable;
    std::string m_LocalDriveLetters;
    std::string m_CatalogueDriveLetters;
    std::string m_Volumes;
    /// The folder of the last GetIndexDDT, which holds the catalogue copies.
    std::string m_LocalDestFolder;
    DeletedList m_DeletedList;
};

} // namespace tyrserver
