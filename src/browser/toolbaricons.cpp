/*
 * Finds the icon of a command id in a fixed table. A row offers a desktop theme name, a style icon
 * and a glyph, and ToolbarIcon tries them in that order. The fallback theme is set up once, just
 * before the first theme lookup, and a glyph is painted only for a row that has no available theme
 * icon and no style icon.
 */
#include "toolbaricons.h"

#include "browser/commandtable.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <array>

namespace {

struct IconRow {
    int id;
    /// Name in the freedesktop icon naming scheme.
    const char *theme;
    /// Standard icon of the style, or -1.
    int standard;
    /// Text drawn when neither is there.
    const char *glyph;
};

// Qt's standard pixmaps are numbered from 0, so -1 cannot clash with one.
constexpr int kNoStandard = -1;

// The array size has to follow the number of rows, because a larger one would add zeroed rows with
// null texts. An empty theme name skips the theme lookup.
const std::array<IconRow, 21> kIcons = {{
    {ID_FILE_NEW, "document-new", QStyle::SP_FileIcon, "N"},
    {ID_FILE_OPEN, "document-open", QStyle::SP_DialogOpenButton, "O"},
    {ID_FILE_SAVE, "document-save", QStyle::SP_DialogSaveButton, "S"},
    {ID_CONNECT, "network-wired", QStyle::SP_DriveNetIcon, "C"},
    {ID_DISCONNECT, "network-offline", QStyle::SP_BrowserStop, "D"},
    {ID_REFRESH, "view-refresh", QStyle::SP_BrowserReload, "R"},
    {ID_EDIT_CUT, "edit-cut", kNoStandard, "X"},
    {ID_EDIT_COPY, "edit-copy", kNoStandard, "C"},
    {ID_EDIT_PASTE, "edit-paste", kNoStandard, "V"},
    {ID_DELETE, "edit-delete", QStyle::SP_TrashIcon, "D"},
    {ID_FILE_PRINT, "document-print", kNoStandard, "P"},
    {ID_VIEW_LARGEICON, "", kNoStandard, "\u25a0"},
    {ID_VIEW_SMALLICON, "", kNoStandard, "\u25aa"},
    {ID_VIEW_LIST, "view-list", QStyle::SP_FileDialogListView, "\u2261"},
    {ID_VIEW_DETAILS, "", QStyle::SP_FileDialogDetailedView, "\u2630"},
    {ID_APP_ABOUT, "help-about", QStyle::SP_MessageBoxQuestion, "?"},
    {ID_TEXT_DUMP, "", QStyle::SP_FileDialogInfoView, "T"},
    {ID_START_MEASUREMENT, "media-playback-start", QStyle::SP_MediaPlay, "\u25b6"},
    {ID_STOP_MEASUREMENT, "media-playback-stop", QStyle::SP_MediaStop, "\u25a0"},
    {ID_INSTRUMENT_SETUP, "preferences-system", kNoStandard, "\u2699"},
    {ID_OPTIONS, "preferences-system", kNoStandard, "\u2699"},
}};

/// A 16 x 16 glyph icon: the text in a framed square.
QIcon glyphIcon(const char *glyph)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before the corners outside the frame
    // can show.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(QColor(235, 235, 235));
    // The half-pixel offset puts the one-pixel outline exactly on pixels 0 and 15, so antialiasing
    // does not smear the straight edges.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(glyph));
    return QIcon(pixmap);
}

void useDesktopIconTheme()
{
    // The static's initialiser runs once per process. A fallback theme that is already set is left
    // alone.
    static const bool done = [] {
        if (QIcon::fallbackThemeName().isEmpty())
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

} // namespace

QIcon ToolbarIcon(int id)
{
    // Pixmaps and the style need the application object, so earlier calls get a null icon.
    if (qApp == nullptr)
        return {};
    for (const IconRow &row : kIcons) {
        if (row.id != id)
            continue;
        useDesktopIconTheme();
        if (row.theme[0] != '\0' && QIcon::hasThemeIcon(QString::fromUtf8(row.theme)))
            return QIcon::fromTheme(QString::fromUtf8(row.theme));
        if (row.standard != kNoStandard)
            return qApp->style()->standardIcon(static_cast<QStyle::StandardPixmap>(row.standard));
        return glyphIcon(row.glyph);
    }
    return {};
}
