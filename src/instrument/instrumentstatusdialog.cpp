/*
 * Shows an instrument's status in a small dialog with three value labels and a list of
 * measurements. The constructor builds the widgets and then calls Refresh, which the Refresh
 * button calls again later. Refresh collects a new record, derives the texts from it and passes
 * them to showValues, the one place that writes them to the widgets.
 */
#include "instrument/instrumentstatusdialog.h"

#include "common/appservices.h"
#include "instrument/instrumentkind.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a label that shows "?" until the first values arrive. Its parent owns it, and its text
// can be selected with the mouse for copying.
QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("?"), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Keeps the instrument pointer for later refreshes, so the instrument must live as long as the
// dialog can still refresh.
InstrumentStatusDialog::InstrumentStatusDialog(CVexInstrument *instrument, QWidget *parent)
    : QDialog(parent), m_instrument(instrument)
{
    setWindowTitle(QStringLiteral("Instrument status"));
    setObjectName(QStringLiteral("instrumentStatusDialog"));

    m_voltageLabel = valueLabel("voltage", this);
    m_statusLabel = valueLabel("measurementStatus", this);
    m_memoryLabel = valueLabel("freeMemory", this);
    m_measurements = new QListWidget(this);
    m_measurements->setObjectName(QStringLiteral("measurements"));
    m_measurements->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("External voltage"), m_voltageLabel);
    form->addRow(QStringLiteral("Measurement status"), m_statusLabel);
    form->addRow(QStringLiteral("Free memory"), m_memoryLabel);

    auto *buttons = new QDialogButtonBox(this);
    // The action role does not trigger accepted, so a click on Refresh leaves the dialog open,
    // whereas Ok closes it.
    QPushButton *refresh = buttons->addButton(QStringLiteral("Refresh"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("refresh"));
    QPushButton *ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setDefault(true);
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Measurements"), this));
    layout->addWidget(m_measurements, 1);
    layout->addWidget(buttons);
    resize(450, 300);

    // Must come last, because showValues writes to the labels and the list created above. The
    // commands run here, so the dialog appears only after the replies are in.
    Refresh();
}

void InstrumentStatusDialog::Refresh()
{
    WaitCursor wait;
    // Starts from an empty record because GetInstrumentStatus leaves it untouched without an
    // instrument. In that case the memory text is empty and shows as "Unknown", without the unit.
    m_record = InstrumentStatus();
    GetInstrumentStatus(m_instrument, m_record);
    m_voltage = m_record.m_ExternalVoltage;
    m_status = RunningStatusText(m_record.m_RunningStatus);
    m_memory = m_record.m_FreeMemory.empty() ? "Unknown" : m_record.m_FreeMemory + " Mb";
    showValues();
}

void InstrumentStatusDialog::showValues()
{
    m_voltageLabel->setText(QString::fromStdString(m_voltage));
    m_statusLabel->setText(QString::fromStdString(m_status));
    m_memoryLabel->setText(QString::fromStdString(m_memory));
    m_measurements->clear();
    for (const std::string &line : StatusReportLines(m_record))
        m_measurements->addItem(QString::fromStdString(line));
}

// Reads the lines back from the list widget, so the result is what the dialog shows, including the
// indent of the items.
std::vector<std::string> InstrumentStatusDialog::MeasurementLines() const
{
    std::vector<std::string> lines;
    for (int i = 0; i < m_measurements->count(); ++i)
        lines.push_back(m_measurements->item(i)->text().toStdString());
    return lines;
}
