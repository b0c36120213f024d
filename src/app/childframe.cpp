/*
 * Builds one browser window from a tree, a list and a text preview on two nested splitters, and
 * binds them to the document it owns. Focus changes reach setActivePane, which remembers the pane;
 * ActiveView and Route turn that into the order in which command maps are offered. Resizes of the
 * splitters come through eventFilter to layOut, which starts from ideal sizes that a drag of a
 * handle replaces. The views must exist before the document gets them, and the document is closed
 * while they still do.
 */
#include "childframe.h"

#include "browser/actions/commandtable.h"
#include "browser/commands/manual.h"
#include "browser/models/listmodel.h"
#include "browser/vexroamdoc.h"
#include "browser/views/previewprint.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

using browser::CListModel;
using browser::CommandMap;
using browser::CommandTarget;
using browser::CommandUI;
using browser::CVexRListView;
using browser::CVexRoamDoc;
using browser::CVexRPreview;
using browser::CVexRTreeView;
using browser::DisplayName;
using browser::ID_FILE_PRINT;
using browser::ID_FILE_PRINT_SETUP;
using browser::ID_HELP;
using browser::ID_HELP_FINDER;
using browser::ID_NEXT_PANE;
using browser::ID_PREV_PANE;
using browser::ID_SELECT_DISPLAY_FONT;
using browser::ID_SELECT_PRINTER_FONT;
using browser::ID_VIEW_BYNAME;
using browser::ID_VIEW_DETAILS;
using browser::ID_VIEW_LARGEICON;
using browser::ID_VIEW_LINEUP;
using browser::ID_VIEW_LIST;
using browser::ID_VIEW_SMALLICON;
using browser::OpenManual;
using browser::PrintPreviewText;
using browser::RunPrintSetup;
using browser::SelectDisplayFont;
using browser::SelectPrinterFont;
using browser::TreeItem;

