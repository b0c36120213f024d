#pragma once

// The stop question of the progress window: "Do you want to stop processing?" with the buttons
// "Stop" (default, accepts) and "Continue" (rejects).

#include <QDialog>

namespace browser {

class CDlgStopTransfer : public QDialog {
    Q_OBJECT
public:
    explicit CDlgStopTransfer(QWidget *parent = nullptr);
};

} // namespace browser
