/*
 * Collects an instrument's status with text commands sent one after another and turns the replies
 * into display texts. GetInstrumentStatus asks for the report list before the report data, because
 * each data command carries a report's name from that list. StatusReportLines then joins both
 * lists by index and sends nothing to the instrument.
 */
#include "instrument/instrumentstatus.h"

#include "common/appservices.h"
#include "instrument/instrumentkind.h"
#include "instrument/instrumenttext.h"
#include "instrument/vexinstrument.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace instrument {

namespace {

constexpr const char *kNotAvailable = "N/A";

std::string WithoutBraces(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '{' || c == '}'; }),
               text.end());
    return text;
}

std::string Formatted(double millions)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2lf", millions);
    return text;
}

/// A reply that names no reports: empty, or a failure.
bool IsFailureReply(const std::string &reply)
{
    return reply.empty() || reply == "ERROR" || reply == "CANCELED";
}

} // namespace

// The number is read after the braces are gone and scaled to millions: "{12345678}" becomes
// 12.345678 and is shown as "12.35". When strtod converts nothing, end stays at begin, which
// covers an empty reply as well as a word such as "ERROR".
std::string MemoryFigure(const std::string &reply)
{
    const std::string text = WithoutBraces(reply);
    const char *begin = text.c_str();
    char *end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin)
        return kNotAvailable;
    return Formatted(value * 0.000001);
}

void QueryRunningStatus(CVexInstrument *instrument, InstrumentStatus &status)
{
    // Set before the first early return, so a reused record does not keep the status of an earlier
    // query.
    status.m_RunningStatus = runningstatus::Unknown;
    if (instrument == nullptr)
        return;
    std::string model = CMultiArray(instrument->Command("getconnection")).GetAt(0).ToString();
    // With the dot turned into a comma, the list parser does the splitting: "vex575.usb" gives two
    // elements and goes on, while "vex575" gives one and returns with Unknown.
    std::replace(model.begin(), model.end(), '.', ',');
    const CMultiArray parts(model);
    if (parts.IsValue() || parts.GetSize() <= 1)
        return;
    std::string reply = instrument->Command("GetRunningStatus");
    status.m_RunningStatus = RunningStatusFromReply(reply);
}

void GetInstrumentStatus(CVexInstrument *instrument, InstrumentStatus &status)
{
    if (instrument == nullptr)
        return;
    common::WaitCursor wait;
    QueryRunningStatus(instrument, status);
    status.m_ExternalVoltage = instrument->Command("getexternalvoltage");
    if (status.m_ExternalVoltage.empty())
        status.m_ExternalVoltage = kNotAvailable;
    // Part of the status sequence, though nothing shows its reply.
    instrument->Command("getperiodicdatainfo");
    const std::string reports = instrument->Command("getreportlist");
    // A failure word would otherwise be taken for a report name, listed, and sent back in a data
    // command below.
    status.m_Reports = IsFailureReply(reports) ? CMultiArray() : CMultiArray(reports);

    status.m_FreeMemory = "Internal: ";
    if (Lower(instrument->GetConnection()).find("vex575") != std::string::npos) {
        status.m_FreeMemory += MemoryFigure(instrument->Command("getmemavail flash_volume"));
        const std::string card = WithoutBraces(instrument->Command("getmemavail sd_card"));
        // A card reply of -1 is caught first, since MemoryFigure would format it as "-0.00". The
        // text then reads, for example, "Internal: 12.35 sd card:0.00".
        status.m_FreeMemory += " sd card:" + (card == "-1" ? Formatted(0.0) : MemoryFigure(card));
    } else {
        status.m_FreeMemory += MemoryFigure(instrument->Command("getmemavail"));
    }

    // Emptied first, so filling the same record again does not append to old data. The loop adds
    // one entry per report whatever the reply, which keeps index i the same in both lists.
    status.m_ReportData = CMultiArray();
    for (int i = 0; i < status.m_Reports.GetCount(); ++i) {
        const std::string report = status.m_Reports.GetAt(i).ToString();
        status.m_ReportData.Add(instrument->Command("getreportdatainfo " + report));
    }
}

std::vector<std::string> StatusReportLines(const InstrumentStatus &status)
{
    std::vector<std::string> lines;
    for (int i = 0; i < status.m_Reports.GetCount(); ++i) {
        lines.push_back(status.m_Reports.GetAt(i).ToString());
        // A reply shorter than eight elements has no items.
        const CMultiArray items = status.m_ReportData.GetAt(i).GetAt(7);
        for (int j = 0; j < items.GetCount(); ++j)
            lines.push_back(std::string(10, ' ') + items.GetAt(j).ToString());
    }
    return lines;
}

} // namespace instrument
