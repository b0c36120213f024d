#pragma once

// The connection chooser: lists the world's instruments of the models asked for, one row each
// (instrument, model, connection, serial, status); instruments whose manifest is broken are
// shown greyed with the reason. OK gives the chosen instrument's connection text.

#include "platform/vexsrv/vexsrv.h"

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;
class QDialogButtonBox;

namespace vexsrv {

class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    /// @param world   the world folder
    /// @param request the connection request; an "instrument=" option preselects that one
    /// @param models  list text of the models to offer ("" for all)
    ConnectionDialog(const std::string &world, const std::string &request, const std::string &models,
                     QWidget *parent = nullptr);

    /// The connection text of the selected instrument; empty when none is selected.
    std::string chosenConnection() const;

private:
    void updateButtons();

    std::vector<WorldInstrument> m_instruments;
    QTreeWidget *m_list;
    QLabel *m_message;
    QDialogButtonBox *m_buttons;
};

} // namespace vexsrv
