#pragma once

// What the "Instrument status" dialog shows of one connected instrument: supply voltage,
// running status, free memory and its measurements, collected from the instrument server.
//
// @code
//   InstrumentStatus status;
//   GetInstrumentStatus(&instrument, status);   // six or seven commands plus one per report
//   label->setText(status.m_FreeMemory + " Mb");
// @endcode
//
// Both collectors run on the user-interface thread and wait for each reply. Replies are not
// checked beyond what the fields need: a figure whose reply holds no number shows "N/A", and a
// reply shorter than a field expects never makes a field read past its text.

#include "common/listtext.h"

#include <string>
#include <vector>

namespace instrument {

class CVexInstrument;

struct InstrumentStatus {
    /// The "getexternalvoltage" reply ("N/A" for an empty one).
    std::string m_ExternalVoltage;
    /// "Internal: " and the free memory figures in millions of bytes.
    std::string m_FreeMemory;
    /// The "getreportlist" reply: one element per report.
    CMultiArray m_Reports;
    /// One "getreportdatainfo" reply per report, in the order of m_Reports.
    CMultiArray m_ReportData;
    /// runningstatus code; Unknown until asked.
    int m_RunningStatus = 7;
};

/// Fills only the running status: "GetRunningStatus" is asked only of an instrument whose
/// connection's model text has a suffix ("vex575.usb"); Unknown otherwise or without one.
void QueryRunningStatus(CVexInstrument *instrument, InstrumentStatus &status);
/// Fills every member (with the wait cursor shown); nothing without an instrument.
void GetInstrumentStatus(CVexInstrument *instrument, InstrumentStatus &status);

/// The leading number of @p reply (braces removed) in millions, "%.2lf"; "N/A" when the reply
/// holds no number there.
std::string MemoryFigure(const std::string &reply);

/// The lines of the dialog's measurement list: each report, then the items of element 7 of its
/// data, indented by ten blanks.
std::vector<std::string> StatusReportLines(const InstrumentStatus &status);

} // namespace instrument
