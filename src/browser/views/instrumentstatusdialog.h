#pragma once

// The "Instrument status" dialog: supply voltage, running status, free memory and the
// measurements of one connected instrument, collected afresh when it opens and on Refresh.
//
// @code
//   InstrumentStatusDialog dialog(instrument, nullptr);   // collects the status
//   dialog.exec();
// @endcode
//
// User-interface thread only; collecting waits for the instrument's replies. The instrument
// layer only collects the status (instrumentstatus.h); this dialog on the window side shows it.

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;

namespace instrument {
class CVexInstrument;
}

namespace browser {

class InstrumentStatusDialog : public QDialog {
    Q_OBJECT
public:
    /// @param instrument the instrument to show (not owned); none shows unknown values
    InstrumentStatusDialog(instrument::CVexInstrument *instrument, QWidget *parent = nullptr);

    /// Collects a fresh status and shows it.
    void Refresh();

    /// The texts the labels show.
    std::string VoltageText() const;
    std::string StatusText() const;
    std::string MemoryText() const;
    /// The lines of the measurement list.
    std::vector<std::string> MeasurementLines() const;

private:
    instrument::CVexInstrument *m_instrument;
    QLabel *m_voltageLabel;
    QLabel *m_statusLabel;
    QLabel *m_memoryLabel;
    QListWidget *m_measurements;
};

} // namespace browser
