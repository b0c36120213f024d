#pragma once

// The message box through which every error and warning reaches the user, and the version
// stamp converters write into their workbooks.
//
// @code
//   ShowMessageId(IDS_FILE_SAVE_ERROR);
//   if (ShowMessage("Overwrite ?", MB_YESNO | MB_ICONQUESTION) == IDYES) ...
// @endcode
//
// Boxes go through ui::prompter(): a QMessageBox on top and in front in the GUI, stderr and a
// record when headless (never blocks, answers with the safe button), scripted answers in tests.
// The shown text also becomes App().m_LastResult, set before the box appears, so automation
// clients read it whatever the user does with the box. Work that hands what it said back as a
// value (a conversion's outcome) keeps its texts with a common::MessageRecord
// (messagerecord.h).

#include "common/stringtable.h"

#include <string>
#include <vector>

/// Message-box type flags: buttons in the low four bits, the icon in the next four.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x40;
/// Added to every box: on top of all windows and in the foreground.
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

/// The button the user pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// Stores @p text as the last result text, then shows it in a box titled kAppTitle. Bytes of
/// @p text that are no UTF-8 (a file name's) are shown escaped ("\xE9", DisplayText).
///
/// @param text    the message
/// @param type    MB_* button and icon flags (topmost and foreground are always added)
/// @param helpId  help context (kept for callers; there is no help file)
/// @return the button pressed (IDOK, IDYES, ...)
int ShowMessage(const std::string &text, unsigned type = MB_OK, unsigned helpId = 0);

/// As ShowMessage, for the string-table text @p id ("Unknown error resource string" when the
/// table has none).
int ShowMessageId(unsigned id, unsigned type = MB_OK, unsigned helpId = 0);

/// The "File version" stamp of workbooks: "v1.0/" + the program's four-part version.
std::string GetFileVersionStamp();

// Our own helpers beside the system's names above.
namespace common {

/// Caption of every message box.
constexpr const char *kAppTitle = "VexHaul";

/// Text shown for a string id the table does not hold.
constexpr const char *kUnknownResourceString = "Unknown error resource string";

} // namespace common
