#pragma once

// Printing the text preview and choosing its fonts: Print (the preview's text through the
// print dialog; "Print to File (PDF)" works without a printer), Print setup (the page setup of
// the program's one printer), the display font of a preview window and its printer font. The
// fonts are shared by the windows of the run the way the preview keeps them: a new preview
// starts with Courier, 13 pixels, fixed pitch and the other attributes of the display font
// chosen last; the printer font chosen last is every new preview's printer font. Neither is
// stored in the settings.
//
// @code
//   PrintPreviewText(window, preview->GetText(), PreviewPrinterFont(*preview));
//   SelectDisplayFont(*preview);
// @endcode
//
// The dialogs are behind replaceable functions so tests answer them.

#include <QFont>

#include <functional>
#include <optional>
#include <string>

class QPrinter;
class QWidget;

namespace browser {

class CVexRPreview;

/// The program's printer (page setup and the last print's choices), made on first use; null
/// (and said to the user) when the printing module cannot be opened.
QPrinter *PreviewPrinter();

/// Prints @p text (UTF-8, "\r\n" line ends) in @p font (PrintedFont: at the size the window
/// shows it) after the print dialog, portrait or landscape as chosen there; false when the
/// dialog was cancelled or there was nothing to print.
bool PrintPreviewText(QWidget *parent, const std::string &text, const QFont &font);
/// @p font as it is printed: a size in pixels becomes the same size in points as @p window
/// shows it (13 pixels on a 96 dpi screen: 9.75 points); a size in points stays.
QFont PrintedFont(const QFont &font, const QWidget *window);
/// The page setup dialog on the program's printer; false when cancelled.
bool RunPrintSetup(QWidget *parent);

/// Display font command: the font dialog starts from the window's font; the chosen font becomes
/// the window's font and what later previews start from.
void SelectDisplayFont(CVexRPreview &preview);
/// Printer font command: refused with "Cannot get printer device defaults." when there is no
/// printer (followed by the printing module and why it cannot be opened, when that is why); else the font dialog starts from the window's printer font (its display font while
/// it has none) and the chosen font becomes its printer font and every later preview's.
void SelectPrinterFont(CVexRPreview &preview);

/// The font a font dialog starts from to show @p font: the family and style the system really
/// gives for it and its size in points (a dialog knows neither a missing family nor pixels).
QFont FontDialogStart(const QFont &font);

/// The font a new preview starts with: Courier, 13 pixels, fixed pitch, with the other
/// attributes of the display font chosen last.
QFont SharedDisplayFont();
/// The printer font chosen last in any preview; none until one was chosen.
std::optional<QFont> SharedPrinterFont();
/// Forgets the chosen fonts (tests start from the start of a run).
void ResetSharedPreviewFonts();

/// Runs the print dialog on @p printer; true for OK.
using PrintDialogRunner = std::function<bool(QWidget *parent, QPrinter &printer)>;
/// Runs the page setup dialog on @p printer; true for OK.
using PageSetupRunner = std::function<bool(QWidget *parent, QPrinter &printer)>;
/// Shows a font dialog starting from @p initial (@p forPrinter: the printer-font dialog); the
/// chosen font, or none when cancelled.
using FontChooser = std::function<std::optional<QFont>(QWidget *parent, const QFont &initial, bool forPrinter)>;
/// True when the system has a default printer; false, with why in @p problem when it cannot be
/// asked (the printing module cannot be opened), or false alone when there is none.
using DefaultPrinterQuery = std::function<bool(std::string &problem)>;

/// Replace the dialogs and the printer query (tests); an empty function restores the real one.
void SetPrintDialogRunner(PrintDialogRunner runner);
void SetPageSetupRunner(PageSetupRunner runner);
void SetFontChooser(FontChooser chooser);
void SetDefaultPrinterQuery(DefaultPrinterQuery query);

} // namespace browser
