/*
 * Shows the folder and instrument tree and turns what the user does in it into signals and
 * document calls. Expanding an item fills PC folders at once through the model, but only announces
 * instrument items. A change of the current item runs through currentItemChanged to OnSelChanged,
 * which builds the caption and emits itemActivated. Operations that rebuild a branch while its
 * item may stay current emit listRequested as well, since an unchanged selection sends no signal.
 * Refresh and Delete share CollapseAndReset to empty a branch and fill it again.
 */
#include "vexrtreeview.h"

#include "browser/actions/commandmenu.h"
#include "browser/actions/commandtable.h"
#include "browser/models/listmodel.h"
#include "browser/views/browserdocument.h"
#include "browser/views/pcdeletion.h"
#include "common/appservices.h"
#include "common/fileid.h"
#include "common/listtext.h"
#include "common/pathutil.h"

#include <QHeaderView>
#include <QKeyEvent>

using common::WaitCursor;
namespace fileflags = common::fileflags;

namespace browser {

CVexRTreeView::CVexRTreeView(BrowserDocument *document, QWidget *parent)
    : QTreeView(parent), m_document(document), m_model(new TreeModel(this))
{
    setObjectName(QStringLiteral("treeView"));
    // setModel installs a new selection model, so the connection to selectionModel() below has to
    // come after it.
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderHidden(true);
    // Long names scroll sideways instead of being cut short.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Filling hangs on this signal alone when a branch opens, so it must be connected before the
    // constructor's last step expands a root.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        WaitCursor wait;
        ExpandItem(m_model->ItemAt(index));
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                emit currentItemChanged(m_model->ItemAt(current), m_model->ItemAt(previous));
            });
    connect(this, &CVexRTreeView::currentItemChanged, this,
            [this](TreeItem *current, TreeItem *) { OnSelChanged(current); });
    // An item view reports this position in viewport coordinates, so it is the viewport that maps
    // it to the screen.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { OnContextMenu(viewport()->mapToGlobal(pos)); });

    Commands().On(ID_REFRESH, [this] { OnRefresh(); });
    Commands().On(
        ID_DELETE, [this] { OnDelete(); },
        [this](CommandUI &ui) {
            const TreeItem *item = currentItem();
            ui.enabled = item != nullptr && item != m_model->RootItem(MyComputer) &&
                         item != m_model->RootItem(MyMeasurements);
        });
    // Both commands are registered with an empty action and stay disabled whatever is selected.
    for (int id : {ID_NEW_FOLDER, ID_RENAME})
        Commands().On(
            id, [] {}, [](CommandUI &ui) { ui.enabled = false; });

    // The model's roots are filled on their first expansion; "My Instruments" opens at once.
    SetExpanded(m_model->RootItem(MyInstruments), true);
}

CVexRTreeView::~CVexRTreeView() = default;

TreeItem *CVexRTreeView::currentItem() const
{
    return m_model->ItemAt(currentIndex());
}

// A null item becomes an invalid index, which leaves the view without a current item.
void CVexRTreeView::setCurrentItem(TreeItem *item)
{
    setCurrentIndex(item ? item->index() : QModelIndex());
}

TreeItem *CVexRTreeView::itemAt(const QPoint &point) const
{
    return m_model->ItemAt(indexAt(point));
}

QRect CVexRTreeView::visualItemRect(const TreeItem *item) const
{
    return item ? visualRect(item->index()) : QRect();
}

void CVexRTreeView::SetExpanded(TreeItem *item, bool expanded)
{
    if (item != nullptr)
        setExpanded(item->index(), expanded);
}

bool CVexRTreeView::IsExpanded(const TreeItem *item) const
{
    return item != nullptr && isExpanded(item->index());
}

void CVexRTreeView::ResetItem(TreeItem *item)
{
    TreeModel::ResetItem(item);
}

// Only direct children of "My Instruments" stand for an instrument the document knows; deeper
// items are just removed. The id is read from the item, so ForgetInstrument has to run before
// RemoveItem.
void CVexRTreeView::DeleteItem(TreeItem *item)
{
    // The node's instrument leaves the document with it.
    if (item != nullptr && item->parent() == m_model->RootItem(MyInstruments) && m_document != nullptr)
        m_document->ForgetInstrument(TreeModel::ItemId(item));
    m_model->RemoveItem(item);
}

void CVexRTreeView::DeleteChildren(TreeItem *item)
{
    if (item == nullptr)
        return;
    // Removing a child moves the others up, so index 0 is always the next one. Going through
    // DeleteItem lets the document forget each instrument on the way.
    while (item->childCount() > 0)
        DeleteItem(item->child(0));
}

// The order matters: QTreeView emits expanded only when a collapsed item opens, and that signal
// does the refill. Without collapsing first, an open item would end up empty; without the reset,
// its filled mark would still be set when it opens.
void CVexRTreeView::CollapseAndReset(TreeItem *item)
{
    if (item == nullptr)
        return;
    SetExpanded(item, false);
    DeleteChildren(item);
    ResetItem(item);
    SetExpanded(item, true);
}

