/*
 * Holds the rules and steps behind the instrument commands: which are allowed, judged by words in
 * the connection text, and what they do. Menu ids are mapped to toolbar ids so that one rule
 * serves both. Polling is kept as a tag on the instrument, not as a flag here. Sending a selection
 * runs in a fixed order: download, check for a stop or failure, storing, then a status line built
 * from the counts.
 */
#include "browser/commands/instrumentcommands.h"

#include "browser/actions/commandtable.h"
#include "browser/views/browserdocument.h"
#include "browser/views/instrumentstatusdialog.h"
#include "common/appservices.h"
#include "instrument/instrumenthost.h"
#include "instrument/sendtomeasurements.h"
#include "instrument/vexinstrument.h"

#include <cctype>
#include <memory>

using common::App;
using common::WaitCursor;
using instrument::CurrentInstrumentHost;
using instrument::CVexInstrument;
using instrument::DownloadResult;
using instrument::StoreInMeasurementFolder;

namespace browser {

namespace {

const char *const kSurvey = "survey";

} // namespace

// A plain, case-sensitive search anywhere in the text: "407" is found in "x4071", while "local" is
// not found in "Local".
bool ConnectionHolds(const std::string &connection, const char *part)
{
    return connection.find(part) != std::string::npos;
}

// Reads digits up to the first other character: "12ab" gives 1, then 1 * 10 + 2 = 12, and "ab12"
// gives 0. A number past 32 bits wraps round.
uint32_t RowNodeId(const std::string &column3)
{
    uint32_t value = 0;
    for (char c : column3) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

int InstrumentCommandOf(int id)
{
    switch (id) {
    case ID_MENU_START_MEASUREMENT:
        return ID_START_MEASUREMENT;
    case ID_MENU_STOP_MEASUREMENT:
        return ID_STOP_MEASUREMENT;
    case ID_MENU_INSTRUMENT_SETUP:
        return ID_INSTRUMENT_SETUP;
    case ID_MENU_CONNECT:
        return ID_CONNECT;
    case ID_MENU_DISCONNECT:
        return ID_DISCONNECT;
    case ID_MENU_POLL_ON_OFF:
        return ID_POLL_ON_OFF;
    case ID_MENU_INSTRUMENT_STATUS:
        return ID_INSTRUMENT_STATUS;
    default:
        return id;
    }
}

// A "dummy" connection fails the common rule, so Start is refused, but the second test lets Setup
// through under either of its ids.
bool MeasurementCommandAllowed(int id, const std::string &connection)
{
    const bool allowed = !ConnectionHolds(connection, "407") && !ConnectionHolds(connection, "local") &&
                         !ConnectionHolds(connection, "dummy");
    return allowed || (InstrumentCommandOf(id) == ID_INSTRUMENT_SETUP && ConnectionHolds(connection, "dummy"));
}

bool PollingAllowed(const std::string &connection)
{
    return !ConnectionHolds(connection, "local") && !ConnectionHolds(connection, "dummy");
}

void ShowInstrumentStatus(CVexInstrument *instrument)
{
    // The dialog is made in an inner block so that the wait cursor is gone before exec. The
    // instrument must not be null, as it is read right after.
    std::unique_ptr<InstrumentStatusDialog> dialog;
    {
        WaitCursor wait;
        dialog = std::make_unique<InstrumentStatusDialog>(instrument, nullptr);
    }
    // An instrument that went silent meanwhile has been reported: it has no status to show.
    if (instrument->GivenUp())
        return;
    dialog->exec();
}

void TogglePolling(CVexInstrument &instrument)
{
    if (instrument.HasTag(kSurvey))
        instrument.RemoveTag(kSurvey);
    else
        instrument.SetTag(kSurvey);
}

bool IsPolled(const CVexInstrument &instrument)
{
    return instrument.HasTag(kSurvey);
}

bool SendToMyMeasurements(BrowserDocument &document, const FileSelection &selection, bool stopOnFailure)
{
    const std::string home = App().GetHomeFolder();
    const DownloadResult downloaded = document.DownloadItems(document.m_pConnection, selection);
    // The user chose Stop: nothing more of the command is done.
    if (downloaded.stopped) {
        App().SetStatusText("Send to My Measurements stopped; nothing was sent");
        return false;
    }
    // Comes after the test for a stop, which ends both forms of the command. Without
    // stopOnFailure, whatever arrived goes on to be stored.
    if (stopOnFailure && !downloaded)
        return false;
    size_t sent = 0;
    for (const FILE_ID &entry : downloaded.arrived)
        sent += entry.m_Path.empty() ? 0 : 1;
    const instrument::StoredResult stored =
        StoreInMeasurementFolder(downloaded.arrived, home, CurrentInstrumentHost().OptionCache());
    std::string status;
    // With trashed 2 and renamed 0 the line says nothing was sent. With trashed 1, renamed 1 and
    // sent 3 it reads "3 items sent", followed by the 1 file that went to the trash.
    if (stored.trashed > 0 && stored.renamed == 0) {
        // A Vex575 file instrument's folder without a measurement file: nothing of it was kept.
        status = "Nothing was sent to My Measurements: the " + std::to_string(stored.trashed) +
                 (stored.trashed == 1 ? " file received holds" : " files received hold") +
                 " no measurement and went to the trash";
    } else {
        status = std::to_string(sent) + (sent == 1 ? " item" : " items") + " sent to My Measurements (" +
                 home + ")";
        if (stored.trashed > 0)
            status += "; " + std::to_string(stored.trashed) +
                      (stored.trashed == 1 ? " file that belongs to no measurement went"
                                           : " files that belong to no measurement went") +
                      " to the trash";
    }
    App().SetStatusText(status);
    // True means the command ran to its end, even when the status line says nothing was sent.
    return true;
}

} // namespace browser
