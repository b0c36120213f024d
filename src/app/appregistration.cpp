#include "appregistration.h"

namespace appreg {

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

} // namespace appreg
