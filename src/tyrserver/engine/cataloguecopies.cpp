// The catalogue copies: every medium's INDEX.DDT copied below one folder, the queries over the
// copies, and the copy and deletion of the measurements they list.
#include "mediacatalogue.h"

#include "enginereport.h"
#include "fileserverlink.h"
#include "scriptlists.h"
#include "scriptoptions_p.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"
#include "platform/ui/ui.h"

#include <filesystem>

namespace tyrserver {

using detail::withoutTrailingSeparators;

namespace {

// Folder of each medium's catalogue copy below the GetIndexDDT folder, by StorageMedium.
constexpr const char *kCopyFolders[4] = {"Internal Flash.tmp", "HDD.tmp", "External.tmp", "Local.tmp"};

// A cryptical name is one folder of a MEAS folder, never a path or the folder itself.
bool isMeasurementName(const std::string &name)
{
    // Both separators are refused on every platform. "a/b" and "a\b" fail, while "a.b" passes
    // because dots matter only when they are the whole name.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string::npos;
}

} // namespace

MediaCatalogue::MediaCatalogue(FileServerLink &link, ScriptLists &lists, EngineReport &report)
    : m_Link(link), m_Lists(lists), m_Report(report)
{
}

// The queries log through this object, which hands itself to Catalogue as its log; the flag true
// adds a line, false in replace() swaps the whole text.
void MediaCatalogue::append(const std::string &line)
{
    m_Report.SetText(line, true);
}

void MediaCatalogue::replace(const std::string &text)
{
    m_Report.SetText(text, false);
}

std::string MediaCatalogue::GetIndexDDTPath(int medium)
{
    // The check must precede the use of medium as an index into the four copy folders. The user
    // sees a message and the caller gets an empty path.
    if (medium < SmInternalFlash || medium > SmLocal) {
        ui::prompter().show({texts::kUnknownStorageMedium, "TyrServer", ui::Icon::Error, ui::Buttons::Ok});
        return std::string();
    }
    // Before the first GetIndexDDT there are no copies to read.
    if (m_LocalDestFolder.empty())
        return std::string();
    // With the folder "/tmp/c" and internal flash this gives "/tmp/c/Internal
    // Flash.tmp/INDEX.DDT".
    return m_LocalDestFolder + "/" + kCopyFolders[medium] + "/INDEX.DDT";
}

std::string MediaCatalogue::GetGroupList(int medium)
{
    // A Catalogue is built for each query and keeps only a reference to this object, so nothing
    // needs refreshing after new copies arrive.
    return Catalogue(*this).GroupList(GetIndexDDTPath(medium));
}

std::string MediaCatalogue::GetTitleList(int medium, const std::string &group)
{
    return Catalogue(*this).TitleList(GetIndexDDTPath(medium), group);
}

std::string MediaCatalogue::GetIndexList(int medium, const std::string &group, const std::string &title)
{
    // A deletion does not change the local copy, so the deleted names go along; without them a
    // deleted measurement would still be listed.
    return Catalogue(*this).IndexList(GetIndexDDTPath(medium), group, title, m_DeletedList);
}

std::string MediaCatalogue::GetCrypticalName(int medium, const std::string &group, const std::string &title,
                                             const std::string &index, const std::string &date)
{
    return Catalogue(*this).CrypticalName(GetIndexDDTPath(medium), group, title, index, date);
}

std::string MediaCatalogue::GetMeasName(int medium, const std::string &crypticalName)
{
    return Catalogue(*this).MeasName(GetIndexDDTPath(medium), crypticalName);
}

int MediaCatalogue::GetGroupTitleIndexDate(int medium, const std::string &crypticalName, std::string &group,
                                           std::string &title, std::string &index, std::string &date)
{
    return Catalogue(*this).GroupTitleIndexDate(GetIndexDDTPath(medium), crypticalName, group, title, index, date);
}

uint32_t MediaCatalogue::GetMeasSize(int medium, const std::string &crypticalName)
{
    return Catalogue(*this).MeasSize(GetIndexDDTPath(medium), crypticalName);
}

std::string MediaCatalogue::GetIndexDDT(const std::string &folder)
{
    // The order matters: BeginTransfer, then one PrepareDownload for each slot from 0 up, then
    // StartScripts with the number of slots.
    m_Lists.BeginTransfer();

    namespace fs = std::filesystem;
    // Queries use the new folder from here on, before its files have arrived.
    m_LocalDestFolder = withoutTrailingSeparators(folder);
    for (const char *copy : kCopyFolders) {
        std::error_code ec;
        fs::create_directories(fs::path(m_LocalDestFolder) / copy, ec);
        // Old copies go for every medium, even one skipped below, so that a query does not answer
        // from an earlier catalogue. Errors land in ec and do not stop the loop.
        fs::remove(fs::path(m_LocalDestFolder) / copy / "INDEX.DDT", ec);
    }

    std::string records;
    int count = 0;
    for (int medium = SmInternalFlash; medium <= SmLocal; ++medium) {
        // A skipped medium uses no slot: if only the first and third have MEAS folders, they get
        // slots 0 and 1 and count ends at 2.
        if (m_MediumTable.Count(medium) <= 0)
            continue;
        // The last entry is null because the local medium is named by its drive letters: "D" gives
        // ",{local (D)}".
        static constexpr const char *kNames[4] = {"internal flash", "hdd", "removable", nullptr};
        records += medium == SmLocal ? ",{local (" + m_CatalogueDriveLetters + ")}"
                                     : std::string(",{") + kNames[medium] + "}";
        // The catalogue is taken from the medium's first MEAS folder only, while GetMeasurement
        // looks in all of them.
        Quaylink::Script &script = m_Lists.PrepareDownload(count, m_MediumTable.GetMeasDir(0, medium),
                                                           m_LocalDestFolder + "/" + kCopyFolders[medium],
                                                           "INDEX.DDT");
        // Answers these prompts in advance so that they need no user. The loop counts through the
        // enum, so a type added outside this range would not be covered.
        for (int type = Quaylink::PtFileBoth; type <= Quaylink::PtFileSourceOnly; ++type)
            script.SetPromptOption(static_cast<Quaylink::PromptType>(type), Quaylink::ToTransfer);
        ++count;
    }
    std::string result = count == 0 ? std::string(texts::kNoIndexDDT) : "{name}" + records;
    // Called with 0 too: CTyr has left the busy flag set, and the end of the list, even an empty
    // one, clears it.
    m_Lists.StartScripts(count);
    m_Volumes = result;
    m_Report.SetText(result, true);
    return result;
}

std::string MediaCatalogue::GetMeasurement(int medium, const std::string &crypticalName, const std::string &folder,
                                           bool overwrite)
{
    m_Lists.BeginTransfer();
    // The size comes from the local catalogue copy, and is 0 when the entry is not found there.
    m_Lists.ExpectBytes(GetMeasSize(medium, crypticalName));
    const int count = m_MediumTable.Count(medium);
    // Stands only when the medium has no MEAS folder; otherwise it is replaced after the loop.
    m_Report.SetLastResult("{error},{No meas directories found}");
    for (int i = 0; i < count; ++i) {
        Quaylink::Script &script = m_Lists.PrepareDownload(i, m_MediumTable.GetMeasDir(i, medium), folder,
                                                           crypticalName);
        // Set to skip whatever overwrite says; that choice only goes into the next call.
        script.SetPromptOption(Quaylink::PtFileBoth, Quaylink::ToSkip);
        detail::setOverwriteOptions(script, Quaylink::PtFileSizeDiffers, overwrite);
    }
    // Set before the transfer starts, so it tells where the measurement will go, not that it
    // arrived. Folder "/data/" and name "M1" give the path "/data/M1".
    if (count > 0)
        m_Report.SetLastResult(
            "{name},{" + EscapeBraceText(withoutTrailingSeparators(folder) + "/" + crypticalName) + "}");
    // The measurement is in one of the MEAS folders: the others lack it, and that is no failure.
    m_Lists.LookInEveryFolder();
    m_Lists.StartScripts(count);
    return "{wait}";
}

int MediaCatalogue::DeleteMeasurement(int medium, const std::string &crypticalName)
{
    // The name joins a MEAS folder: an empty one, "." or ".." would delete the MEAS folder or
    // what holds it, a separator something below or beside the measurement.
    if (!isMeasurementName(crypticalName)) {
        // Returns before any request is sent and before the name enters the deleted list.
        m_Report.AddResultRow(crypticalName, texts::kInvalidMeasurementName);
        m_Report.SetText(
            Format("DeleteMeasurement: %s: %s", texts::kInvalidMeasurementName, crypticalName.c_str()), true);
        return kResultError;
    }
    // The name does not tell which MEAS folder holds the measurement, so each one gets a delete
    // request.
    for (int i = 0; i < m_MediumTable.Count(medium); ++i)
        m_Link.DeleteFile(m_MediumTable.GetMeasDir(i, medium) + "\\" + crypticalName);
    // The name is kept without its medium, so GetIndexList leaves it out for every medium.
    m_DeletedList.add(crypticalName);
    return kResultOk;
}

} // namespace tyrserver
