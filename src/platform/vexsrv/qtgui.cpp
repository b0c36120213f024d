/*
 * Answers the server's user-interface calls with modal Qt dialogs. The setters store the
 * instrument data, template and setup that EditSetup hands to its editor, so they have to be
 * called before it. The return value says that the call worked, while a dismissed dialog is
 * reported through cancel alone.
 */
#include "platform/vexsrv/qtgui_p.h"

#include "platform/vexsrv/connectiondialog_p.h"
#include "platform/vexsrv/dialogs.h"
#include "platform/vexsrv/setupeditor_p.h"

#include <QApplication>

namespace vexsrv {

std::unique_ptr<IVexSrvGUI> MakeDialogGui()
{
    // Without an application object, or with one that has no widget support, dialogs cannot be
    // shown; the caller then gets null.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<QtVexSrvGUI>(WorldFolder());
}

bool QtVexSrvGUI::EditSetup(const std::string &options, bool &cancel)
{
    SetupEditor editor(options, m_instrumentData, m_template, m_setup);
    cancel = editor.exec() != QDialog::Accepted;
    if (!cancel)
        m_setup = editor.setup();
    return true;
}

bool QtVexSrvGUI::SelectConnection(const std::string &request, const std::string &models, const std::string &,
                                   bool &cancel, std::string &chosen)
{
    ConnectionDialog chooser(m_world, request, models);
    // Accepting without a connection counts as a cancel, so chosen is written just when there is
    // one.
    cancel = chooser.exec() != QDialog::Accepted || chooser.chosenConnection().empty();
    if (!cancel)
        chosen = chooser.chosenConnection();
    return true;
}

bool QtVexSrvGUI::SetCurrentSetup(const std::string &setup)
{
    m_setup = setup;
    return true;
}

bool QtVexSrvGUI::GetSetup(std::string &setup)
{
    setup = m_setup;
    return true;
}

bool QtVexSrvGUI::SetInstrumentData(const std::string &text)
{
    m_instrumentData = text;
    return true;
}

bool QtVexSrvGUI::SetSetupTemplate(const std::string &text)
{
    m_template = text;
    return true;
}

} // namespace vexsrv
