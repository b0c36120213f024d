#pragma once

// The measurement commands of the browser's file list: how a right-click classifies the
// selection and picks the popup menu, which measurement commands are enabled, and Convert to
// Excel / text, Overview (Excel) / (text), Concatenate and Generate report.
//
// @code
//   CMeasurementCommands &commands = document->Measurement();
//   commands.SetViews(views);                 // the list view tells where its rows are
//   ContextPopup popup = commands.PrepareContextMenu();
//   if (popup != ContextPopup::None) ShowContextPopup(listView, popup, globalPos);
// @endcode
//
// The document owns one and installs its handlers in its command map, so the commands run
// while its window is active. The selection of the last right-click decides every command:
// PrepareContextMenu rebuilds the document's context list and the enable state. Everything
// runs on the user-interface thread and blocks it until the work ends, except the report
// program, which runs beside the window.

#include "browser/commands/contextpopup.h"
#include "browser/models/pclisting.h"
#include "common/fileid.h"
#include "common/pathutil.h"
#include "platform/measreader/measreader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace browser {

class CommandMap;
class BrowserDocument;

/// One selected row of the file list.
struct ListRow {
    /// Column 0: the row's name.
    std::string name;
    /// The row's ListObjectInfo flags (fileflags).
    uint32_t flags = 0;
    /// Column 3 (an instrument row keeps its tree item's number there).
    std::string column3;
};

/// The tree's selected item, as the commands see it.
struct TreeSelection {
    enum Kind { None, PcItem, InstrumentItem };
    Kind kind = None;
    /// A PC item's folder path, or an instrument item's instrument path.
    std::string path;
};

/// What the commands ask of the views; the list view fills these in.
struct MeasurementViews {
    /// The tree's selected item.
    std::function<TreeSelection()> treeSelection;
    /// The list's selected rows in list order.
    std::function<std::vector<ListRow>()> selectedRows;
    /// The list's current folder (a PC path).
    std::function<std::string()> currentFolder;
    /// Lists the tree's selected item again, so new files appear.
    std::function<void()> relistTreeSelection;
};

/// The status line after a command wrote @p files files into @p folder ("12 files written to
/// /data/site"), noting a command the user @p stopped.
std::string WrittenText(size_t files, const std::string &folder, bool stopped);

class CMeasurementCommands {
public:
    explicit CMeasurementCommands(BrowserDocument &document);
    /// Report programs still running go on; the application keeps them until they end.
    ~CMeasurementCommands();
    CMeasurementCommands(const CMeasurementCommands &) = delete;
    CMeasurementCommands &operator=(const CMeasurementCommands &) = delete;

    void SetViews(MeasurementViews views) { m_views = std::move(views); }
    /// Adds the handlers and update rules of the measurement commands to @p commands.
    void Install(CommandMap &commands);

    /// Rebuilds the document's context list from the selected rows.
    ///
    /// @return the flags of the last row that gave an entry, with fileflags::MeasurementData added when the
    /// last PC
    ///         row is a measurement file (vbf, vdf, vpf, sdf); 0 without an entry, and 0 with
    ///         the context list unchanged when the tree has no PC or instrument item selected
    uint32_t ClassifySelection();
    /// A right-click: classification, the type probe of the files, and the popup to show;
    /// ContextPopup::None while a connection is pending or a download runs.
    ContextPopup PrepareContextMenu();
    /// PrepareContextMenu, then the popup at @p globalPos over @p view.
    void OnContextMenu(QWidget *view, const QPoint &globalPos);

    /// Converts each selected row with the conversion driver (a project folder row: its
    /// project file), showing each file's name in the progress window, whose Cancel stops the
    /// command between files; then lists the tree's item again and says on the status line
    /// how many files were written where.
    void ConvertSelection(bool toExcel);
    /// The overview of the context selection into the current folder.
    void OnOverview(bool toExcel);
    /// Joins the context selection into one new file in the current folder.
    void OnConcatenate();
    /// Asks for a template, makes the report and puts the template first in the recent list.
    void OnReportBrowse();
    /// The report with recent template @p id (kFirstRecentTemplateCommand ...).
    bool OnRecentReport(int id);
    /// Starts the report program on the context selection with @p templatePath and returns at
    /// once; when the program ends, the tree's item is listed again, and a program that could
    /// not start or ended with an error is named in a message. Nothing happens when a file
    /// name holds the separator "|" (after a message) or no report program is installed.
    void GenerateReport(const std::string &templatePath);
    /// How many report programs started here are still running.
    size_t RunningReports() const { return m_reports.size(); }

    /// Where the report program is looked for ("<folder>/VexReports/VexReports"); the
    /// program's own folder unless set.
    void SetProgramFolder(std::string folder) { m_programFolder = std::move(folder); }

    uint32_t m_nSelectionFlags = 0;
    ContextPopup m_nContextMenuId = ContextPopup::None;
    bool m_bAllVex412 = false;
    bool m_bAllVex415 = false;
    bool m_bAllVex562 = false;
    bool m_bAllVex564 = false;
    bool m_bAllVex423 = false;
    bool m_bAllVex575 = false;
    /// The document's overview functions: the overview driver fills them from the files and
    /// the overview dialog edits them.
    std::vector<CFunction> m_OverviewFunctions;

private:
    void probeTypes();
    void setTypeFlags(bool value);
    bool inMeasurementPopup() const { return m_nContextMenuId == ContextPopup::Measurement; }
    std::string currentFolder() const;
    void relist();
    /// The report program @p report has ended (or never started): says what went wrong, lists
    /// the tree's item again and forgets the program.
    void reportEnded(QProcess *report, const std::string &failure);

    BrowserDocument &m_document;
    /// The report programs started and not yet ended.
    std::vector<std::unique_ptr<QProcess>> m_reports;
    MeasurementViews m_views;
    std::string m_programFolder;
};

} // namespace browser
