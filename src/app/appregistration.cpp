#include "appregistration.h"

#include <sys/stat.h>

namespace app {

const automation::ServerClass &ApplicationClass()
{
    return *automation::classByProgId("VexRoam.VxrApplication");
}

const automation::DocumentType &DocumentClass()
{
    static const automation::DocumentType type{"VexRoam.Document", "VexRoam Document",
                                               "application/x-vexroam-document", "vxr",
                                               "com.vexmoor.VexRoam", "VexHaul"};
    return type;
}

bool RegisterServerClass()
{
    return automation::RegServer(ApplicationClass().busName, automation::programPath());
}

bool UnregisterServerClass()
{
    return automation::UnregServer(ApplicationClass().busName);
}

bool RegisterDocumentClass()
{
    return automation::RegisterDocumentType(DocumentClass(), automation::programPath());
}

bool UnregisterDocumentClass()
{
    return automation::UnregisterDocumentType(DocumentClass());
}

void RunModuleRegistration(ModuleRegistration which)
{
    switch (which) {
    case ModuleRegistration::Register:
        // A normal start: the activation file is written once the program owns the bus name
        // (InitInstance). Written earlier, a client calling in between would make the bus start
        // a second copy.
        break;
    case ModuleRegistration::RegServer:
        RegisterServerClass();
        break;
    case ModuleRegistration::UnregServer:
        UnregisterServerClass();
        break;
    case ModuleRegistration::None:
        break;
    }
}

RegistrationSummary SummarizeRegistration(StartupSwitch which)
{
    const auto present = [](const std::string &path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    };
    const std::string busName = ApplicationClass().busName;
    const std::string service = automation::activationFilePath(busName);
    const std::string entry = automation::desktopEntryPath(DocumentClass());
    RegistrationSummary summary;
    if (which == StartupSwitch::RegServer) {
        summary.ok = present(service) && present(entry);
        summary.line = summary.ok ? "VexRoam: registered the bus service " + busName + " (" + service +
                                        ") and the .vxr document type (" + entry + ")."
                                  : "VexRoam: registration failed: " + (present(service) ? entry : service) +
                                        " could not be written.";
    } else if (which == StartupSwitch::UnregServer) {
        summary.ok = !present(service) && !present(entry);
        summary.line = summary.ok ? "VexRoam: removed the bus service " + busName + " and the .vxr document type (" +
                                        service + ", " + entry + ")."
                                  : "VexRoam: removal failed: " + (present(service) ? service : entry) +
                                        " is still there.";
    }
    return summary;
}

} // namespace app
