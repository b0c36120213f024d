#pragma once

// What one conversion or overview did, as a value: the workbooks it wrote and what it told the
// user on the way. The caller decides what becomes of it: the browser's command counts the files
// for its status line, a bus client's call makes its reply and its last result text of it.
//
// @code
//   const ConversionOutcome outcome = FileConverter().Run("/data/m.vbf", true);
//   if (outcome.saved.empty() && outcome.messages.empty())
//       ...                                   // nothing written and nothing said why
//   std::string reply = outcome.ResultText(); // "{/data/m_Report.xlsx},..." for the client
// @endcode

#include <string>
#include <vector>

namespace convert {

struct ConversionOutcome {
    /// The ConversionResult text of every workbook saved, in the order saved; empty when
    /// nothing was written.
    std::vector<std::string> saved;
    /// The text of every message shown while it ran, in order, as shown.
    std::vector<std::string> messages;

    /// The list text of @p saved, one element each (what a client reads; ResultListText).
    std::string ResultText() const;
};

} // namespace convert
