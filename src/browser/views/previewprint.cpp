#include "previewprint.h"

#include "browser/views/vexrpreview.h"
#include "common/appservices.h"
#include "common/messages.h"
#include "platform/printer/printer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>

#include <memory>

using common::WaitCursor;

namespace browser {

namespace {

/// The replacement of one dialog; each tag has its own (two of them share a signature).
template <class Function, int Tag>
Function &replacement()
{
    static Function function;
    return function;
}

constexpr int kPrintTag = 0;
constexpr int kSetupTag = 1;
constexpr int kFontTag = 2;
constexpr int kQueryTag = 3;

/// What the display font dialogs chose last: a new preview keeps its attributes other than
/// family, size and pitch.
QFont &lastDisplayFont()
{
    static QFont font;
    return font;
}

std::optional<QFont> &lastPrinterFont()
{
    static std::optional<QFont> font;
    return font;
}

bool hasDefaultPrinter(std::string &problem)
{
    if (replacement<DefaultPrinterQuery, kQueryTag>())
        return replacement<DefaultPrinterQuery, kQueryTag>()(problem);
    return printer::HasDefaultPrinter(problem);
}

std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial, bool forPrinter)
{
    if (replacement<FontChooser, kFontTag>())
        return replacement<FontChooser, kFontTag>()(parent, initial, forPrinter);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, FontDialogStart(initial), parent,
                                            forPrinter ? QStringLiteral("Set font for printing")
                                                       : QStringLiteral("Select display font for this window"));
    return ok ? std::optional<QFont>(font) : std::nullopt;
}

} // namespace

QFont FontDialogStart(const QFont &font)
{
    // The preview's font asks for "Courier" in pixels; a font dialog shows families that exist
    // and sizes in points, and would start from its own default without them.
    const QFontInfo real(font);
    QFont start = font;
    start.setFamily(real.family());
    start.setStyleName(real.styleName());
    start.setPointSizeF(real.pointSizeF());
    return start;
}

QFont PrintedFont(const QFont &font, const QWidget *window)
{
    // A size in pixels would be the printer's pixels (1/1200 inch at high resolution): the text
    // would come out about one point high. Paper takes the size the window shows, in points.
    if (font.pixelSize() <= 0)
        return font;
    qreal dpi = 96.0;
    if (window != nullptr && window->logicalDpiY() > 0)
        dpi = window->logicalDpiY();
    else if (const QScreen *screen = QGuiApplication::primaryScreen(); screen != nullptr)
        dpi = screen->logicalDotsPerInchY();
    QFont printed = font;
    printed.setPointSizeF(font.pixelSize() * 72.0 / dpi);
    return printed;
}

QPrinter *PreviewPrinter()
{
    std::string error;
    QPrinter *printer = printer::ProgramPrinter(error);
    if (printer == nullptr)
        ShowMessage(error, MB_OK);
    return printer;
}

bool PrintPreviewText(QWidget *parent, const std::string &text, const QFont &font)
{
    if (text.empty())
        return false;
    QPrinter *printer = PreviewPrinter();
    if (printer == nullptr)
        return false;
    // Only the whole text is printed: no selection, no page range.
    printer::PrintAllPages(*printer);
    bool accepted = false;
    if (replacement<PrintDialogRunner, kPrintTag>())
        accepted = replacement<PrintDialogRunner, kPrintTag>()(parent, *printer);
    else
        accepted = printer::RunPrintDialog(parent, *printer);
    if (!accepted)
        return false;
    WaitCursor wait;
    QTextDocument document;
    document.setDefaultFont(PrintedFont(font, parent));
    document.setPlainText(QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    document.print(printer::PaintDevice(*printer));
    return true;
}

bool RunPrintSetup(QWidget *parent)
{
    QPrinter *printer = PreviewPrinter();
    if (printer == nullptr)
        return false;
    if (replacement<PageSetupRunner, kSetupTag>())
        return replacement<PageSetupRunner, kSetupTag>()(parent, *printer);
    return printer::RunPageSetupDialog(parent, *printer);
}

QFont SharedDisplayFont()
{
    QFont font = lastDisplayFont();
    font.setFamily(QStringLiteral("Courier"));
    font.setPixelSize(13);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

std::optional<QFont> SharedPrinterFont()
{
    return lastPrinterFont();
}

void ResetSharedPreviewFonts()
{
    lastDisplayFont() = QFont();
    lastPrinterFont().reset();
}

void SelectDisplayFont(CVexRPreview &preview)
{
    const std::optional<QFont> chosen = chooseFont(&preview, preview.font(), false);
    if (!chosen)
        return;
    WaitCursor wait;
    preview.setFont(*chosen);
    lastDisplayFont() = *chosen;
}

void SelectPrinterFont(CVexRPreview &preview)
{
    WaitCursor wait;
    if (std::string problem; !hasDefaultPrinter(problem)) {
        ShowMessage("Cannot get printer device defaults." +
                        (problem.empty() ? std::string() : " The printing module " + problem + "."),
                    MB_OK);
        return;
    }
    const QFont initial = preview.PrinterFont() ? *preview.PrinterFont() : preview.font();
    const std::optional<QFont> chosen = chooseFont(&preview, initial, true);
    if (!chosen)
        return;
    preview.SetPrinterFont(*chosen);
    lastPrinterFont() = *chosen;
}

void SetPrintDialogRunner(PrintDialogRunner runner)
{
    replacement<PrintDialogRunner, kPrintTag>() = std::move(runner);
}

void SetPageSetupRunner(PageSetupRunner runner)
{
    replacement<PageSetupRunner, kSetupTag>() = std::move(runner);
}

void SetFontChooser(FontChooser chooser)
{
    replacement<FontChooser, kFontTag>() = std::move(chooser);
}

void SetDefaultPrinterQuery(DefaultPrinterQuery query)
{
    replacement<DefaultPrinterQuery, kQueryTag>() = std::move(query);
}

} // namespace browser
