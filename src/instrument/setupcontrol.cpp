#include "instrument/setupcontrol.h"

#include "common/listtext.h"
#include "common/messages.h"
#include "instrument/instrumentkind.h"
#include "instrument/instrumentstatus.h"
#include "instrument/instrumenttext.h"
#include "instrument/vexinstrument.h"
#include "platform/vexsrv/vexsrv.h"

#include <algorithm>
#include <memory>
#include <string>

namespace instrument {

namespace {

constexpr const char *kComponentMissing = "User interface component not available";
constexpr const char *kParallel = "Not accessible for parallel connection";
constexpr const char *kRunning =
    "Warning: Instrument is running, setup data will not be applied to instrument";

/// True for the states in which a setup may be applied.
bool IsIdleStatus(int status)
{
    return status == runningstatus::Ready || status == runningstatus::Ended ||
           status == runningstatus::Stopped;
}

/// The editor part of the dialogue; it ends early without a word when a reply or the component
/// fails.
void EditAndLoad(CVexInstrument &instrument, vexsrv::IVexSrvGUI &gui, const std::string &connection)
{
    bool apply = true;
    if (!Contains(connection, "dummy") && !Contains(connection, "local") && !Contains(connection, "407")) {
        InstrumentStatus status;
        QueryRunningStatus(&instrument, status);
        if (!IsIdleStatus(status.m_RunningStatus)) {
            ShowMessage(kRunning, MB_OK | MB_ICONEXCLAMATION);
            apply = false;
        }
    }
    const std::string data = instrument.Command("getinstrumentdata");
    if (data.empty() || !gui.SetInstrumentData(data))
        return;
    const std::string setupTemplate = instrument.Command("getsetuptemplate");
    if (setupTemplate.empty() || !gui.SetSetupTemplate(setupTemplate))
        return;
    if ((!Contains(connection, "dummy") && !Contains(connection, "local")) ||
        Contains(connection, "vexrecorder")) {
        if (instrument.Command("GenerateSetup") != "OK")
            return;
        if (!gui.SetCurrentSetup(instrument.Command("SaveSetupToString")))
            return;
    } else {
        apply = false;
    }
    bool cancel = false;
    if (!gui.EditSetup("instrument=" + connection + ",use_extfrq=true", cancel) || cancel)
        return;
    std::string setup;
    if (!gui.GetSetup(setup))
        return;
    instrument.Command("LoadSetupFromString " + setup);
    if (apply)
        instrument.Command("ApplySetup");
}

} // namespace

void StartMeasurement(CVexInstrument *instrument)
{
    if (instrument)
        instrument->Command("Start");
}

void StopMeasurement(CVexInstrument *instrument)
{
    if (instrument)
        instrument->Command("Stop");
}

void SetupInstrument(CVexInstrument *instrument)
{
    if (instrument == nullptr)
        return;
    std::unique_ptr<vexsrv::IVexSrvGUI> gui = vexsrv::CreateVexSrvGUI();
    if (!gui) {
        ShowMessage(kComponentMissing, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The model text with its "." made "," (a model name, a comma and a suffix).
    std::string connection = CMultiArray(instrument->Command("getconnection")).GetAt(0).ToString();
    // A silent instrument has been reported once; its empty answers would read as a running one.
    if (instrument->GivenUp())
        return;
    std::replace(connection.begin(), connection.end(), '.', ',');
    if (connection.find("lpt", 1) != std::string::npos) {
        ShowMessage(kParallel);
        return;
    }
    EditAndLoad(*instrument, *gui, connection);
}

} // namespace instrument