void CVexRTreeView::ExpandItem(TreeItem *item)
{
    if (m_model->IsPcItem(item))
        m_model->FillPcItem(item);
    else if (m_model->IsInstrumentItem(item))
        emit instrumentItemExpanding(item);
}

void CVexRTreeView::SyncPcChildren(TreeItem *item)
{
    // A selection inside a folder that is gone moves up to the item first.
    m_model->SyncPcChildren(item, [this, item](TreeItem *leaving) {
        // Walks from the current item up to its root. With c selected inside b inside a, and a
        // leaving, the third step matches and the selection moves to the synced item. If the
        // leaving item is not on that path, the selection stays.
        for (const TreeItem *at = currentItem(); at != nullptr; at = at->parent()) {
            if (at == leaving) {
                setCurrentItem(item);
                return;
            }
        }
    });
}

void CVexRTreeView::OnHomeFolderChanged()
{
    TreeItem *home = m_model->RootItem(MyMeasurements);
    // Both states are noted before anything changes, because the steps below collapse the root and
    // delete the items they were read from.
    const bool selectedInside = m_model->IsPcItem(currentItem()) && TreeModel::RootOf(currentItem()) == home;
    const bool expanded = IsExpanded(home);
    // Moves the selection off the children before they are deleted, so the view does not pick a
    // replacement itself.
    if (selectedInside && currentItem() != home)
        setCurrentItem(home);
    SetExpanded(home, false);
    DeleteChildren(home);
    ResetItem(home);
    if (expanded)
        SetExpanded(home, true);
    // When the root was already current, no selection change took place, so the new folder's
    // listing is asked for explicitly.
    if (selectedInside)
        emit listRequested(home, false);
}

void CVexRTreeView::OnSelChanged(TreeItem *item)
{
    // The title always follows the selected item; "My Instruments" itself, and no item, show
    // the document's name.
    std::string title;
    if (m_model->IsPcItem(item)) {
        title = m_model->GetPcPath(item, true);
    } else if (m_model->IsInstrumentItem(item) && item != m_model->RootItem(MyInstruments)) {
        title = m_model->GetInstrumentPath(item, true);
    }
    // "[My Computer] " names a root with an empty path.
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    // Without a document the caption stays empty.
    if (title.empty() && m_document)
        title = m_document->GetTitle();
    emit itemActivated(item, DisplayName(title));
}

void CVexRTreeView::OnRefresh()
{
    TreeItem *item = currentItem();
    if (item == nullptr || item == m_model->RootItem(MyInstruments))
        return;
    // The item itself survives this and stays current, so the signal after it is what gets the
    // list filled again.
    CollapseAndReset(item);
    emit listRequested(item, true);
}

void CVexRTreeView::OnDelete()
{
    TreeItem *item = currentItem();
    if (item == nullptr || m_document == nullptr)
        return;
    // The parent is taken now because refilling it later removes the item.
    TreeItem *parent = item->parent();
    m_document->ClearCopyList();
    if (m_model->IsInstrumentItem(item)) {
        // The tree is rebuilt only when the command reports success; a false result, or no command
        // object, leaves the branch as it is.
        if (m_instrumentCommands && m_instrumentCommands->DeleteInstrumentItem(item)) {
            CollapseAndReset(parent);
            setCurrentItem(parent);
            emit listRequested(parent, false);
        }
        return;
    }
    // Roots have no parent, and the children of "My Computer" are drives; neither can be deleted
    // here.
    if (!m_model->IsPcItem(item) || parent == nullptr || parent == m_model->RootItem(MyComputer))
        return;
    const std::string path = m_model->GetPcPath(item, false);
    m_document->SetCopyList({{0, fileflags::PcItem | fileflags::Folder, EscapeListText(path), {}, {}}});
    // The item is drawn in the disabled text colour while the question is open and the deletion
    // runs. Its old brush goes back before the parent is refilled, while the item still exists.
    const QBrush normal = item->foreground();
    item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    // The list's question: what goes, from which folder, and that it goes to the trash.
    const PcDeletion deletion({path});
    const bool deleted = deletion.Ask();
    if (deleted)
        deletion.Run();
    item->setForeground(normal);
    m_document->ClearCopyList();
    if (deleted) {
        // The branch is read again from the parent, then the parent becomes current in place of
        // the removed item.
        CollapseAndReset(parent);
        setCurrentItem(parent);
        emit listRequested(parent, false);
    }
}

