/*
 * Shows one list model through two stacked views, a table for Report and an icon view for the
 * other styles. Both views share the model and one selection model, so rows and selection survive
 * a change of style, and row commands can ask the table whichever view is visible. Header clicks
 * sort the model itself, with a remembered direction for each column. Presses, context menus and
 * drags from either view end in the same handlers, which pass the work on to the document, its
 * preview or a signal.
 */
#include "vexrlistview.h"

#include "browser/views/browserdocument.h"
#include "browser/views/vexrpreview.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace browser {

namespace {

/// An item view that writes a text over its empty area while the model has no rows.
template <class View>
class EmptyTextView : public View {
public:
    using View::View;
    QString emptyText;
    /// Starts a drag of the selection (the list's drag source).
    std::function<void()> beginDrag;

protected:
    // Replaces the view's built-in drag: the proposed actions are ignored, and nothing is dragged
    // while no handler is set.
    void startDrag(Qt::DropActions) override
    {
        if (beginDrag)
            beginDrag();
    }
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, so the text lands on top of the finished background.
        View::paintEvent(event);
        if (emptyText.isEmpty() || this->model() == nullptr || this->model()->rowCount() != 0)
            return;
        // An item view draws on its viewport, so the painter must be opened there and not on the
        // view.
        QPainter painter(this->viewport());
        painter.setPen(this->palette().color(QPalette::PlaceholderText));
        painter.drawText(this->viewport()->rect().adjusted(8, 8, -8, -8),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, emptyText);
    }
};

using EmptyTextTree = EmptyTextView<QTreeView>;
using EmptyTextList = EmptyTextView<QListView>;

} // namespace

CVexRListView::CVexRListView(BrowserDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("listView"));
    // Holds the direction of the next sort for each column. A std::array of bool starts without
    // defined values, so it is filled before the first sort.
    m_sortAscending.fill(true);

    m_details = new EmptyTextTree(this);
    m_details->setObjectName(QStringLiteral("listDetails"));
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setModel(&m_model);
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setSortIndicatorShown(false);
    m_details->header()->setStretchLastSection(true);

    m_icons = new EmptyTextList(this);
    m_icons->setObjectName(QStringLiteral("listIcons"));
    m_icons->setModel(&m_model);
    // Must follow both setModel calls: setModel gives a view a fresh selection model, and a shared
    // one has to belong to the same model.
    m_icons->setSelectionModel(m_details->selectionModel());
    m_icons->setUniformItemSizes(true);

    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_details), static_cast<QAbstractItemView *>(m_icons)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Needed on the icon view too: selectedRows reports only rows selected in all their
        // columns, and an icon click would otherwise select a single cell.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position in viewport coordinates, so the viewport does the
        // mapping; mapping from the view would be off by its frame and header.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { OnContextMenu(view->viewport()->mapToGlobal(pos)); });
        connect(view, &QAbstractItemView::pressed, this, &CVexRListView::onPressed);
    }
    connect(m_details->header(), &QHeaderView::sectionClicked, this, &CVexRListView::OnColumnClick);
    static_cast<EmptyTextTree *>(m_details)->beginDrag = [this] { emit dragRequested(); };
    static_cast<EmptyTextList *>(m_icons)->beginDrag = [this] { emit dragRequested(); };

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_icons);
    applyColumnWidths();
    // Needs the stack and both views in place, since it switches the current page and sets the
    // focus proxy.
    SetStyle(Report);
    InstallFileCommands();
}

QAbstractItemView *CVexRListView::CurrentView() const
{
    return m_style == Report ? static_cast<QAbstractItemView *>(m_details) : m_icons;
}

