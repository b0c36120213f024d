#pragma once

// The program's printer. Qt's print support (printer, print dialog, page setup dialog) lives in
// the program's printing module, a library installed beside the program that is opened when the
// first print, page setup or printer query needs it: a start that prints nothing does not load
// it. The calling code sees the QPrinter, whose header it may include; what it calls of it goes
// through here.
//
// @code
//   std::string error;
//   QPrinter *printer = printer::ProgramPrinter(error);
//   if (printer == nullptr)
//       report(error);   // "libvexhaul-print.so cannot be opened: ..."
//   else if (printer::RunPrintDialog(parent, *printer))
//       document.print(printer::PaintDevice(*printer));
// @endcode

#include <string>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace printer {

/// The file name of the printing module.
constexpr const char *kModuleName = "libvexhaul-print.so";

/// Where the printing module is: beside the program (the build puts it beside each program that
/// may print), else where the install puts it relative to the program's folder. When it is in
/// neither, the installed place, so that a report names where it was looked for. Nothing of the
/// build's folders is in the program: a copy of it elsewhere never loads a build's module.
/// @param programFolder  the folder of the running program
std::string ModuleIn(const std::string &programFolder);

/// The program's printer (high resolution; page setup and the last print's choices), made on
/// first use; null, with the reason in @p error, when the printing module cannot be opened.
QPrinter *ProgramPrinter(std::string &error);

/// The print dialog on @p printer, for the whole document only (no selection, no page range);
/// true for OK. The printer is set to print all pages.
bool RunPrintDialog(QWidget *parent, QPrinter &printer);
/// The page setup dialog on @p printer; true for OK.
bool RunPageSetupDialog(QWidget *parent, QPrinter &printer);
/// Prints all pages of the next document on @p printer (no page range left from before).
void PrintAllPages(QPrinter &printer);
/// Whether the system has a default printer; false when the printing module cannot be opened,
/// with the reason in @p error ("/usr/lib/VexHaul/libvexhaul-print.so cannot be opened: ...").
bool HasDefaultPrinter(std::string &error);
/// @p printer as the device a document is drawn on.
QPagedPaintDevice *PaintDevice(QPrinter &printer);

} // namespace printer