FileSelection CVexRTreeView::SelectedFiles(const TreeItem *item) const
{
    FileSelection selection;
    if (m_document == nullptr || item == nullptr)
        return selection;
    FILE_ID id;
    if (m_model->IsPcItem(item)) {
        // "My Computer" and its drives give an empty selection. "My Measurements" passes this
        // test, so it is returned as an ordinary folder with its path.
        if (item == m_model->RootItem(MyComputer) || item->parent() == m_model->RootItem(MyComputer))
            return selection;
        id = {0,
              fileflags::PcItem | fileflags::Folder,
              EscapeListText(m_model->GetPcPath(item, false)),
              {},
              {}};
        selection.kind = 2;
    } else if (m_model->IsInstrumentItem(item)) {
        if (item == m_model->RootItem(MyInstruments))
            return selection;
        // A direct child of "My Instruments" is named by its connection: for the connection text C
        // the entry is "{vexsrv,{C}}". Deeper items carry their instrument path in a single pair
        // of braces.
        if (item->parent() == m_model->RootItem(MyInstruments)) {
            id = {0,
                  fileflags::MeasurementData | fileflags::Instrument,
                  "{vexsrv,{" + m_document->ItemConnection(item) + "}}",
                  {},
                  {}};
            selection.kind = 2;
        } else {
            id = {0, fileflags::MeasurementData, "{" + m_model->GetInstrumentPath(item, false) + "}", {}, {}};
            selection.kind = 1;
        }
    } else {
        return selection;
    }
    selection.items.push_back(std::move(id));
    return selection;
}

int CVexRTreeView::GetSelectedFileIds(const TreeItem *item)
{
    if (m_document == nullptr)
        return 0;
    FileSelection selection = SelectedFiles(item);
    // The copy list is replaced even when the selection is empty, which clears an earlier one.
    // Only the items are moved out, so the kind can still be returned.
    m_document->SetCopyList(std::move(selection.items));
    return selection.kind;
}

void CVexRTreeView::SelectChild(TreeItem *item, const std::string &name)
{
    if (item == nullptr)
        return;
    setFocus();
    SetExpanded(item, true);
    // Returns the first child with exactly this name, or null; it is run again after a refill.
    auto findChild = [item, &name]() -> TreeItem * {
        for (int i = 0; i < item->childCount(); ++i) {
            if (TreeModel::ItemName(item->child(i)) == name)
                return item->child(i);
        }
        return nullptr;
    };
    TreeItem *child = findChild();
    if (child == nullptr) {
        // The folder may be new since the item was filled.
        ResetItem(item);
        // Called directly because the item is already expanded, so expanding it again would emit
        // no signal. For an instrument item this only emits instrumentItemExpanding, so the second
        // search finds just what a slot has added by the time the emit returns.
        ExpandItem(item);
        child = findChild();
        if (child == nullptr)
            return;
    }
    setCurrentItem(child);
}

CommandMenu CVexRTreeView::ContextMenuFor(const TreeItem *item) const
{
    CommandMenu menu;
    if (item == nullptr)
        return menu;
    // Cases go from the root to its nodes to deeper instrument items, since the later tests are
    // broader; what remains is a PC item. A node has an empty menu when no instrument commands are
    // set.
    if (item == m_model->RootItem(MyInstruments)) {
        menu.items = {ID_MENU_CONNECT};
    } else if (item->parent() == m_model->RootItem(MyInstruments)) {
        if (m_instrumentCommands)
            menu = m_instrumentCommands->NodeMenu(item);
    } else if (m_model->IsInstrumentItem(item)) {
        menu.items = {ID_SEND_TO_MY_MEASUREMENTS, ID_SEPARATOR, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                      ID_SEPARATOR, ID_DELETE};
    } else {
        menu.items = {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_DELETE, ID_NEW_FOLDER, ID_RENAME};
        menu.grayed = {ID_NEW_FOLDER};
        // Roots and drives can be copied from and pasted into, but not cut, deleted or renamed.
        if (item->parent() == nullptr || item->parent() == m_model->RootItem(MyComputer))
            menu.grayed.insert({ID_DELETE, ID_RENAME, ID_EDIT_CUT});
    }
    menu.grayed.insert(ID_RENAME);
    return menu;
}

void CVexRTreeView::OnContextMenu(const QPoint &global)
{
    if (m_document && (m_document->m_Connecting || m_document->m_bRendering))
        return;
    // The menu is for the current item, not for whatever lies at the given position. None opens
    // while the document is connecting or rendering.
    ShowCommandMenu(this, ContextMenuFor(currentItem()), global);
}

bool CVexRTreeView::event(QEvent *event)
{
    // Tab is caught here because QWidget::event uses it to move the focus before keyPressEvent
    // would see it. Shift+Tab arrives as Key_Backtab and keeps its usual effect. The pane is held
    // by a QPointer, so once it is destroyed Tab also behaves as usual.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        if (m_nextPane) {
            m_nextPane->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QTreeView::event(event);
}

// The base class is not called, so the view starts no drag of its own; it only signals, and only
// when an item is current.
void CVexRTreeView::startDrag(Qt::DropActions)
{
    if (currentItem() != nullptr)
        emit dragRequested();
}

} // namespace browser
