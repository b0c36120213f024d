/*
 * Builds a question whose answer is the dialog's result code and nothing else. The button roles
 * decide which signal the button box emits, and the two connections turn that signal into accept
 * or reject.
 */
#include "dlgstoptransfer.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace browser {

CDlgStopTransfer::CDlgStopTransfer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("stopQuestion"));
    setWindowTitle(QStringLiteral("Dialog"));
    setMinimumWidth(280);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Do you want to stop processing?"), this));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *stop = buttons->addButton(QStringLiteral("Stop"), QDialogButtonBox::AcceptRole);
    stop->setObjectName(QStringLiteral("stopButton"));
    // Return presses Stop; Escape rejects the dialog, which has the same result as Continue.
    stop->setDefault(true);
    QPushButton *cont = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::RejectRole);
    cont->setObjectName(QStringLiteral("continueButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace browser
