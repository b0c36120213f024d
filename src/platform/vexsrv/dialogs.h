#pragma once

// The instrument server's user-interface component shown with Qt Widgets: the connection chooser
// and the setup editor over the world folder. A library of its own (vexhaul_vexsrv_widgets),
// linked only by the window side; the application installs it as the default component.
//
// @code
//   vexsrv::GuiFactory previous = vexsrv::SetDefaultGuiFactory(vexsrv::MakeDialogGui);
//   std::unique_ptr<vexsrv::IVexSrvGUI> gui = vexsrv::CreateVexSrvGUI();   // the dialogs
//   ...
//   vexsrv::SetDefaultGuiFactory(std::move(previous));
// @endcode

#include "platform/vexsrv/vexsrv.h"

#include <memory>

namespace vexsrv {

/// The dialogs over WorldFolder(); none without a QApplication, since they cannot be shown.
/// GUI thread only.
std::unique_ptr<IVexSrvGUI> MakeDialogGui();

} // namespace vexsrv
