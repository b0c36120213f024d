#pragma once

// Measurement control of one connected instrument: Start, Stop, and the setup dialogue in which
// the user edits the instrument's setup in the instrument server's setup editor and the result
// is loaded into the instrument.
//
// @code
//   StartMeasurement(instrument);      // "Start"
//   SetupInstrument(instrument);       // editor, then "LoadSetupFromString ..." (+ "ApplySetup")
// @endcode
//
// User-interface thread only; every command waits for the instrument's reply. Each setup makes
// its own user-interface component (vexsrv::CreateVexSrvGUI) and releases it at the end.

namespace instrument {

class CVexInstrument;

/// Sends "Start" (the reply is not examined); nothing without an instrument.
void StartMeasurement(CVexInstrument *instrument);
/// Sends "Stop" (the reply is not examined); nothing without an instrument.
void StopMeasurement(CVexInstrument *instrument);

/// The setup dialogue. A parallel-port connection is refused; a running instrument is warned
/// about and gets the edited setup loaded but not applied; connections of the "dummy" and
/// "local" kinds start the editor from an empty setup and never apply it. Empty instrument data
/// or template, a generated setup that fails, a cancelled editor or a failing component end
/// it without changing the instrument.
void SetupInstrument(CVexInstrument *instrument);

} // namespace instrument
