/*
 * Shows the state of one instrument as three text labels and a list of report lines. The
 * constructor builds the widgets and ends by calling Refresh, which the Refresh button runs again
 * later. Each pass collects into a new status object and overwrites what is shown. The status is
 * not kept: the text getters read the widgets back, so they return what the user sees. The
 * instrument pointer is borrowed and must stay valid for as long as Refresh can be called.
 */
#include "browser/views/instrumentstatusdialog.h"

#include "instrument/instrumentkind.h"
#include "instrument/instrumentstatus.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using instrument::CVexInstrument;
using instrument::InstrumentStatus;

namespace browser {

namespace {

// Makes a label that shows "?" until the first Refresh fills it; the object name lets findChild
// locate it.
QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("?"), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextFormat(Qt::PlainText); // the instrument's replies, never markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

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
    // An ActionRole button neither accepts nor rejects the dialog, so Refresh needs its own
    // clicked connection and leaves the window open.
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

    // Must come last, since it writes through the label and list pointers set above.
    Refresh();
}

void InstrumentStatusDialog::Refresh()
{
    // A new object for each pass, so no value of an earlier collection can remain in it.
    InstrumentStatus status;
    instrument::GetInstrumentStatus(m_instrument, status);
    m_voltageLabel->setText(QString::fromStdString(status.m_ExternalVoltage));
    m_statusLabel->setText(QString::fromUtf8(instrument::RunningStatusText(status.m_RunningStatus)));
    // The unit is added only to a real value: "12" shows as "12 Mb", an empty one as "Unknown".
    m_memoryLabel->setText(
        QString::fromStdString(status.m_FreeMemory.empty() ? "Unknown" : status.m_FreeMemory + " Mb"));
    // Without this, each Refresh would append its lines to the previous ones.
    m_measurements->clear();
    for (const std::string &line : instrument::StatusReportLines(status))
        m_measurements->addItem(QString::fromStdString(line));
}

std::string InstrumentStatusDialog::VoltageText() const
{
    return m_voltageLabel->text().toStdString();
}

std::string InstrumentStatusDialog::StatusText() const
{
    return m_statusLabel->text().toStdString();
}

std::string InstrumentStatusDialog::MemoryText() const
{
    return m_memoryLabel->text().toStdString();
}

std::vector<std::string> InstrumentStatusDialog::MeasurementLines() const
{
    std::vector<std::string> lines;
    for (int i = 0; i < m_measurements->count(); ++i)
        lines.push_back(m_measurements->item(i)->text().toStdString());
    return lines;
}

} // namespace browser
