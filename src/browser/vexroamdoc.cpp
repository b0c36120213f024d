#include "vexroamdoc.h"

#include "browser/commandtable.h"
#include "browser/connectiontemplate.h"
#include "browser/measurementcommands.h"
#include "browser/recentfilelist.h"
#include "browser/templatefilechooser.h"
#include "browser/vexrlistview.h"
#include "browser/vexrpreview.h"
#include "browser/vexrtreeview.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"

#include <cinttypes>
#include <cstdio>

namespace {

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

/// One list line of the dump: label, then each text and " | ", trailing blanks and bars cut.
template <typename Range, typename TextOf>
std::string listLine(const char *label, const Range &range, TextOf textOf)
{
    std::string line = label;
    for (const auto &entry : range)
        line += textOf(entry) + " | ";
    size_t end = line.find_last_not_of(" |");
    line.erase(end == std::string::npos ? 0 : end + 1);
    return line;
}

} // namespace

CVexRoamDoc::CVexRoamDoc(int id, QObject *parent)
    : QObject(parent), m_measurement(std::make_unique<CMeasurementCommands>(*this)), m_id(id)
{
    m_measurement->Install(Commands());
    Commands().On(ID_CONNECT, [this] { OnConnect(); }, [this](CommandUI &ui) { ui.enabled = !m_Connecting; });
    Commands().On(ID_TEXT_DUMP, [this] { DumpState(); });
    Commands().On(ID_FILE_SAVE, [this] { OnFileSave(); });
}

CVexRoamDoc::~CVexRoamDoc()
{
    OnCloseDocument();
}

void CVexRoamDoc::SetPathName(const std::string &path)
{
    m_pathName = path;
    SetTitle(GetFileName(path));
    AddToRecentFileList(path);
}

void CVexRoamDoc::SetTitle(const std::string &title)
{
    m_title = title;
    emit titleChanged();
}

void CVexRoamDoc::SetViews(CVexRTreeView *tree, CVexRListView *list, CVexRPreview *preview)
{
    m_tree = tree;
    m_list = list;
    m_preview = preview;
}

CVexRTreeView *CVexRoamDoc::GetTreeView() const
{
    return m_tree;
}

CVexRListView *CVexRoamDoc::GetListView() const
{
    return m_list;
}

CVexRPreview *CVexRoamDoc::GetPreview() const
{
    return m_preview;
}

bool CVexRoamDoc::OnNewDocument()
{
    if (!m_checkerRegistered) {
        m_checkerRegistered = true;
        StartScheduler();
    }
    if (m_list)
        m_list->DeleteAllItems();
    if (m_tree) {
        const CVexRTreeView::Root roots[] = {CVexRTreeView::MyInstruments, CVexRTreeView::MyMeasurements,
                                             CVexRTreeView::MyComputer};
        for (CVexRTreeView::Root root : roots)
            m_tree->DeleteChildren(root);
        for (CVexRTreeView::Root root : roots)
            m_tree->ResetItem(root);
    }
    return true;
}

bool CVexRoamDoc::OnOpenDocument(const std::string &path)
{
    // Loading ends the connections of the instruments now in the tree.
    if (m_tree)
        m_tree->DeleteInstrumentItems();
    // Texts of an earlier load that were never reconnected would otherwise be connected again.
    m_StoredConnections.clear();

    ConnectionTemplate content;
    TemplateStatus status = ReadConnectionTemplate(path, content);
    switch (status) {
    case TemplateStatus::Ok:
    case TemplateStatus::Damaged:
    case TemplateStatus::Unsupported:
        m_StoredConnections = std::move(content.connections);
        if (status != TemplateStatus::Ok)
            ShowMessage(TemplateMessage(status, path, content.header));
        SetPathName(path);
        return true;
    case TemplateStatus::CannotOpen:
    case TemplateStatus::NotCompoundFile:
    case TemplateStatus::NoContents:
    case TemplateStatus::HeaderDamaged:
        break;
    }
    ShowMessage(TemplateMessage(status, path, content.header));
    return false;
}

bool CVexRoamDoc::OnSaveDocument(const std::string &path)
{
    std::vector<std::string> connections;
    if (m_tree)
        connections = m_tree->InstrumentConnections();
    if (!WriteConnectionTemplate(path, connections)) {
        ShowMessage("The connection template " + path + " cannot be written.");
        return false;
    }
    SetPathName(path);
    return true;
}

void CVexRoamDoc::OnCloseDocument()
{
    if (m_closed)
        return;
    m_closed = true;
    StopScheduler();
}

void CVexRoamDoc::OnFileSave()
{
    std::string path = m_pathName;
    if (path.empty()) {
        QWidget *parent = m_tree ? m_tree->window() : nullptr;
        path = ChooseTemplateFile(parent, TemplateDialog::Save, m_title + kTemplateExtension);
        if (path.empty())
            return;
    }
    OnSaveDocument(path);
}

void CVexRoamDoc::OnConnect()
{
    WaitCursor wait;
    if (!m_Connecting && m_tree)
        m_tree->ConnectInstrument("?");
}

std::string CVexRoamDoc::StateDumpText() const
{
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "m_pConnection= 0x%" PRIxPTR " ",
                  reinterpret_cast<uintptr_t>(m_pConnection));
    std::vector<std::string> lines = {
        pointer,
        std::string("m_bRendering = ") + yesNo(m_bRendering),
        std::string("m_Connecting = ") + yesNo(m_Connecting),
        "m_sDestFolder= " + m_sDestFolder,
        "m_sVexPath   = " + m_sVexPath,
        listLine("m_CopyList   = ", m_CopyList, [](const FILE_ID &id) { return UnescapeListText(id.m_Path); }),
        listLine("m_ContextList = ", m_ContextList, [](const FILE_ID &id) { return id.m_Path; }),
        listLine("m_DeleteList = ", m_DeleteList, [](const FILE_ID &id) { return id.m_Path; }),
        listLine("m_ReportList = ", m_ReportList, [](const std::string &text) { return text; }),
    };
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

void CVexRoamDoc::DumpState()
{
    if (m_preview)
        m_preview->SetText(StateDumpText());
}

void CVexRoamDoc::StartScheduler()
{
    // The instrument scheduler and its connection checker (polled every 15 seconds with this
    // document and its tree view) come with the instrument work; they start here.
}

void CVexRoamDoc::StopScheduler()
{
    // The instrument work stops and waits for the scheduler's worker here.
}
