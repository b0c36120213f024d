/*
 * Turns a list row, the head of a file, or clipboard and dropped data into one block of plain text
 * and shows it in a read-only pane. Static functions build the text and SetText displays it. The
 * Paste command, a drop and the base class's insertion hook all lead to ShowDataObject, so foreign
 * data is described rather than inserted. A flag and a serial number kept beside the text tell
 * whether it stands for a list row, and ForgetRow empties the pane only in that case.
 */
#include "vexrpreview.h"

#include "browser/actions/commandmenu.h"
#include "browser/actions/commandtable.h"
#include "browser/views/previewprint.h"
#include "common/displaytext.h"
#include "common/fileid.h"
#include "common/pathutil.h"
#include "common/regularfile.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using common::DisplayText;
using common::JoinPath;
using common::OpenRegularStream;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

constexpr const char *kLineEnd = "\r\n";

// One test serves the Paste command's enabled state and both drag handlers, so they accept just
// the data for which DataObjectText has a section. Null data counts as nothing to describe.
bool describable(const QMimeData *data)
{
    return data != nullptr && (data->hasUrls() || data->hasText());
}

} // namespace

CVexRPreview::CVexRPreview(BrowserDocument *document, QWidget *parent)
    : QPlainTextEdit(parent), m_document(document)
{
    setObjectName(QStringLiteral("preview"));
    setReadOnly(true);
    setFont(DisplayFont());
    m_printerFont = SharedPrinterFont();
    setAcceptDrops(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    Commands().On(
        ID_EDIT_PASTE, [this] { ShowDataObject(nullptr); },
        [](CommandUI &ui) { ui.enabled = describable(QApplication::clipboard()->mimeData()); });
    // The text view's own commands stay, but for Paste: its text can be copied.
    Commands().On(
        ID_EDIT_COPY, [this] { copy(); }, [this](CommandUI &ui) { ui.enabled = textCursor().hasSelection(); });
    Commands().On(
        ID_EDIT_SELECT_ALL, [this] { selectAll(); }, [this](CommandUI &ui) { ui.enabled = !toPlainText().isEmpty(); });
}

QFont CVexRPreview::DisplayFont()
{
    return SharedDisplayFont();
}

void CVexRPreview::contextMenuEvent(QContextMenuEvent *event)
{
    ShowCommandMenu(this, ContextMenu(), event->globalPos());
}

CommandMenu CVexRPreview::ContextMenu()
{
    return {{ID_EDIT_COPY, ID_EDIT_SELECT_ALL, ID_SEPARATOR, ID_FILE_PRINT, ID_FILE_PRINT_SETUP, ID_SEPARATOR,
             ID_SELECT_DISPLAY_FONT, ID_SELECT_PRINTER_FONT},
            {}};
}

// The unconverted text is kept for GetText; line ends are replaced only in the displayed copy.
// Clearing the row mark here makes any new text count as not a row until ShowRow sets the mark
// again.
void CVexRPreview::SetText(const std::string &text)
{
    m_text = text;
    m_showsRow = false;
    setPlainText(QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

std::string CVexRPreview::FileHeadText(const std::string &path)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(OpenRegularStream(path), std::fclose);
    if (!file)
        return "Cannot open " + DisplayText(path) + ": " + std::strerror(errno);
    std::string bytes(kFilePreviewBytes, '\0');
    const size_t count = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()))
        return "Cannot read " + DisplayText(path) + ": " + std::strerror(errno);
    bytes.resize(count);
    // Without a zero byte, find gives npos and substr keeps everything that was read.
    std::string text = bytes.substr(0, bytes.find('\0'));
    text += kLineEnd;
    // Compares the bytes read, not the text kept: a 10000-byte file with a zero byte at offset 20
    // shows 20 bytes and still gets the notice, while a 7999-byte file gets none.
    if (count == kFilePreviewBytes)
        text += "...(preview ends here, please double-click on the file to see more.)";
    return text;
}

