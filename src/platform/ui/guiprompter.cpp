/*
 * Shows a message as a modal Qt message box and returns the button the user pressed. The message's
 * icon and button set are translated to Qt's values, exec() blocks until the box closes, and its
 * result is translated back. A result without a case of its own takes the answer safeAnswer gives
 * for that button set.
 */
#include "ui.h"

#include <QMessageBox>

namespace ui {

Answer GuiPrompter::show(const Message &message)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(message.title));
    // The text may hold names and replies from outside: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(message.text));
    switch (message.icon) {
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::None:
        break;
    }
    QMessageBox::StandardButtons buttons;
    switch (message.buttons) {
    case Buttons::Ok:
        buttons = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::AbortRetryIgnore:
        buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    case Buttons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::RetryCancel:
        buttons = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(buttons);
    // Topmost and in front, as error boxes must not hide behind the browser.
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.raise();
    box.activateWindow();
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Cancel has no case above: each set that offers it (OkCancel, YesNoCancel and RetryCancel)
    // gets Answer::Cancel from safeAnswer. A new set with a Cancel button needs the same answer
    // there, or pressing Cancel would be reported as something else.
    default:
        return safeAnswer(message.buttons);
    }
}

} // namespace ui
