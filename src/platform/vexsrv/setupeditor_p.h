#pragma once

// The setup editor: one row per setup value, a choice box where the instrument's setup template
// offers choices, a text field otherwise. OK gives the edited setup text.

#include "platform/vexsrv/setuptext_p.h"

#include <QDialog>
#include <string>
#include <vector>

class QTableWidget;

namespace vexsrv {

class SetupEditor : public QDialog {
    Q_OBJECT
public:
    /// @param options        the editor options ("instrument=" + model text, ...)
    /// @param instrumentData the "getinstrumentdata" reply, shown above the values
    /// @param setupTemplate  the "getsetuptemplate" reply: {name,{choices}} per value
    /// @param setup          the setup text to start from
    SetupEditor(const std::string &options, const std::string &instrumentData,
                const std::string &setupTemplate, const std::string &setup, QWidget *parent = nullptr);

    /// The setup text as the rows show it.
    std::string setup() const;

private:
    QTableWidget *m_table;
};

} // namespace vexsrv
