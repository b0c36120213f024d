#pragma once

// The browser's text preview (lower right pane): the description of the list row clicked last,
// the head of a text file, a description of the clipboard or of dropped data, or the document's
// state dump. Keys do not edit it; Paste describes the clipboard instead of inserting it. Its
// text can be selected, copied (Copy, Ctrl+C) and selected whole (Select All, Ctrl+A).
//
// @code
//   preview->ShowRow(list.Model().Record(row), columns, "/home/u/Measurements");
//   preview->ShowDataObject(nullptr);          // what the clipboard holds
// @endcode

#include "browser/actions/commandmap.h"
#include "browser/actions/commandmenu.h"
#include "browser/models/listmodel.h"

#include <QFont>
#include <QPlainTextEdit>

#include <optional>
#include <string>

class QMimeData;

namespace browser {

class BrowserDocument;

class CVexRPreview : public QPlainTextEdit, public CommandTarget {
    Q_OBJECT
public:
    /// Bytes of a text file shown at most.
    static constexpr size_t kFilePreviewBytes = 8000;

    explicit CVexRPreview(BrowserDocument *document, QWidget *parent = nullptr);

    BrowserDocument *GetDocument() const { return m_document; }

    /// Replaces the whole text ("\r\n" line ends are shown as line breaks).
    void SetText(const std::string &text);
    /// The whole text as set.
    const std::string &GetText() const { return m_text; }

    /// Empties the preview when it shows a list row (its description or its file's head) as the
    /// list is listed anew; a clipboard description or a state dump stays.
    void ForgetRow();
    /// The description of a row of the list whose PC rows lie in @p folder.
    void ShowRow(const ListObjectInfo &record, const CListModel::Columns &columns, const std::string &folder);
    /// True when the text describes the row of @p record (its serial number).
    bool ShowsRow(const ListObjectInfo &record) const { return m_showsRow && m_rowSerial == record.m_Serial; }
    /// Describes @p data, or the clipboard when it is nullptr: the file list ("CF_HDROP,") and
    /// the text ("CF_TEXT,") it holds. Always true.
    bool ShowDataObject(const QMimeData *data);

    /// The preview text of a row (see ShowRow); a text file's head is read from @p folder.
    static std::string RowText(const ListObjectInfo &record, const CListModel::Columns &columns,
                               const std::string &folder);
    /// The first 8000 bytes of @p path up to a zero byte, "\r\n", and the notice when the file
    /// goes on; a file that cannot be read gives the reason instead.
    static std::string FileHeadText(const std::string &path);
    /// The text ShowDataObject shows for @p data.
    static std::string DataObjectText(const QMimeData *data);

    /// The preview's own menu: Copy and Select All, print, page setup and the two fonts.
    static CommandMenu ContextMenu();

    /// The display font every new preview starts with (Courier, 13 pixels, fixed pitch, the
    /// other attributes of the display font chosen last).
    static QFont DisplayFont();

    /// The font the window's text is printed in; none while only the display font is set.
    const std::optional<QFont> &PrinterFont() const { return m_printerFont; }
    void SetPrinterFont(const QFont &font) { m_printerFont = font; }
    /// The font Print uses: the printer font, else the display font.
    QFont PrintFont() const { return m_printerFont ? *m_printerFont : font(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    BrowserDocument *m_document;
    std::string m_text;
    /// The text describes a list row: the one whose record has this serial number.
    bool m_showsRow = false;
    int32_t m_rowSerial = 0;
    std::optional<QFont> m_printerFont;
};

} // namespace browser
