// The drive list and the storage-medium table.
#include "mediacatalogue.h"

#include "enginereport.h"
#include "fileserverlink.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

namespace tyrserver {

namespace {

// The match is case-sensitive, which is why callers pass both sides in upper case: "C:" matches
// "BC" but not "DEF".
bool holdsAnyOf(const std::string &text, const std::string &letters)
{
    return text.find_first_of(letters) != std::string::npos;
}

// "Local Disk (C:)" -> "C:": the description without trailing ")" and then its last two characters.
std::string driveName(const std::string &description)
{
    std::string d = description;
    while (!d.empty() && d.back() == ')')
        d.pop_back();
    // A text of two characters or fewer is returned whole, so a bare "C:" works and the unsigned
    // subtraction cannot wrap below zero.
    return d.size() > 2 ? d.substr(d.size() - 2) : d;
}

} // namespace

// One request fetches the drive records, ReadDriveList fills the drive table from them, and the
// loop then probes drives with further file-information requests to find their medium. Without a
// reply the drive and medium tables keep their former contents, but the catalogue letters are
// already cleared.
std::string MediaCatalogue::GetDriveList()
{
    m_CatalogueDriveLetters.clear();
    Quaylink::Packet request(Quaylink::PtDriveList, Quaylink::PacketSize::Large);
    Quaylink::Packet reply = m_Link.Request(request);
    if (reply.IsNull())
        return m_Link.NoReplyRecord("{error},{Timeout getting drivelist}");

    ReadDriveList(reply);
    std::string result = "{name,description,type,iconindex}";
    m_MediumTable.ResetCounts();

    auto found = [this](const std::string &path) {
        int32_t attributes = 0;
        return m_Link.GetFileInfo(attributes, path) == kResultOk;
    };
    const int count = m_DriveTable.availableCount;
    for (int i = 0; i < count; ++i) {
        const DriveEntry &drive = m_DriveTable.entries[static_cast<size_t>(i)];
        const std::string n = Upper(drive.name);
        const std::string meas = drive.name + "\\MEAS";
        const std::string index = meas + "\\INDEX.DDT";
        // Non-empty local letters select the PC rules for the whole loop; when they are empty, the
        // drive letter and the loop position decide the medium.
        if (!m_LocalDriveLetters.empty()) {
            // A PC: the first drive among the measurement letters that holds a catalogue.
            if (holdsAnyOf(n, m_LocalDriveLetters) && found(index) && m_CatalogueDriveLetters.empty()) {
                m_MediumTable.AddMeasDir(SmLocal, meas);
                m_CatalogueDriveLetters = n.substr(0, 1);
            }
        } else if (holdsAnyOf(n, "B")) {
            if (found(index))
                m_MediumTable.AddMeasDir(SmInternalFlash, meas);
        } else if (holdsAnyOf(n, "C")) {
            if (found(index))
                m_MediumTable.AddMeasDir(drive.driveType == Quaylink::DtRemote ? SmRemovable : SmHdd, meas);
        } else if (i == count - 1 || holdsAnyOf(n, "DEF")) {
            // Reached by D, E, F or a last drive that is neither B nor C. The MEAS folder alone is
            // enough here: with INDEX.DDT the medium is SmRemovable, without it SmHdd.
            if (found(meas))
                m_MediumTable.AddMeasDir(found(index) ? SmRemovable : SmHdd, meas);
        }
        // Drives without a catalogue are listed too: C: of type 3 with icon 0 adds ",{C:,Local
        // Disk (C:),3,0}".
        result += Format(",{%s,%s,%d,%d}", drive.name.c_str(), drive.description.c_str(),
                         static_cast<int>(drive.driveType), drive.iconIndex);
    }
    m_CatalogueDriveLetters = Upper(m_CatalogueDriveLetters);
    m_Report.SetText(result, false);
    return result;
}

// Only the counts are reset, so entries at or beyond availableCount may be stale and must not be
// read. A cut record ends the loop, and the drives read before it stay.
void MediaCatalogue::ReadDriveList(Quaylink::Packet &reply)
{
    m_DriveTable.availableCount = 0;
    m_DriveTable.unavailableCount = 0;
    m_Report.SetText("", false);
    while (reply.HasMoreData()) {
        DriveEntry entry;
        Quaylink::String description;
        reply >> entry.firstValue >> description >> entry.driveType >> entry.iconIndex;
        if (reply.Failed())
            break; // a cut record is no drive
        if (description.str().size() > FileServerLink::kMaxNameBytes) {
            // A name no drive has: refused, so that a peer cannot fill the server with it.
            m_Report.SetText(Format("Drive description of %zu bytes refused (longer than %zu)",
                                    description.str().size(), FileServerLink::kMaxNameBytes),
                             true);
            ++m_DriveTable.unavailableCount;
            // The record was read whole, so the next one starts at the right place.
            continue;
        }
        entry.description = description.str();

        // Over a link that is not local the choice is narrower: type 4 passes only locally, and
        // type 2 needs "FLOPPY", in capitals, in its description.
        bool available;
        if (m_Link.ConnectionType() == CtLocal)
            available = entry.driveType >= 2 && entry.driveType <= 6;
        else
            available = entry.driveType == 3 || entry.driveType == 6 ||
                        (entry.driveType == 2 && entry.description.find("FLOPPY") != std::string::npos);
        // The table holds 32 drives; further ones are reported like unavailable ones.
        if (available && m_DriveTable.availableCount < DriveTable::kCapacity) {
            entry.name = driveName(entry.description);
            m_Report.SetText(entry.description, true);
            m_DriveTable.entries[static_cast<size_t>(m_DriveTable.availableCount++)] = entry;
        } else {
            m_Report.SetText(Format("%s NOT AVAILABLE", entry.description.c_str()), true);
            ++m_DriveTable.unavailableCount;
        }
    }
}

// An empty argument means c to z, so the letters never end up empty and GetDriveList applies its
// PC rules from then on.
void MediaCatalogue::UseLocalDrives(const std::string &letters)
{
    m_LocalDriveLetters = Upper(letters.empty() ? std::string("cdefghijklmnopqrstuvwxyz") : letters);
}

int MediaCatalogue::SetFirstMeasPartition(const std::string &text)
{
    std::string letters = MeasPartitionLetters(text);
    // Text that yields no letters leaves the previous selection in force.
    if (letters.empty())
        return kResultError;
    m_LocalDriveLetters = letters;
    return kResultOk;
}

} // namespace tyrserver
