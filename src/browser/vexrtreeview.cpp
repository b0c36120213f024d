#include "vexrtreeview.h"

namespace {

constexpr int kConnectionRole = Qt::UserRole + 1;

} // namespace

CVexRTreeView::CVexRTreeView(CVexRoamDoc *document, QWidget *parent)
    : QTreeWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("treeView"));
    setHeaderHidden(true);
    for (const char *name : {"My Instruments", "My Measurements", "My Computer"}) {
        auto *root = new QTreeWidgetItem(this, QStringList(QString::fromUtf8(name)));
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

QTreeWidgetItem *CVexRTreeView::RootItem(Root root) const
{
    return topLevelItem(root);
}

void CVexRTreeView::DeleteChildren(Root root)
{
    qDeleteAll(RootItem(root)->takeChildren());
}

void CVexRTreeView::ResetItem(Root root)
{
    QTreeWidgetItem *item = RootItem(root);
    item->setExpanded(false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void CVexRTreeView::InsertInstrumentItem(const std::string &label, const std::string &connection)
{
    auto *item = new QTreeWidgetItem(RootItem(MyInstruments), QStringList(QString::fromStdString(label)));
    item->setData(0, kConnectionRole, QString::fromStdString(connection));
}

std::vector<std::string> CVexRTreeView::InstrumentConnections() const
{
    std::vector<std::string> connections;
    QTreeWidgetItem *root = RootItem(MyInstruments);
    for (int i = 0; i < root->childCount(); ++i) {
        QVariant connection = root->child(i)->data(0, kConnectionRole);
        if (connection.isValid())
            connections.push_back(connection.toString().toStdString());
    }
    return connections;
}

void CVexRTreeView::ConnectInstrument(const std::string &request)
{
    // Connecting comes with the instrument client; until then there is nothing to connect to.
    (void)request;
}
