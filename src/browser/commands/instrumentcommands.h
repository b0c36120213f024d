#pragma once

// What the tree's and the list's instrument commands share: the two ids of each command, the
// enable rules by connection text, the status dialog, polling on/off and "Send to My
// Measurements" of a selection taken as a value.
//
// @code
//   if (MeasurementCommandAllowed(ID_MENU_INSTRUMENT_SETUP, instrument->GetConnection())) ...
//   ShowInstrumentStatus(instrument);
// @endcode
//
// User-interface thread only.

#include <cstdint>
#include <string>

namespace instrument {
class CVexInstrument;
} // namespace instrument

namespace browser {

class BrowserDocument;
struct FileSelection;

/// The tree node named by an instrument row's hidden fourth column: its leading decimal number
/// (0 without one).
uint32_t RowNodeId(const std::string &column3);

/// The toolbar id of an instrument command given either of its ids (the popup-menu id or the
/// toolbar id itself); other ids are returned unchanged.
int InstrumentCommandOf(int id);

/// True when @p connection holds @p part ("407", "local", "dummy": the words the enable rules
/// look for).
bool ConnectionHolds(const std::string &connection, const char *part);
/// Start, Stop (either id): allowed unless @p connection holds "407", "local" or "dummy".
/// Setup: allowed also for "dummy".
bool MeasurementCommandAllowed(int id, const std::string &connection);
/// Poll on/off: allowed unless @p connection holds "local" or "dummy".
bool PollingAllowed(const std::string &connection);

/// Shows the modal status dialog of @p instrument (the wait cursor while it collects).
void ShowInstrumentStatus(instrument::CVexInstrument *instrument);
/// Turns polling of @p instrument off when it is on, else on.
void TogglePolling(instrument::CVexInstrument &instrument);
/// True when @p instrument is polled.
bool IsPolled(const instrument::CVexInstrument &instrument);

/// Downloads @p selection from the document's current instrument and stores what arrived in
/// the measurement folder; the status line says how many items were sent. The caller makes the
/// tree show what came in ("My Measurements") and lists its item again.
///
/// @param stopOnFailure a failed download ends the command before anything is copied (the
///                      list's form); otherwise what arrived is still stored (the tree's)
/// A download the user stopped ends the command there: nothing is copied, and the status line
/// says so. The status line says too when a Vex575 file instrument's files went to the trash
/// for want of a measurement among them.
///
/// @return false when the command stopped after a failed or stopped download
bool SendToMyMeasurements(BrowserDocument &document, const FileSelection &selection, bool stopOnFailure);

} // namespace browser