void CVexRListView::SetStyle(Style style)
{
    m_style = style;
    if (style != Report) {
        const bool large = style == Icon;
        m_icons->setViewMode(style == List ? QListView::ListMode : QListView::IconMode);
        m_icons->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
        m_icons->setFlow(style == List ? QListView::TopToBottom : QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setResizeMode(QListView::Adjust);
        m_icons->setMovement(style == List ? QListView::Static : QListView::Snap);
        m_icons->setWordWrap(large);
        m_icons->setTextElideMode(Qt::ElideRight);
        // Icon gets cells of 96x64 and SmallIcon 160x20; the empty size for List turns the grid
        // off, so none is left from an earlier style.
        m_icons->setGridSize(large ? QSize(96, 64) : (style == SmallIcon ? QSize(160, 20) : QSize()));
        m_icons->setSpacing(style == List ? 1 : 0);
    }
    // Read before the switch, because hiding the old page takes the focus away from it.
    const bool hadFocus = m_stack->currentWidget() && m_stack->currentWidget()->hasFocus();
    m_stack->setCurrentWidget(CurrentView());
    setFocusProxy(CurrentView());
    if (hadFocus)
        CurrentView()->setFocus();
}

void CVexRListView::Arrange()
{
    m_icons->doItemsLayout();
}

void CVexRListView::ClearList()
{
    m_model.ClearList();
    SetEmptyText(QString());
}

void CVexRListView::SetColumns(CListModel::ColumnSet set)
{
    m_model.SetColumns(set);
    applyColumnWidths();
}

void CVexRListView::applyColumnWidths()
{
    // The widths are meant for a font of 6 pixels' average width; a wider font widens them.
    const double scale = std::max(1.0, m_details->fontMetrics().averageCharWidth() / 6.0);
    for (int column = 0; column < CListModel::kColumnCount; ++column) {
        // A width of 0 hides the column. Others are scaled and rounded: with an average character
        // width of 9 the scale is 1.5, so 75 becomes 113 (112.5 + 0.5); a narrow font keeps the
        // scale at 1.
        const int width = CListModel::ColumnWidth(m_model.GetColumnSet(), column);
        m_details->setColumnHidden(column, width == 0);
        if (width != 0)
            m_details->header()->resizeSection(column, static_cast<int>(width * scale + 0.5));
    }
}

void CVexRListView::FitColumnToContents(int column)
{
    if (column < 0 || column >= CListModel::kColumnCount || m_details->isColumnHidden(column))
        return;
    QHeaderView *header = m_details->header();
    // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, hence the base
    // pointer.
    const QAbstractItemView *rows = m_details;
    const int fitting = std::max(rows->sizeHintForColumn(column), header->sectionSizeHint(column));
    if (fitting > header->sectionSize(column))
        header->resizeSection(column, fitting);
}

void CVexRListView::SetEmptyText(const QString &text)
{
    // Both views get the text, so it stays visible when the style changes while the list is empty.
    static_cast<EmptyTextTree *>(m_details)->emptyText = text;
    static_cast<EmptyTextList *>(m_icons)->emptyText = text;
    m_details->viewport()->update();
    m_icons->viewport()->update();
}

QString CVexRListView::GetEmptyText() const
{
    return static_cast<EmptyTextTree *>(m_details)->emptyText;
}

void CVexRListView::SortByColumn(int column)
{
    if (column < 0 || column >= CListModel::kColumnCount)
        return;
    // Neither the stored direction nor the header's arrow changes here, so a relisting can repeat
    // this call without reversing the order.
    m_model.SortRows(column, m_sortAscending[column]);
}

void CVexRListView::OnColumnClick(int column)
{
    if (column < 0 || column >= CListModel::kColumnCount)
        return;
    // The sort and the arrow both use the stored direction, so the flip must come last. A column's
    // first click sorts ascending and stores false; its next click sorts descending, even if other
    // columns were clicked in between.
    SortByColumn(column);
    m_details->header()->setSortIndicatorShown(true);
    m_details->header()->setSortIndicator(column, m_sortAscending[column] ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_sortAscending[column] = !m_sortAscending[column];
}

bool CVexRListView::IsSortAscending(int column) const
{
    return column >= 0 && column < static_cast<int>(m_sortAscending.size()) && m_sortAscending[column];
}

std::vector<int> CVexRListView::GetSelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_details->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives no promise of row order, so the rows are sorted here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CVexRListView::SelectRows(const std::vector<int> &rows)
{
    QItemSelectionModel *selection = m_details->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
        // Rows outside the model are skipped, and Rows extends the selection from column 0 to the
        // whole row.
        if (row >= 0 && row < m_model.GetCount())
            selection->select(m_model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The current row is the first one given, not the lowest: {5, 2} makes 5 current. NoUpdate
    // moves it without disturbing the selection just made.
    if (!rows.empty() && rows.front() >= 0 && rows.front() < m_model.GetCount())
        selection->setCurrentIndex(m_model.index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

void CVexRListView::ShowPreview(int row)
{
    CVexRPreview *preview = m_document ? m_document->GetPreview() : nullptr;
    // Without a document or preview, or for a row outside the model, the preview keeps what it
    // shows.
    if (preview == nullptr || row < 0 || row >= m_model.GetCount())
        return;
    CListModel::Columns columns;
    for (int column = 0; column < CListModel::kColumnCount; ++column)
        columns[column] = m_model.Text(row, column);
    preview->ShowRow(m_model.Record(row), columns, m_strCurrentFolder);
}

void CVexRListView::onPressed(const QModelIndex &index)
{
    // The exact comparison demands the left button alone, so a right press that opens the context
    // menu leaves the preview as it is.
    if (index.isValid() && QApplication::mouseButtons() == Qt::LeftButton)
        ShowPreview(index.row());
}

void CVexRListView::OnContextMenu(const QPoint &global)
{
    if (m_document)
        m_document->OnListContextMenu(this, global);
}

} // namespace browser