std::string CVexRPreview::RowText(const ListObjectInfo &record, const CListModel::Columns &columns,
                                  const std::string &folder)
{
    // Each column brings its line end in front, so a heading can be joined directly to the block.
    std::string block;
    // The columns hold names: shown escaped where they cannot be shown as they are.
    for (int column = 0; column < 5; ++column)
        block += kLineEnd + DisplayText(columns[column]);
    const uint32_t flags = record.m_Flags;
    // The first matching flag wins: a measurement record with both Instrument and Folder set reads
    // "Instrument", not "Instrument folder". With none of the five flags set, the text starts at
    // the block's first line end.
    if (flags & fileflags::MeasurementData) {
        const char *description = "";
        if (flags & fileflags::Instrument)
            description = "Instrument";
        else if (flags & fileflags::Folder)
            description = "Instrument folder";
        else if (flags & fileflags::ReportRow)
            description = "Instrument project";
        else if (flags & fileflags::PlainInstrumentFile)
            description = "Instrument report";
        else if (flags & fileflags::File)
            description = "Instrument file";
        return description + block;
    }
    if ((flags & fileflags::PcItem) == 0 && (flags & fileflags::Drive) == 0)
        return {};
    // Drive is tested before Folder, so a record with both flags is labelled a drive.
    if (flags & fileflags::Drive)
        return "PC Drive: " + block;
    if (flags & fileflags::Folder)
        return "PC folder" + block;
    if (flags & fileflags::TextFile) {
        // The row's name as shown: a renamed row keeps its record's old name text.
        return FileHeadText(JoinPath(folder, columns[0]));
    }
    if (flags & fileflags::SpreadsheetFile)
        return "File" + block;
    return {};
}

void CVexRPreview::ShowRow(const ListObjectInfo &record, const CListModel::Columns &columns, const std::string &folder)
{
    // SetText clears the row mark, so the mark and serial must be set after it. They are set even
    // when RowText returned an empty text.
    SetText(RowText(record, columns, folder));
    m_showsRow = true;
    m_rowSerial = record.m_Serial;
}

void CVexRPreview::ForgetRow()
{
    if (m_showsRow)
        SetText(std::string());
}

std::string CVexRPreview::DataObjectText(const QMimeData *data)
{
    std::string text;
    if (data == nullptr)
        return text;
    // The two sections are independent: data with one URL and the text "hi" gives the "CF_HDROP,"
    // heading and the name, then "CF_TEXT," and "hi", each on its own line.
    if (data->hasUrls()) {
        text = std::string("CF_HDROP,") + kLineEnd;
        for (const QUrl &url : data->urls()) {
            const QString name = url.isLocalFile() ? url.toLocalFile() : url.toString();
            text += DisplayText(QFile::encodeName(name).toStdString()) + kLineEnd;
        }
    }
    if (data->hasText())
        text += std::string("CF_TEXT,") + kLineEnd + data->text().toStdString() + kLineEnd;
    return text;
}

bool CVexRPreview::ShowDataObject(const QMimeData *data)
{
    // Null stands for the clipboard here, which is how the Paste command calls it.
    SetText(DataObjectText(data ? data : QApplication::clipboard()->mimeData()));
    return true;
}

void CVexRPreview::keyPressEvent(QKeyEvent *event)
{
    // Keys neither edit nor move: the preview only shows. Copying and selecting the whole text
    // are the text view's own keys (it claims them before the window's shortcuts).
    if (event == QKeySequence::Copy || event == QKeySequence::SelectAll) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Accepting the event keeps Qt from passing the unused key on to the parent widget.
    event->accept();
}

void CVexRPreview::dragEnterEvent(QDragEnterEvent *event)
{
    if (describable(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CVexRPreview::dragMoveEvent(QDragMoveEvent *event)
{
    if (describable(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CVexRPreview::dropEvent(QDropEvent *event)
{
    ShowDataObject(event->mimeData());
    event->acceptProposedAction();
}

// The text control's own paste would end here, so overriding it keeps that path from inserting
// anything.
void CVexRPreview::insertFromMimeData(const QMimeData *source)
{
    ShowDataObject(source);
}

} // namespace browser
