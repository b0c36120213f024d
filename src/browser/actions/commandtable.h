#pragma once

// The one command table of the browser: every command id with its text, tooltip, status text
// and keys, and the layout of the main menu and toolbar. BrowserActions makes one QAction per
// row; menus, toolbars and context menus reuse those actions, and the command's handler and
// update rule are found by its id along the active window's route (see commandmap.h).
//
// @code
//   for (const CommandRow &row : CommandTable()) {      // {ID_FILE_NEW, "file_new", ...}, ...
//       auto *action = new QAction(QString::fromUtf8(row.text), this);
//       action->setObjectName(QString::fromUtf8(row.name));
//   }
// @endcode
//
// A command added later is one more row in commandtable.cpp (and its place in a menu or the
// toolbar, when it has one); nothing else changes.

#include <string>
#include <vector>

namespace browser {

// Commands of the framework.
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_SELECT_ALL = 57642;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_HELP_FINDER = 57667;
constexpr int ID_HELP = 57670;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int ID_VIEW_SMALLICON = 59408;
constexpr int ID_VIEW_LARGEICON = 59409;
constexpr int ID_VIEW_LIST = 59410;
constexpr int ID_VIEW_DETAILS = 59411;
constexpr int ID_VIEW_LINEUP = 59412;
constexpr int ID_VIEW_BYNAME = 59413;

// Commands of the browser.
constexpr int ID_CONNECT = 20778;
constexpr int ID_REFRESH = 20779;
constexpr int ID_DELETE = 20780;
constexpr int ID_DISCONNECT = 20782;
constexpr int ID_OPTIONS = 20783;
constexpr int ID_TEXT_DUMP = 20788;
constexpr int ID_START_MEASUREMENT = 20789;
constexpr int ID_INSTRUMENT_SETUP = 20790;
constexpr int ID_STOP_MEASUREMENT = 20791;
constexpr int ID_NEW_FOLDER = 20792;
constexpr int ID_RENAME = 20793;
constexpr int ID_POLL_ON_OFF = 20800;
constexpr int ID_INSTRUMENT_STATUS = 20786;
/// The preview's fonts (its own context menu offers them).
constexpr int ID_SELECT_DISPLAY_FONT = 20770;
constexpr int ID_SELECT_PRINTER_FONT = 20771;

// The instrument commands again, as the popup menus of the tree and the list send them.
constexpr int ID_MENU_START_MEASUREMENT = 20801;
constexpr int ID_MENU_STOP_MEASUREMENT = 20802;
constexpr int ID_MENU_INSTRUMENT_SETUP = 20803;
constexpr int ID_MENU_CONNECT = 20804;
constexpr int ID_MENU_DISCONNECT = 20805;
constexpr int ID_MENU_POLL_ON_OFF = 20806;
constexpr int ID_MENU_INSTRUMENT_STATUS = 20807;
/// "Send to My Measurements", only in the popup menus of instrument items.
constexpr int ID_SEND_TO_MY_MEASUREMENTS = 20809;

// Measurement commands of the list's context menu (no toolbar button or key sends them).
constexpr int ID_CONVERT_TEXT = 10270;
constexpr int ID_OVERVIEW_TEXT = 10277;
constexpr int ID_CONVERT_EXCEL = 10279;
constexpr int ID_OVERVIEW_EXCEL = 10280;
constexpr int ID_REPORT_BROWSE = 20009;
/// The recent report templates: ids kFirstRecentTemplateCommand .. + kRecentTemplateCount - 1.
constexpr int kFirstRecentTemplateCommand = 20010;
constexpr int kRecentTemplateCount = 4;
constexpr int ID_CONCATENATE = 20794;

/// Separator in a menu or toolbar layout.
constexpr int ID_SEPARATOR = 0;

struct CommandRow {
    int id;
    /// QAction object name (stable, for tests and style sheets).
    const char *name;
    /// Menu text; "\t" separates the key text shown in menus.
    const char *text;
    /// Tooltip of the toolbar button.
    const char *tooltip;
    /// Fly-by text in the status bar.
    const char *status;
    /// Active keys, ";"-separated in QKeySequence's portable form ("Ctrl+Z;Alt+Backspace").
    const char *keys;
    /// The command shows a check or radio mark.
    bool checkable;
};

/// Every command of the browser.
const std::vector<CommandRow> &CommandTable();

/// The main toolbar, left to right (ID_SEPARATOR between groups).
const std::vector<int> &MainToolbarLayout();

struct MenuPopup {
    const char *title;
    /// Item ids in order (ID_SEPARATOR for a separator).
    std::vector<int> items;
};

/// The menu bar of the main and child frames.
const std::vector<MenuPopup> &MainMenuLayout();

} // namespace browser
