/*
 * Answers instrument commands from manifests on disk. Command() splits the line, works out which
 * instrument it concerns, lets the fault plan step in and only then hands over to Dispatch(),
 * which reloads the manifest and picks the handler. Handlers therefore work on a fresh
 * m_instrument, and changes go to the manifest rather than to that copy. A setup is staged in
 * m_setup by loading or generating it and reaches the manifest only with "applysetup". Errors and
 * messages queue up until they are fetched.
 */
#include "platform/vexsrv/simserver_p.h"

#include "common/listtext.h"
#include "platform/vexsrv/faults_p.h"
#include "platform/vexsrv/setuptext_p.h"

#include <cstdlib>

namespace vexsrv {

namespace {

/// The first value of @p list, looking into sub-lists: "{A_F_SPL}" gives "A_F_SPL".
std::string FirstValue(const CMultiArray &list)
{
    const CMultiArray *value =
        FindFirstValue(list, [](const CMultiArray &node) { return !node.GetValue().empty(); });
    return value ? value->GetValue() : std::string();
}

/// The world instrument a connection text names: its "instrument=" option, else the first
/// instrument whose model text (model + "." + port) equals element 0.
bool ConnectionTarget(const std::string &world, const std::string &connection, std::string &id,
                      std::string &error)
{
    if (!EnsureWorld(world, error))
        return false;
    const CMultiArray list(connection);
    // An explicit option wins at once, without a look at the world's list; whether that instrument
    // can be loaded shows later in SetConnection().
    if (FindInstrumentOption(list.GetAt(1), id))
        return true;
    const std::string modelText = LowerAscii(Trimmed(list.GetAt(0).GetText()));
    if (modelText.empty()) {
        error = "No instrument named in the connection \"" + connection + "\"";
        return false;
    }
    std::string worldError;
    for (const WorldInstrument &instrument : ListWorld(world, worldError)) {
        // Instruments with a bad manifest are passed over. The wanted text is already in lower
        // case, so " VEX575.USB " finds model "vex575" with port "usb".
        if (instrument.error.empty() && instrument.model + "." + LowerAscii(instrument.port) == modelText) {
            id = instrument.id;
            return true;
        }
    }
    error = worldError.empty() ? "No instrument answers at " + modelText : worldError;
    return false;
}

// True when strtod consumes the whole text: "62.4" passes, "62.4 dB" stops at the blank and fails.
// Empty text needs its own test, as there the end is reached without any digits.
bool IsNumber(const std::string &text)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

/// The texts gathered in @p texts, one a line, emptying it; "OK" when there are none.
std::string Drain(std::vector<std::string> &texts)
{
    std::string text;
    for (const std::string &t : texts)
        text += (text.empty() ? "" : "\n") + t;
    texts.clear();
    return text.empty() ? "OK" : text;
}

} // namespace

SimServer::SimServer(std::string world) : m_world(std::move(world)) {}

void SimServer::SetOwnerWindow(std::uintptr_t) {}

// Returning false means the call itself failed and leaves reply untouched. A refused command is
// still an answered call: it returns true with "ERROR" as the reply.
bool SimServer::Command(std::string &reply, const std::string &command)
{
    // "GetFileList {mem1}" becomes the word "getfilelist" and the arguments "{mem1}"; only the
    // word loses its case.
    const auto blank = command.find(' ');
    const std::string word = LowerAscii(command.substr(0, blank));
    const std::string arguments = blank == std::string::npos ? std::string() : command.substr(blank + 1);

    // The instrument this call is for: the one "SetConnection" names, else the connected one.
    std::string id = m_id;
    if (word == "setconnection") {
        std::string ignored;
        // An unresolved target must not count against the instrument still connected, so the id is
        // cleared and no fault applies. The reason is dropped here because SetConnection()
        // resolves the text again and reports it.
        if (!ConnectionTarget(m_world, arguments, id, ignored))
            id.clear();
    }
    // Checked before anything else, so even "SetConnection" cannot revive a dropped server; the
    // client needs a new instance.
    if (m_dropped) {
        if (!id.empty())
            LogFailedCall(id, command);
        return false;
    }
    if (!id.empty()) {
        std::string answer;
        switch (ApplyFaults(id, command, word, answer)) {
        case FaultOutcome::Fail:
            return false;
        case FaultOutcome::Drop:
            m_dropped = true;
            m_id.clear();
            return false;
        case FaultOutcome::Answer:
            // The scripted answer replaces the work: a "SetConnection" answered this way connects
            // nothing.
            reply = answer;
            return true;
        case FaultOutcome::Proceed:
            break;
        }
    }
    reply = Dispatch(word, arguments);
    return true;
}

// Queues the reason and returns the reply, so handlers can write "return Fail(...)". The queue
// grows until "geterrors" drains it.
std::string SimServer::Fail(const std::string &error)
{
    m_errors.push_back(error);
    return "ERROR";
}

std::string SimServer::Dispatch(const std::string &word, const std::string &arguments)
{
    // These four commands come before the connection check because they must work without an
    // instrument; otherwise a client could not learn why connecting failed.
    if (word == "setconnection")
        return SetConnection(arguments);
    if (word == "geterrors")
        return TakeErrors();
    if (word == "getmsg")
        return TakeMessages();
    if (word == "disconnect")
        return Disconnect();
    if (m_id.empty())
        return Fail("Not connected to an instrument");
    // The world may change under a running server: read the manifest afresh for every command.
    std::string error;
    // A manifest that cannot be read fails this command only: m_id is kept, and the next command
    // tries again.
    if (!LoadInstrument(m_world, m_id, m_instrument, error))
        return Fail(error);

    if (word == "getconnection")
        return m_instrument.connection();
    if (word == "getver")
        return "Version: " + m_instrument.version;
    if (word == "getid")
        return m_instrument.identity;
    if (word == "getfilelist")
        return FileList(arguments);
    if (word == "getfile")
        return GetFile(arguments);
    if (word == "deletefile")
        return DeleteFile(arguments);
    if (word == "getrunningstatus")
        return RunningStatus();
    if (word == "getinstantdata")
        return InstantData(arguments);
    if (word == "getexternalvoltage")
        return m_instrument.voltage.empty() ? Fail("No external supply") : m_instrument.voltage;
    if (word == "getperiodicdatainfo")
        return "{}";
    if (word == "getreportlist")
        return ReportList();
    if (word == "getreportdatainfo")
        return ReportDataInfo(arguments);
    if (word == "getmemavail")
        return MemoryAvailable(arguments);
    if (word == "start")
        return SetRunning("Running", "Measurement started");
    if (word == "stop")
        return SetRunning("Stopped", "Measurement stopped");
    if (word == "getinstrumentdata")
        return InstrumentData();
    if (word == "getsetuptemplate")
        return SetupTemplate();
    if (word == "generatesetup")
        return GenerateSetup();
    // Without a staged setup, the one in the manifest is returned.
    if (word == "savesetuptostring")
        return SetupText(m_setup.empty() ? m_instrument.manifest.entries("Setup") : m_setup);
    if (word == "loadsetupfromstring")
        return LoadSetup(arguments);
    if (word == "applysetup")
        return ApplySetup();
    return Fail("Unknown command \"" + word + "\"");
}

std::string SimServer::SetConnection(const std::string &arguments)
{
    std::string id, error;
    if (!ConnectionTarget(m_world, arguments, id, error))
        return Fail(error);
    // Everything is loaded into locals first, so a failed attempt leaves the previous connection
    // and its staged setup in place.
    InstrumentInfo info;
    if (!LoadInstrument(m_world, id, info, error))
        return Fail(error);
    m_id = id;
    m_instrument = info;
    // A setup staged for the previous instrument must not be applied to the new one.
    m_setup.clear();
    m_messages.push_back("Connected to " + info.model + " " + info.serial + " (" + info.id + ")");
    return "OK";
}

// Answers "OK" even when nothing is connected, but then leaves no message.
std::string SimServer::Disconnect()
{
    if (!m_id.empty())
        m_messages.push_back("Disconnected from " + m_id);
    m_id.clear();
    m_setup.clear();
    return "OK";
}

std::string SimServer::RunningStatus()
{
    return m_instrument.status;
}

std::string SimServer::InstantData(const std::string &arguments)
{
    const std::string quantity = FirstValue(CMultiArray(arguments));
    if (LowerAscii(quantity) != "a_f_spl")
        return Fail("Unknown quantity \"" + quantity + "\"");
    if (!IsNumber(m_instrument.level))
        return Fail("No live level on " + m_instrument.id);
    // The level field starts with its status letter: V for a valid value.
    return "A_F_SPL,{V" + m_instrument.level + ",dB}";
}

std::string SimServer::MemoryAvailable(const std::string &arguments)
{
    const std::string name = UnescapeListText(Trimmed(arguments));
    // No name means the first memory. An unknown name answers "{-1}" and queues no error.
    const MemoryInfo *memory = name.empty() ? &m_instrument.memories.front() : m_instrument.memory(name);
    if (!memory)
        return "{-1}";
    // Keeps the part before the first comma: "1000,2000" gives "{1000}". Without a comma the whole
    // field is used.
    return "{" + memory->free.substr(0, memory->free.find(',')) + "}";
}

std::string SimServer::SetRunning(const std::string &status, const std::string &message)
{
    std::string error;
    // Only the manifest changes here; m_instrument.status follows when Dispatch() reloads it for
    // the next command.
    if (!UpdateManifest(m_instrument.manifestPath(), "Instrument", {{"Status", status}}, error))
        return Fail(error);
    m_messages.push_back(message);
    return "OK";
}

std::string SimServer::InstrumentData()
{
    std::string memories;
    for (const MemoryInfo &memory : m_instrument.memories)
        memories += (memories.empty() ? "" : ",") + EscapeListText(memory.name);
    // Gives "model=...,serial=...,version=...,identity=...,{memories,mem1,mem2}": escaped pairs
    // first, then the memory names as a sub-list.
    return SetupText({{"model", m_instrument.model},
                      {"serial", m_instrument.serial},
                      {"version", m_instrument.version},
                      {"identity", m_instrument.identity}}) +
           ",{memories," + memories + "}";
}

std::string SimServer::SetupTemplate()
{
    // One element per setup value: its name and its choices (an empty list: free text).
    std::vector<std::string> keys;
    for (const auto &entry : m_instrument.manifest.entries("Setup"))
        keys.push_back(entry.first);
    // Settings that have choices but no current value follow the others, each name once.
    for (const auto &entry : m_instrument.manifest.entries("SetupTemplate"))
        if (!m_instrument.manifest.has("Setup", entry.first))
            keys.push_back(entry.first);
    if (keys.empty())
        return Fail(m_instrument.id + " has no setup");
    std::string out;
    // For the key "Range" with the choices "Low, ,High" this adds "{Range,{Low,High}}": choices
    // are trimmed and blank ones dropped.
    for (const std::string &key : keys) {
        std::string choices;
        CMultiArray list(m_instrument.manifest.get("SetupTemplate", key));
        for (int i = 0; i < list.GetCount(); ++i) {
            const std::string choice = Trimmed(list.GetAt(i).GetText());
            if (!choice.empty())
                choices += (choices.empty() ? "" : ",") + choice;
        }
        out += (out.empty() ? "{" : ",{") + EscapeListText(key) + ",{" + choices + "}}";
    }
    return out;
}

std::string SimServer::GenerateSetup()
{
    m_setup = m_instrument.manifest.entries("Setup");
    return "OK";
}

std::string SimServer::LoadSetup(const std::string &arguments)
{
    SetupValues setup;
    std::string error;
    // Parsed into a local, so a bad text leaves the staged setup as it was.
    if (!ParseSetupText(arguments, setup, error))
        return Fail(error);
    m_setup = setup;
    return "OK";
}

std::string SimServer::ApplySetup()
{
    // Tests the first letter only, without case: "Running", as "start" writes it, is refused,
    // while "Stopped" and "Idle" pass.
    if (LowerAscii(m_instrument.status).rfind("r", 0) == 0)
        return Fail("The instrument is running: stop it before applying a setup");
    if (m_setup.empty())
        return Fail("No setup loaded");
    std::string error;
    if (!UpdateManifest(m_instrument.manifestPath(), "Setup", m_setup, error))
        return Fail(error);
    m_messages.push_back("Setup applied");
    return "OK";
}

std::string SimServer::TakeErrors()
{
    // Reading empties the queue, so a second "geterrors" in a row answers "OK".
    return Drain(m_errors);
}

std::string SimServer::TakeMessages()
{
    return Drain(m_messages);
}

} // namespace vexsrv
