#pragma once

// VexRoam's registration with the session bus and the desktop.
//
// The server class (the application object on the bus) is the D-Bus activation file of
// "com.vexmoor.VexRoam"; the document class is the shared-MIME type "VexRoam.Document"
// ("VexRoam Document", *.vxr) with the desktop entry that opens such files. All files live
// under $XDG_DATA_HOME. Failures are not reported: registration is best effort, and the
// program goes on.
//
// @code
//   // VexRoam -RegServer
//   const app::RegistrationFiles before = app::PresentRegistrationFiles();
//   app::RegisterServerClass();                     // the bus's activation file
//   app::RegisterDocumentClass();                   // the .vxr type and its desktop entry
//   std::puts(app::SummarizeRegistration(app::StartupSwitch::RegServer, before).line.c_str());
// @endcode

#include "commandline.h"

#include "platform/automation/automation.h"

namespace app {

/// The bus class of the application object.
const automation::ServerClass &ApplicationClass();
/// The document type of connection templates.
const automation::DocumentType &DocumentClass();

/// Writes the activation file (Exec = this program -Embedding); false with the reason in
/// @p error (may be null) when it was not written.
bool RegisterServerClass(std::string *error = nullptr);
/// Removes the activation file.
bool UnregisterServerClass();
/// Writes the MIME type and the desktop entry (Exec = this program %f); false with the reason
/// in @p error (may be null) when they were not written.
bool RegisterDocumentClass(std::string *error = nullptr);
/// Removes the MIME type and the desktop entry.
bool UnregisterDocumentClass();

/// The module start's registration for @p which (nothing for ModuleRegistration::None).
void RunModuleRegistration(ModuleRegistration which);

/// Which of the two registrations have their files in place.
struct RegistrationFiles {
    bool service = true;      ///< the activation file of the bus service
    bool documentType = true; ///< the desktop entry of the .vxr document type
};
/// The registration files present now.
RegistrationFiles PresentRegistrationFiles();

/// What -RegServer or -UnregServer left, as the one line the program prints, judged by the
/// files themselves: ok is false when a file that should be there is missing or one that
/// should be gone is still there. A removal names only what was there @p before it.
struct RegistrationSummary {
    bool ok = false;
    std::string line;
};
RegistrationSummary SummarizeRegistration(StartupSwitch which, RegistrationFiles before = {});

} // namespace app
