/*
 * Registers and removes two independent things: the bus activation file of the server class, and
 * the document type with its desktop entry. Both registrations point at the path of the running
 * program. The register and unregister functions pass on the automation layer's result, whereas
 * SummarizeRegistration looks at the files on disk. To report a removal correctly, a caller takes
 * PresentRegistrationFiles before removing anything and passes that to SummarizeRegistration
 * afterwards.
 */
#include "appregistration.h"

#include <sys/stat.h>

namespace app {

const automation::ServerClass &ApplicationClass()
{
    return *automation::classByProgId("VexRoam.VxrApplication");
}

const automation::DocumentType &DocumentClass()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const automation::DocumentType type{"VexRoam.Document", "VexRoam Document",
                                               "application/x-vexroam-document", "vxr",
                                               "com.vexmoor.VexRoam", "VexHaul"};
    return type;
}

bool RegisterServerClass(std::string *error)
{
    return automation::RegServer(ApplicationClass().busName, automation::programPath(), error);
}

bool UnregisterServerClass()
{
    return automation::UnregServer(ApplicationClass().busName);
}

bool RegisterDocumentClass(std::string *error)
{
    return automation::RegisterDocumentType(DocumentClass(), automation::programPath(), error);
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
    // Only the server class is handled here; the document type has its own pair of functions.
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

RegistrationFiles PresentRegistrationFiles()
{
    const auto present = [](const std::string &path) {
        struct stat st {};
        // lstat does not follow links, so a dangling symbolic link still counts as present. Any
        // failure of the call counts as absent.
        return ::lstat(path.c_str(), &st) == 0;
    };
    // The order must match the fields of RegistrationFiles: both are bool, so a swap would compile
    // and exchange the two answers.
    return {present(automation::activationFilePath(ApplicationClass().busName)),
            present(automation::desktopEntryPath(DocumentClass()))};
}

RegistrationSummary SummarizeRegistration(StartupSwitch which, RegistrationFiles before)
{
    const std::string busName = ApplicationClass().busName;
    const std::string service = automation::activationFilePath(busName);
    const std::string entry = automation::desktopEntryPath(DocumentClass());
    const RegistrationFiles now = PresentRegistrationFiles();
    // For a switch other than the two below, this is returned as it stands: ok false and an empty
    // line.
    RegistrationSummary summary;
    if (which == StartupSwitch::RegServer) {
        // Both files must exist. If only the desktop entry is missing, the line names the entry;
        // if both are missing, it names just the activation file.
        summary.ok = now.service && now.documentType;
        summary.line = summary.ok ? "VexRoam: registered the bus service " + busName + " (" + service +
                                        ") and the .vxr document type (" + entry + ")."
                                  : "VexRoam: registration failed: " + (now.service ? entry : service) +
                                        " could not be written.";
    } else if (which == StartupSwitch::UnregServer) {
        // Success means that neither file is left, even if there was nothing to remove.
        summary.ok = !now.service && !now.documentType;
        const std::string bus = "the bus service " + busName;
        const std::string type = "the .vxr document type";
        // If only the service was there before and both files are gone now, the line says the
        // service was removed and the document type was not registered. The default for before is
        // true for both, so a caller who passes nothing gets both named as removed.
        if (!summary.ok)
            summary.line = "VexRoam: removal failed: " + (now.service ? service : entry) + " is still there.";
        else if (before.service && before.documentType)
            summary.line = "VexRoam: removed " + bus + " and " + type + " (" + service + ", " + entry + ").";
        else if (before.service)
            summary.line = "VexRoam: removed " + bus + " (" + service + "); " + type + " was not registered.";
        else if (before.documentType)
            summary.line = "VexRoam: removed " + type + " (" + entry + "); " + bus + " was not registered.";
        else
            summary.line = "VexRoam: nothing to remove: neither " + bus + " nor " + type + " was registered.";
    }
    return summary;
}

} // namespace app
