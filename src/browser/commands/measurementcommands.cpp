#include "measurementcommands.h"

#include "browser/actions/commandmap.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/commandprogress.h"
#include "browser/commands/instrumentcommands.h"
#include "browser/templates/reporttemplates.h"
#include "browser/views/browserdocument.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/fileconverter.h"
#include "convert/workbook/conversionresult.h"
#include "overview/overviewdriver.h"
#include "platform/log/log.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/projectfile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

using common::App;
using common::JoinPath;
using common::WaitCursor;
using convert::ConversionResult;
using convert::FileConverter;
using convert::OutputNameScope;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

/// The separator of the file text handed to the report program.
constexpr char kReportFileSeparator = '|';

/// The project file inside project folder @p folder, in whatever case it is spelled; the name
/// the instruments write when there is none (the conversion then says it cannot be read).
std::string projectFileOf(const std::string &folder)
{
    const std::string project = FindProjectFile(folder);
    return project.empty() ? JoinPath(folder, kProjectFileName) : project;
}

} // namespace

CMeasurementCommands::CMeasurementCommands(BrowserDocument &document) : m_document(document) {}

CMeasurementCommands::~CMeasurementCommands()
{
    // A report program is the user's own: when its window closes, and when VexRoam exits, it
    // goes on with its work; nobody is left to hear how it ended. Its process object belongs to
    // nothing from now on (an owner that goes, the application at exit included, would kill
    // the program with it) and deletes itself once the program has ended; when VexRoam ends
    // first, the object is left behind with the process and the program runs on.
    const bool eventsRun = QCoreApplication::instance() != nullptr;
    for (std::unique_ptr<QProcess> &report : m_reports) {
        QObject::disconnect(report.get(), nullptr, nullptr, nullptr);
        QProcess *running = report.release();
        running->setParent(nullptr);
        vexlog::Write("browser", "report program left running: " + running->program().toStdString() +
                                     " (process " + std::to_string(running->processId()) + ")");
        if (eventsRun)
            QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    }
}

void CMeasurementCommands::Install(CommandMap &commands)
{
    const auto convertUpdate = [this](CommandUI &ui) {
        ui.enabled = inMeasurementPopup() &&
                     (m_nSelectionFlags & (fileflags::File | fileflags::ProjectFolder)) != 0;
    };
    const auto overviewUpdate = [this](CommandUI &ui) {
        ui.enabled = inMeasurementPopup() && (m_bAllVex412 || m_bAllVex415 || m_bAllVex562 || m_bAllVex564 ||
                                              m_bAllVex423 || m_bAllVex575);
    };
    // Joining and reports are for the families whose files the reader joins.
    const auto joinUpdate = [this](CommandUI &ui) {
        ui.enabled = inMeasurementPopup() && (m_bAllVex562 || m_bAllVex564 || m_bAllVex415 || m_bAllVex575);
    };
    commands.On(ID_CONVERT_EXCEL, [this] { ConvertSelection(true); }, convertUpdate);
    commands.On(ID_CONVERT_TEXT, [this] { ConvertSelection(false); }, convertUpdate);
    commands.On(ID_OVERVIEW_EXCEL, [this] { OnOverview(true); }, overviewUpdate);
    commands.On(ID_OVERVIEW_TEXT, [this] { OnOverview(false); }, overviewUpdate);
    commands.On(ID_CONCATENATE, [this] { OnConcatenate(); }, joinUpdate);
    commands.On(ID_REPORT_BROWSE, [this] { OnReportBrowse(); }, joinUpdate);
    for (int i = 0; i < kRecentTemplateCount; ++i) {
        const int id = kFirstRecentTemplateCommand + i;
        commands.On(
            id, [this, id] { OnRecentReport(id); },
            [id](CommandUI &ui) {
                ReportTemplates *templates = GetReportTemplates();
                ui.enabled = templates && templates->HasRecentTemplates() &&
                             !templates->GetRecentTemplate(id).empty();
            });
    }
}

uint32_t CMeasurementCommands::ClassifySelection()
{
    const TreeSelection tree = m_views.treeSelection ? m_views.treeSelection() : TreeSelection{};
    std::string folder;
    if (tree.kind == TreeSelection::PcItem) {
        folder = tree.path;
        if (folder.empty() || folder.back() != '/')
            folder += '/';
    } else if (tree.kind == TreeSelection::InstrumentItem) {
        folder = tree.path;
    } else {
        return 0;
    }

    FileIdList list;
    bool measurementFile = false;
    uint32_t lastFlags = 0;
    const std::vector<ListRow> rows = m_views.selectedRows ? m_views.selectedRows() : std::vector<ListRow>();
    for (const ListRow &row : rows) {
        FILE_ID entry;
        entry.m_Flags = row.flags;
        if (row.flags & fileflags::PcItem) {
            entry.m_Path = EscapeListText(folder + row.name);
            // The last PC row decides whether the selection counts as measurement files.
            measurementFile = IsMeasurementFileClass(GetFileClass(GetExtension(row.name)));
        } else if (row.flags & fileflags::Instrument) {
            entry.m_Value = RowNodeId(row.column3);
            entry.m_Path = "{vexsrv,{" + row.name + "}}";
        } else if (row.flags & fileflags::MeasurementData) {
            entry.m_Path = folder.empty() ? row.name : "{" + folder + "," + row.name + "}";
        } else {
            continue;
        }
        list.push_back(entry);
        lastFlags = row.flags;
    }
    const bool empty = list.empty();
    m_document.SetContextList(std::move(list));
    if (empty)
        return 0;
    return measurementFile ? lastFlags | fileflags::MeasurementData : lastFlags;
}

