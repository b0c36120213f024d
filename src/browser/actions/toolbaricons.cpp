#include "toolbaricons.h"

#include "browser/actions/commandtable.h"
#include "platform/icons/icons.h"

#include <QStyle>

#include <array>

namespace browser {

namespace {

struct IconRow {
    int id;
    /// Name in the freedesktop icon naming scheme; empty: the scheme has none.
    const char *theme;
    /// Standard icon of the style, or icons::kNoStandard.
    int standard;
    /// Our own picture (":/icons/browser/<name>.svg") where neither is there.
    const char *own;
};

constexpr int kNoStandard = icons::kNoStandard;

const std::array<IconRow, 21> kIcons = {{
    {ID_FILE_NEW, "document-new", QStyle::SP_FileIcon, ""},
    {ID_FILE_OPEN, "document-open", QStyle::SP_DialogOpenButton, ""},
    {ID_FILE_SAVE, "document-save", QStyle::SP_DialogSaveButton, ""},
    {ID_CONNECT, "network-wired", QStyle::SP_DriveNetIcon, ""},
    {ID_DISCONNECT, "network-offline", QStyle::SP_BrowserStop, ""},
    // Always our own coloured picture: the style's reload picture and common themes' (light
    // grey arrows) look like a disabled button while Refresh is always there to click.
    {ID_REFRESH, "", kNoStandard, "view-refresh"},
    {ID_EDIT_CUT, "edit-cut", kNoStandard, "edit-cut"},
    {ID_EDIT_COPY, "edit-copy", kNoStandard, "edit-copy"},
    {ID_EDIT_PASTE, "edit-paste", kNoStandard, "edit-paste"},
    {ID_DELETE, "edit-delete", QStyle::SP_TrashIcon, ""},
    {ID_FILE_PRINT, "document-print", kNoStandard, "document-print"},
    {ID_VIEW_LARGEICON, "", kNoStandard, "view-icons-large"},
    {ID_VIEW_SMALLICON, "", kNoStandard, "view-icons-small"},
    {ID_VIEW_LIST, "view-list", QStyle::SP_FileDialogListView, ""},
    {ID_VIEW_DETAILS, "", QStyle::SP_FileDialogDetailedView, ""},
    {ID_APP_ABOUT, "help-about", QStyle::SP_MessageBoxQuestion, ""},
    {ID_TEXT_DUMP, "", QStyle::SP_FileDialogInfoView, ""},
    {ID_START_MEASUREMENT, "media-playback-start", QStyle::SP_MediaPlay, ""},
    {ID_STOP_MEASUREMENT, "media-playback-stop", QStyle::SP_MediaStop, ""},
    {ID_INSTRUMENT_SETUP, "preferences-system", kNoStandard, "preferences-system"},
    {ID_OPTIONS, "preferences-system", kNoStandard, "preferences-system"},
}};

} // namespace

QIcon ToolbarIcon(int id)
{
    for (const IconRow &row : kIcons) {
        if (row.id == id)
            return icons::themedIcon(
                row.theme, row.standard,
                QStringLiteral(":/icons/browser/%1.svg").arg(QString::fromUtf8(row.own)));
    }
    return {};
}

} // namespace browser
