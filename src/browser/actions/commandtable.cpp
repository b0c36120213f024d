/*
 * Holds the browser's commands and the layouts of its toolbar and menu bar as fixed data.
 * BrowserActions reads the rows in its constructor and makes one action per row; the two layouts
 * name commands by id alone, so texts, keys and check marks are set in a single place. An id used
 * in a layout needs a row here, because BrowserActions::Action returns nullptr for one without.
 * Each table is a function-local static, built at the first call and kept until the program ends,
 * so the returned references stay valid and callers share one copy.
 */
#include "commandtable.h"

namespace browser {

// Ids have to be unique: the constructor of BrowserActions stores each action under its id, so a
// second row with the same id would take the first one's place in the look-up while both stayed in
// Actions(). Keys must not repeat either, since Qt treats a shortcut shared by two enabled actions
// of one window as ambiguous and triggers neither. The row order is the order of Actions(); the
// toolbar and the menu bar take theirs from the layouts below.
const std::vector<CommandRow> &CommandTable()
{
    // The key text after the tab is for display; the shortcuts come from the keys field, so the
    // two are changed together. Undo shows Ctrl+Z and reacts to Alt+Backspace as well. The
    // ID_MENU_ rows give popup menus shorter texts under their own ids, "Start" for 20801 beside
    // "Start instrument measurement" for 20789, and a CommandMap alias can lead both to one
    // handler. The last four rows, ids 20010 to 20013, have no text until an update rule supplies
    // one; raising kRecentTemplateCount needs a further row for each new id.
    static const std::vector<CommandRow> rows = {
        {ID_FILE_NEW, "file_new", "&New browser\tCtrl+N", "New browser", "Opens a new browser window",
         "Ctrl+N", false},
        {ID_FILE_OPEN, "file_open", "&Open connection template...\tCtrl+O", "Open connection template",
         "Opens a connection template", "Ctrl+O", false},
        {ID_FILE_SAVE, "file_save", "&Save connection template\tCtrl+S", "Save connection template",
         "Saves the connected instruments as a connection template", "Ctrl+S", false},
        {ID_FILE_PRINT, "file_print", "&Print...\tCtrl+P", "Print", "Prints the preview's text", "Ctrl+P",
         false},
        {ID_FILE_PRINT_SETUP, "file_print_setup", "Print Set&up...", "Print Setup",
         "Changes the printer and the page settings", "", false},
        {ID_SELECT_DISPLAY_FONT, "select_display_font", "&Display font...", "Display font",
         "Select display font for this window", "", false},
        {ID_SELECT_PRINTER_FONT, "select_printer_font", "P&rinter font...", "Printer font",
         "Set font for printing", "", true},
        {ID_EDIT_UNDO, "edit_undo", "&Undo\tCtrl+Z", "Undo", "Undoes the last action", "Ctrl+Z;Alt+Backspace",
         false},
        {ID_EDIT_CUT, "edit_cut", "Cu&t\tCtrl+X", "Cut", "Cuts the selection and puts it on the clipboard",
         "Ctrl+X;Shift+Del", false},
        {ID_EDIT_COPY, "edit_copy", "&Copy\tCtrl+C", "Copy", "Copies the selection to the clipboard",
         "Ctrl+C;Ctrl+Ins", false},
        {ID_EDIT_PASTE, "edit_paste", "&Paste\tCtrl+V", "Paste", "Inserts the clipboard contents",
         "Ctrl+V;Shift+Ins", false},
        // Its key is the focused text view's own (Ctrl+A): a window-wide shortcut would take the
        // key from the list, which selects all rows with it.
        {ID_EDIT_SELECT_ALL, "edit_select_all", "Select &All\tCtrl+A", "Select All",
         "Selects the entire text", "", false},
        {ID_RENAME, "rename", "&Rename\tCtrl+R", "Rename", "Renames the selected item", "Ctrl+R", false},
        {ID_DELETE, "delete", "Delete\tCtrl+D", "Delete", "Deletes the selected items", "Ctrl+D", false},
        {ID_NEW_FOLDER, "new_folder", "New folder", "New folder", "Creates a new folder", "", false},
        {ID_APP_EXIT, "app_exit", "E&xit", "Exit", "Quits the application", "", false},
        {ID_VIEW_TOOLBAR, "view_toolbar", "&Toolbar", "Toolbar", "Shows or hides the toolbar", "", true},
        {ID_VIEW_STATUS_BAR, "view_status_bar", "&Status Bar", "Status Bar", "Shows or hides the status bar",
         "", true},
        {ID_OPTIONS, "options", "&Options", "Options", "Changes the program's settings", "", false},
        {ID_HELP_FINDER, "help_finder", "&Help Topics", "Help Topics", "Opens the manual", "", false},
        {ID_HELP, "help", "Help\tF1", "Help", "Opens the manual", "F1", false},
        {ID_APP_ABOUT, "app_about", "&About VexHaul...", "About", "Shows program information and version", "",
         false},
        {ID_NEXT_PANE, "next_pane", "Next Pane\tF6", "Next Pane", "Switches to the next window pane", "F6",
         false},
        {ID_PREV_PANE, "prev_pane", "Previous Pane\tShift+F6", "Previous Pane",
         "Switches back to the previous window pane", "Shift+F6", false},
        {ID_CONNECT, "connect", "Connect", "Connect", "Connects an instrument", "", false},
        {ID_DISCONNECT, "disconnect", "Disconnect", "Disconnect selected instrument",
         "Disconnects the selected instrument", "", false},
        {ID_POLL_ON_OFF, "poll_on_off", "Poll on/off", "Poll on/off",
         "Turns the polling of the selected instrument's status on or off", "", true},
        {ID_REFRESH, "refresh", "Refresh", "Refresh", "Lists the selected folder again", "", false},
        {ID_VIEW_LARGEICON, "view_large_icons", "Lar&ge Icons", "Large Icons",
         "Display items by using large icons.", "", true},
        {ID_VIEW_SMALLICON, "view_small_icons", "S&mall Icons", "Small Icons",
         "Display items by using small icons.", "", true},
        {ID_VIEW_LIST, "view_list", "&List", "List", "Displays items in a list.", "", true},
        {ID_VIEW_DETAILS, "view_details", "&Details", "Details",
         "Displays detailed information about each item in the window.", "", true},
        {ID_VIEW_LINEUP, "view_lineup", "Arrange &Icons", "Arrange Icons", "Arranges icons in a grid.", "",
         false},
        {ID_VIEW_BYNAME, "view_byname", "Sort by &Name", "Sort by Name", "Sorts the icons alphabetically.",
         "", true},
        {ID_TEXT_DUMP, "text_dump", "Text dump", "Text dump", "Writes the browser's state into the preview",
         "", false},
        {ID_START_MEASUREMENT, "start_measurement", "Start instrument measurement",
         "Start instrument measurement", "Starts a measurement on the selected instrument", "", false},
        {ID_STOP_MEASUREMENT, "stop_measurement", "Stop instrument measurement",
         "Stop instrument measurement", "Stops the measurement on the selected instrument", "", false},
        {ID_INSTRUMENT_SETUP, "instrument_setup", "Perform instrument setup", "Perform instrument setup",
         "Edits the setup of the selected instrument", "", false},
        {ID_INSTRUMENT_STATUS, "instrument_status", "Instrument status", "Instrument status",
         "Shows the status of the selected instrument", "", false},
        {ID_MENU_DISCONNECT, "menu_disconnect", "Disconnect", "Disconnect",
         "Disconnects the selected instrument", "", false},
        {ID_MENU_INSTRUMENT_STATUS, "menu_instrument_status", "Status", "Status",
         "Shows the status of the selected instrument", "", false},
        {ID_MENU_CONNECT, "menu_connect", "Connect", "Connect", "Connects an instrument", "", false},
        {ID_MENU_START_MEASUREMENT, "menu_start_measurement", "Start", "Start",
         "Starts a measurement on the selected instrument", "", false},
        {ID_MENU_STOP_MEASUREMENT, "menu_stop_measurement", "Stop", "Stop",
         "Stops the measurement on the selected instrument", "", false},
        {ID_MENU_INSTRUMENT_SETUP, "menu_instrument_setup", "Setup", "Setup",
         "Edits the setup of the selected instrument", "", false},
        {ID_MENU_POLL_ON_OFF, "menu_poll_on_off", "Poll on/off", "Poll on/off",
         "Turns the polling of the selected instrument's status on or off", "", true},
        {ID_SEND_TO_MY_MEASUREMENTS, "send_to_my_measurements", "Send to My Measurements",
         "Send to My Measurements", "Copies the selected instrument items into the measurement folder", "",
         false},
        {ID_CONVERT_EXCEL, "convert_xlsx", "Convert to Excel", "Convert to Excel",
         "Converts the selected measurements to workbooks", "", false},
        {ID_CONVERT_TEXT, "convert_text", "Convert to text", "Convert to text",
         "Converts the selected measurements to text files", "", false},
        {ID_OVERVIEW_EXCEL, "overview_xlsx", "Overview (Excel)", "Overview (Excel)",
         "Makes an overview workbook of the selected measurements", "", false},
        {ID_OVERVIEW_TEXT, "overview_text", "Overview (text)", "Overview (text)",
         "Makes an overview of the selected measurements as text files", "", false},
        {ID_CONCATENATE, "concatenate", "Concatenate", "Concatenate",
         "Joins the selected measurements into one file", "", false},
        {ID_REPORT_BROWSE, "report_browse", "Browse...", "Generate report",
         "Generates a report from a template you choose", "", false},
        {kFirstRecentTemplateCommand, "report_recent1", "", "Generate report",
         "Generates a report from this template", "", false},
        {kFirstRecentTemplateCommand + 1, "report_recent2", "", "Generate report",
         "Generates a report from this template", "", false},
        {kFirstRecentTemplateCommand + 2, "report_recent3", "", "Generate report",
         "Generates a report from this template", "", false},
        {kFirstRecentTemplateCommand + 3, "report_recent4", "", "Generate report",
         "Generates a report from this template", "", false},
    };
    return rows;
}

// Each command placed here also has a row in the icon table of toolbaricons.cpp; one added without
// such a row gets an empty icon. The start, stop and setup commands stand here under their toolbar
// ids, not their ID_MENU_ twins, so they carry the long texts. Some commands, such as ID_FILE_OPEN
// and ID_CONNECT, appear here and not in the menu bar.
const std::vector<int> &MainToolbarLayout()
{
    // ID_SEPARATOR is 0, so a command with id 0 could not be placed in a layout.
    static const std::vector<int> layout = {
        ID_FILE_NEW,         ID_FILE_OPEN,        ID_FILE_SAVE,      ID_SEPARATOR,      ID_CONNECT,
        ID_DISCONNECT,       ID_SEPARATOR,        ID_REFRESH,        ID_SEPARATOR,      ID_EDIT_CUT,
        ID_EDIT_COPY,        ID_EDIT_PASTE,       ID_SEPARATOR,      ID_DELETE,         ID_SEPARATOR,
        ID_FILE_PRINT,       ID_SEPARATOR,        ID_VIEW_LARGEICON, ID_VIEW_SMALLICON, ID_VIEW_LIST,
        ID_VIEW_DETAILS,     ID_SEPARATOR,        ID_APP_ABOUT,      ID_TEXT_DUMP,      ID_START_MEASUREMENT,
        ID_STOP_MEASUREMENT, ID_INSTRUMENT_SETUP,
    };
    return layout;
}

// Help on F1 and the pane commands on F6 and Shift+F6 stand in neither this layout nor the
// toolbar's. Qt delivers a shortcut only for an action that has been added to a widget, so those
// keys depend on their actions being added to one elsewhere. The "&" in a title or row text marks
// the Alt letter, which should differ within one popup: under File, Rename takes R and Exit takes
// x.
const std::vector<MenuPopup> &MainMenuLayout()
{
    // Checkable entries, such as the two bars under View, can show a mark because of their row's
    // flag; whether it is set comes from the update rule's checked value.
    static const std::vector<MenuPopup> layout = {
        {"&File", {ID_RENAME, ID_DELETE, ID_NEW_FOLDER, ID_SEPARATOR, ID_APP_EXIT}},
        {"&Edit", {ID_EDIT_UNDO, ID_SEPARATOR, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}},
        {"&View", {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_SEPARATOR, ID_OPTIONS}},
        {"&Help", {ID_HELP_FINDER, ID_SEPARATOR, ID_APP_ABOUT}},
    };
    return layout;
}

} // namespace browser
