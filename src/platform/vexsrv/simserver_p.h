#pragma once

// The simulated instrument server: answers the text-command protocol for one instrument of the
// world folder. Commands are matched without case; list arguments and list replies are list
// text. Every failure answers "ERROR" and leaves its reason for "GetErrors".

#include "platform/vexsrv/vexsrv.h"
#include "platform/vexsrv/world_p.h"

#include <string>
#include <vector>

class CMultiArray;

namespace vexsrv {

class SimServer : public IVexServer {
public:
    /// A server over the world folder @p world, not yet connected to an instrument.
    explicit SimServer(std::string world);

    bool Command(std::string &reply, const std::string &command) override;
    void SetOwnerWindow(std::uintptr_t window) override;

private:
    /// An instrument path resolved inside the instrument's folder.
    struct Resolved {
        const MemoryInfo *memory = nullptr; ///< nullptr: the instrument's top level
        std::string path;                   ///< absolute path of the item or folder
        std::vector<std::string> names;     ///< the unescaped names of the path
    };

    std::string Dispatch(const std::string &word, const std::string &arguments);
    std::string Fail(const std::string &error);

    // Connection and state commands (simserver.cpp).
    std::string SetConnection(const std::string &arguments);
    std::string Disconnect();
    std::string RunningStatus();
    std::string InstantData(const std::string &arguments);
    std::string MemoryAvailable(const std::string &arguments);
    std::string SetRunning(const std::string &status, const std::string &message);
    std::string InstrumentData();
    std::string SetupTemplate();
    std::string GenerateSetup();
    std::string LoadSetup(const std::string &arguments);
    std::string ApplySetup();
    std::string TakeErrors();
    std::string TakeMessages();

    // File commands (filecommands.cpp).
    bool Resolve(const std::vector<std::string> &names, Resolved &out);
    std::string FileList(const std::string &arguments);
    std::string MemoryRows();
    std::string FolderRows(const std::string &folder);
    std::string GetFile(const std::string &arguments);
    std::string DeleteFile(const std::string &arguments);
    std::string ReportList();
    std::string ReportDataInfo(const std::string &arguments);

    std::string m_world;
    std::string m_id; ///< the connected instrument; empty when none
    InstrumentInfo m_instrument;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_messages;
    std::vector<std::pair<std::string, std::string>> m_setup; ///< the setup loaded or generated
    bool m_dropped = false;
};

/// The unescaped names of an instrument path in list text ("{mem,a\,b}" or a bare "mem").
std::vector<std::string> PathNames(const CMultiArray &path);

} // namespace vexsrv