void CMeasurementCommands::setTypeFlags(bool value)
{
    m_bAllVex412 = m_bAllVex415 = m_bAllVex562 = m_bAllVex564 = m_bAllVex423 = m_bAllVex575 = value;
}

void CMeasurementCommands::probeTypes()
{
    for (const FILE_ID &entry : m_document.ContextList()) {
        int type = 0;
        try {
            FileInterface_T reader(UnescapeListText(entry.m_Path), nullptr, false);
            reader.SetChannel(1);
            reader.GetInstrumentType(type);
        } catch (...) {
            vexlog::WriteCaught("browser", "reading the type of \"" + UnescapeListText(entry.m_Path) + "\"");
            // A file the reader cannot open allows no family command.
            setTypeFlags(false);
            return;
        }
        m_bAllVex412 = m_bAllVex412 && type == kTypeVex412;
        m_bAllVex415 = m_bAllVex415 && type == kTypeVex415;
        m_bAllVex562 = m_bAllVex562 && type == kTypeVex562;
        m_bAllVex575 = m_bAllVex575 && type == kTypeVex575;
        m_bAllVex564 = m_bAllVex564 && type == kTypeVex564;
        m_bAllVex423 = m_bAllVex423 && (type == kTypeVex423 || (m_nSelectionFlags & fileflags::ProjectFolder));
    }
}

ContextPopup CMeasurementCommands::PrepareContextMenu()
{
    m_nSelectionFlags = ClassifySelection();
    if (m_document.m_Connecting || m_document.m_bRendering)
        return ContextPopup::None;
    ContextPopup popup = ContextPopup::File;
    setTypeFlags(false);
    const uint32_t flags = m_nSelectionFlags;
    if (flags & fileflags::Instrument) {
        popup = ContextPopup::Instrument;
    } else if (flags & fileflags::PcItem) {
        if (flags & fileflags::MeasurementData) {
            popup = ContextPopup::Measurement;
            setTypeFlags(true);
            probeTypes();
        }
    } else if (flags & fileflags::MeasurementData) {
        popup = ContextPopup::InstrumentItem;
    }
    m_nContextMenuId = popup;
    return popup;
}

void CMeasurementCommands::OnContextMenu(QWidget *view, const QPoint &globalPos)
{
    const ContextPopup popup = PrepareContextMenu();
    if (popup != ContextPopup::None)
        ShowContextPopup(view, popup, globalPos);
}

std::string WrittenText(size_t files, const std::string &folder, bool stopped)
{
    std::string text = std::to_string(files) + (files == 1 ? " file" : " files") + " written to " + folder;
    return stopped ? text + " (stopped)" : text;
}

std::string CMeasurementCommands::currentFolder() const
{
    return m_views.currentFolder ? m_views.currentFolder() : std::string();
}

void CMeasurementCommands::relist()
{
    if (m_views.relistTreeSelection)
        m_views.relistTreeSelection();
}

void CMeasurementCommands::ConvertSelection(bool toExcel)
{
    const std::vector<ListRow> rows = m_views.selectedRows ? m_views.selectedRows() : std::vector<ListRow>();
    const std::string folder = currentFolder();
    // One command: a file converted later never replaces the output of one converted before.
    OutputNameScope command;
    std::set<std::string> written; // a later file may write the same names again
    bool stopped = false;
    {
        CommandProgress progress(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const ListRow &row = rows[i];
            if (!progress.Next(i, "Converting " + row.name)) {
                stopped = true;
                break;
            }
            FileConverter converter;
            const std::string path = JoinPath(folder, row.name);
            const std::vector<std::string> saved = converter.Convert(
                (row.flags & fileflags::ProjectFolder) ? projectFileOf(path) : path, toExcel);
            for (const std::string &file : ConversionResult::ExistingFiles(saved))
                written.insert(file);
        }
    }
    if (!rows.empty()) {
        relist();
        App().SetStatusText(WrittenText(written.size(), folder, stopped));
    }
}

