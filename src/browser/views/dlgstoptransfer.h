#pragma once

// The stop question of the progress window: "Do you want to stop processing?" with the buttons
// "Stop" (default, accepts) and "Continue" (rejects).
//
// @code
//   browser::CDlgStopTransfer question;
//   if (question.exec() == QDialog::Accepted)
//       run->Stop();                     // "Stop"; "Continue" lets the run go on
// @endcode

#include <QDialog>

namespace browser {

class CDlgStopTransfer : public QDialog {
    Q_OBJECT
public:
    explicit CDlgStopTransfer(QWidget *parent = nullptr);
};

} // namespace browser