namespace app {

CChildFrame::CChildFrame(std::unique_ptr<CVexRoamDoc> document, QWidget *parent)
    : QMdiSubWindow(parent), m_document(std::move(document))
{
    setObjectName(QStringLiteral("childFrame"));
    // Closing the window deletes the frame, and with it the document it owns.
    setAttribute(Qt::WA_DeleteOnClose);

    // The outer splitter has no parent until setWidget takes it. Widgets become panes in the order
    // they are created: tree before inner splitter, list before preview.
    m_outer = new QSplitter(Qt::Horizontal);
    m_outer->setObjectName(QStringLiteral("outerSplitter"));
    m_outer->setChildrenCollapsible(false);
    m_tree = new CVexRTreeView(m_document.get(), m_outer);
    m_inner = new QSplitter(Qt::Vertical, m_outer);
    m_inner->setObjectName(QStringLiteral("innerSplitter"));
    m_list = new CVexRListView(m_document.get(), m_inner);
    m_preview = new CVexRPreview(m_document.get(), m_inner);
    // Both panes must be in place here, since a stretch factor is set through the index of an
    // existing pane. Factor 0 leaves the first pane alone, 1 gives added space to the second.
    for (QSplitter *splitter : {m_outer, m_inner}) {
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->installEventFilter(this);
    }
    // The signal comes from a moved handle, not from setSizes, so a pane that layOut squeezes in a
    // small window does not lose its ideal size.
    connect(m_outer, &QSplitter::splitterMoved, this, [this](int pos) { m_treeIdeal = pos; });
    connect(m_inner, &QSplitter::splitterMoved, this, [this](int pos) {
        m_listIdeal = pos;
        m_listMoved = true;
    });
    setWidget(m_outer);
    // The caption follows the folder the tree selects; it changes before the folder is listed,
    // so the hub that SetViews wires comes after it.
    connect(m_tree, &CVexRTreeView::itemActivated, this,
            [this](TreeItem *, const QString &title) { setWindowTitle(title); });
    m_document->SetViews(m_tree, m_list, m_preview);
    m_activePane = m_tree;

    // A template's name is bytes: one that is no UTF-8 shows escaped, as the tree's captions do.
    setWindowTitle(DisplayName(m_document->GetTitle()));
    connect(m_document.get(), &CVexRoamDoc::titleChanged, this,
            [this] { setWindowTitle(DisplayName(m_document->GetTitle())); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { setActivePane(now); });
    watchCommandStates();

    addViewStyleCommands();
    Commands().On(ID_NEXT_PANE, [this] { activateNextPane(1); });
    Commands().On(ID_PREV_PANE, [this] { activateNextPane(-1); });
    Commands().On(ID_HELP_FINDER, [] { OpenManual(); });
    Commands().On(ID_HELP, [] { OpenManual(); });
    addPrintCommands();
}

void CChildFrame::addPrintCommands()
{
    // Printing prints the preview's text; with nothing in the preview there is nothing to print.
    Commands().On(
        ID_FILE_PRINT, [this] { PrintPreviewText(this, m_preview->GetText(), m_preview->PrintFont()); },
        [this](CommandUI &ui) { ui.enabled = !m_preview->GetText().empty(); });
    Commands().On(ID_FILE_PRINT_SETUP, [this] { RunPrintSetup(this); });
    Commands().On(ID_SELECT_DISPLAY_FONT, [this] { SelectDisplayFont(*m_preview); });
    Commands().On(
        ID_SELECT_PRINTER_FONT, [this] { SelectPrinterFont(*m_preview); },
        [this](CommandUI &ui) { ui.checked = m_preview->PrinterFont().has_value(); });
}

void CChildFrame::watchCommandStates()
{
    const auto changed = [this] { emit commandStatesChanged(); };
    connect(m_tree, &CVexRTreeView::currentItemChanged, this, changed);
    // Connecting and disconnecting instruments add and remove tree items.
    connect(m_tree->model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_tree->model(), &QAbstractItemModel::rowsRemoved, this, changed);
    // This watches the selection model the view has now. Giving the view another model would make
    // Qt create a new selection model, and the connection would have to be made again.
    connect(m_list->DetailsView()->selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
    CListModel *rows = &m_list->Model();
    connect(rows, &QAbstractItemModel::modelReset, this, changed);
    connect(rows, &QAbstractItemModel::rowsInserted, this, changed);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(rows, &QAbstractItemModel::layoutChanged, this, changed);
    connect(m_document.get(), &CVexRoamDoc::titleChanged, this, changed);
    connect(m_preview, &QPlainTextEdit::textChanged, this, changed);
    // Copy follows the preview's selection.
    connect(m_preview, &QPlainTextEdit::selectionChanged, this, changed);
}

CChildFrame::~CChildFrame()
{
    // Nothing may reach this frame's handlers while its parts go.
    disconnect(qApp, nullptr, this, nullptr);
    m_outer->removeEventFilter(this);
    m_inner->removeEventFilter(this);
    // Both sides still exist here: m_document is deleted right after this body, the child views
    // later by the base class's destructor.
    m_document->OnCloseDocument();
}

// With ideal 600, a line spacing of 15 and keepSecond, a total of 900 gives 600 and 300. A total
// of 500 gives 410 and 90, as six lines take 90 and a third would be 166. A total of 120 gives 80
// and 40, where the third is the smaller limit.
void CChildFrame::layOut(QSplitter *splitter, int ideal, bool keepSecond)
{
    const int total = std::max(0, (splitter->orientation() == Qt::Horizontal ? splitter->width()
                                                                               : splitter->height()) -
                                      splitter->handleWidth());
    int first = std::min(ideal, total);
    if (keepSecond) {
        // A few lines of the second pane stay in sight (at most a third of the height).
        const int lines = 6 * splitter->widget(1)->fontMetrics().lineSpacing();
        first = std::min(first, total - std::min(total / 3, lines));
    }
    splitter->setSizes({first, total - first});
}

bool CChildFrame::eventFilter(QObject *watched, QEvent *event)
{
    // As a static splitter: the first pane keeps its ideal size while it fits, the second takes
    // the rest.
    if (event->type() == QEvent::Resize) {
        if (watched == m_outer)
            layOut(m_outer, m_treeIdeal);
        else if (watched == m_inner)
            layOut(m_inner, m_listIdeal, !m_listMoved);
    }
    // The event is only observed: the splitter still has to get it, and the base class filters
    // events of its own.
    return QMdiSubWindow::eventFilter(watched, event);
}

std::vector<QWidget *> CChildFrame::panes() const
{
    return {m_tree, m_list, m_preview};
}

void CChildFrame::setActivePane(QWidget *now)
{
    // Focus often lands on a child of a pane, hence the ancestor test. No focus, or focus in a
    // menu or dialog, matches no pane and keeps the last one, so commands chosen there still go to
    // it.
    for (QWidget *pane : panes()) {
        if (now != nullptr && (now == pane || pane->isAncestorOf(now)))
            m_activePane = pane;
    }
}

void CChildFrame::activateNextPane(int step)
{
    std::vector<QWidget *> all = panes();
    auto it = std::find(all.begin(), all.end(), m_activePane);
    int index = it == all.end() ? 0 : static_cast<int>(it - all.begin());
    const int count = static_cast<int>(all.size());
    // Adding count keeps the sum from going negative: from the tree (0) with step -1, (0 - 1 + 3)
    // % 3 is 2, the preview; from there step 1 gives 6 % 3, the tree again.
    QWidget *next = all[(index + step + count) % count];
    next->setFocus(Qt::OtherFocusReason);
    // Set here too, because in a window that is not active setFocus takes effect later and
    // focusChanged does not come yet.
    m_activePane = next;
}

CommandTarget *CChildFrame::ActiveView() const
{
    if (m_activePane == m_list)
        return m_list;
    if (m_activePane == m_preview)
        return m_preview;
    return m_tree;
}

std::vector<const CommandMap *> CChildFrame::Route() const
{
    // The maps stay with their owners and the first entry depends on the active pane, so the list
    // is built anew for each call and is not to be kept.
    return {&ActiveView()->Commands(), &m_document->Commands(), &Commands()};
}

void CChildFrame::addViewStyleCommands()
{
    const std::pair<int, CVexRListView::Style> styles[] = {
        {ID_VIEW_SMALLICON, CVexRListView::SmallIcon},
        {ID_VIEW_LARGEICON, CVexRListView::Icon},
        {ID_VIEW_LIST, CVexRListView::List},
        {ID_VIEW_DETAILS, CVexRListView::Report},
    };
    for (const auto &[id, style] : styles) {
        // A plain copy, because lambdas cannot capture a structured binding before C++20; the
        // handlers hold it by value, as they outlive this loop and its table.
        const CVexRListView::Style s = style;
        Commands().On(
            id,
            [this, s] {
                if (m_list)
                    m_list->SetStyle(s);
            },
            [this, s](CommandUI &ui) {
                ui.enabled = m_list != nullptr;
                ui.checked = m_list != nullptr && m_list->GetStyle() == s;
            });
    }
    Commands().On(
        ID_VIEW_LINEUP,
        [this] {
            if (m_list)
                m_list->Arrange();
        },
        [this](CommandUI &ui) {
            ui.enabled = m_list != nullptr && (m_list->GetStyle() == CVexRListView::Icon ||
                                               m_list->GetStyle() == CVexRListView::SmallIcon);
        });
    // Sorting by name is offered and changes nothing.
    Commands().On(
        ID_VIEW_BYNAME, [] {}, [this](CommandUI &ui) { ui.enabled = m_list != nullptr; });
}

} // namespace app