void CMeasurementCommands::OnOverview(bool toExcel)
{
    std::string result;
    overview::OverviewDriver driver;
    try {
        WaitCursor wait;
        result = driver.MakeOverview(currentFolder(), m_document.ContextList(), m_OverviewFunctions, toExcel,
                                     true);
    } catch (...) {
        vexlog::WriteCaught("browser", "overview");
        // The driver has said what went wrong.
    }
    relist();
    // A cancelled dialog wrote nothing and asked for nothing to be written: no count is shown.
    if (!driver.WasCancelled())
        App().SetStatusText(
            WrittenText(ConversionResult::ExistingFiles(result).size(), currentFolder(), false));
}

void CMeasurementCommands::OnConcatenate()
{
    try {
        FileConverter converter;
        converter.Concatenate(currentFolder(), m_document.ContextList(), true);
    } catch (...) {
        vexlog::WriteCaught("browser", "concatenate");
        // The driver has said what went wrong.
    }
    relist();
}

void CMeasurementCommands::OnReportBrowse()
{
    ReportTemplates *templates = GetReportTemplates();
    const std::string path = ChooseReportTemplate(nullptr, templates ? templates->TemplateFolder() : std::string());
    if (path.empty())
        return;
    try {
        GenerateReport(path);
        if (templates)
            templates->AddToTop(path);
    } catch (...) {
        vexlog::WriteCaught("browser", "report \"" + path + "\"");
        // Nothing more to do: the report program reports its own errors.
    }
}

bool CMeasurementCommands::OnRecentReport(int id)
{
    ReportTemplates *templates = GetReportTemplates();
    GenerateReport(templates ? templates->GetRecentTemplate(id) : std::string());
    return true;
}

void CMeasurementCommands::GenerateReport(const std::string &templatePath)
{
    const FileIdList files = FileConverter::ExpandFolders(m_document.ContextList());
    CMultiArray list;
    for (const FILE_ID &file : files)
        list.Add(file.m_Path);
    std::string fileText;
    for (int i = 0; i < list.GetCount(); ++i) {
        const std::string name = list.GetAt(i).ToString();
        // The report program splits the text at "|": such a name would reach it as two files.
        if (name.find(kReportFileSeparator) != std::string::npos) {
            ShowMessage("The report cannot be made: the file name " + UnescapeListText(name) +
                            " holds the character \"|\", which separates the files passed to the report "
                            "program. Rename the file and try again.",
                        MB_OK | MB_ICONWARNING);
            return;
        }
        if (i > 0)
            fileText += kReportFileSeparator;
        fileText += name;
    }

    const std::string folder =
        m_programFolder.empty() ? QCoreApplication::applicationDirPath().toStdString() : m_programFolder;
    if (folder.empty())
        return;
    const std::string program = folder + "/VexReports/VexReports";
    std::error_code error;
    if (!std::filesystem::exists(program, error)) {
        // The report program is installed apart from VexHaul; without it the command does nothing.
        vexlog::Write("browser", "no report program at " + program);
        return;
    }
    auto report = std::make_unique<QProcess>();
    report->setProgram(QString::fromStdString(program));
    report->setArguments({QString::fromStdString("-f:\"" + fileText + "\""),
                          QString::fromStdString("-xt:\"" + templatePath + "\""),
                          QString::fromStdString("-rdp:\"" + currentFolder() + "\"")});
    report->setStandardOutputFile(QProcess::nullDevice());
    report->setStandardErrorFile(QProcess::nullDevice());
    QProcess *started = report.get();
    // The program runs beside the window: it may take long or never end, and the window
    // keeps answering meanwhile.
    QObject::connect(started, &QProcess::finished, started,
                     [this, started, program](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             reportEnded(started, "The report program " + program + " stopped unexpectedly.");
                         else if (code != 0)
                             reportEnded(started, "The report program " + program +
                                                      " ended with an error (exit code " +
                                                      std::to_string(code) + ").");
                         else
                             reportEnded(started, std::string());
                     });
    QObject::connect(
        started, &QProcess::errorOccurred, started, [this, started, program](QProcess::ProcessError failure) {
            if (failure == QProcess::FailedToStart)
                reportEnded(started, "The report program " + program +
                                         " could not be started: " + started->errorString().toStdString());
        });
    m_reports.push_back(std::move(report));
    vexlog::Write("browser", "report program started: " + program);
    started->start();
}

void CMeasurementCommands::reportEnded(QProcess *report, const std::string &failure)
{
    const auto found =
        std::find_if(m_reports.begin(), m_reports.end(),
                     [report](const std::unique_ptr<QProcess> &running) { return running.get() == report; });
    if (found == m_reports.end())
        return;
    // The process object is inside its own signal: it goes once that has returned.
    found->release()->deleteLater();
    m_reports.erase(found);
    if (failure.empty()) {
        vexlog::Write("browser", "report program ended");
    } else {
        ShowMessage(failure, MB_OK | MB_ICONWARNING);
    }
    relist();
}

} // namespace browser
