/*
 * Fills a list with the instruments ListWorld finds in the world folder and hands back the
 * connection text of the current one. The constructor does all the filling; afterwards only the
 * selection changes. Row n of the tree stands for element n of m_instruments, and chosenConnection
 * relies on this match to get from the current row to its connection. The OK button and the double
 * click both ask chosenConnection, so they accept under the same condition.
 */
#include "platform/vexsrv/connectiondialog_p.h"

#include "common/displaytext.h"
#include "common/listtext.h"
#include "platform/vexsrv/manifest_p.h"
#include "platform/vexsrv/world_p.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

namespace vexsrv {

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

/// A text from the world's folders (a folder name, a manifest's value) as plain text: bytes
/// that are no UTF-8, control characters and the marks that turn the direction of the text
/// around them are shown escaped, so "evil\u202Etxt.exe" never reads "evilexe.txt".
QString Shown(const std::string &text)
{
    return QString::fromStdString(common::ShownName(text));
}

/// The lower-case model names of @p models; empty for all.
std::set<std::string> ModelSet(const std::string &models)
{
    std::set<std::string> names;
    const CMultiArray list(models);
    for (int i = 0; i < list.GetCount(); ++i) {
        const std::string name = LowerAscii(Trimmed(list.GetAt(i).GetText()));
        // Blank elements are dropped, so a list text holding nothing else gives the empty set,
        // which the constructor takes as "no filter".
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

} // namespace

ConnectionDialog::ConnectionDialog(const std::string &world, const std::string &request,
                                   const std::string &models, QWidget *parent)
    : QDialog(parent), m_list(new QTreeWidget(this)), m_message(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Connect instrument"));
    m_list->setObjectName("instrumentList");
    m_message->setObjectName("message");
    m_message->setTextFormat(Qt::PlainText); // the instrument server's texts, never markup
    m_message->setWordWrap(true);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("Instrument"), tr("Model"), tr("Connection"), tr("Serial"), tr("Status")});

    std::string error;
    const std::set<std::string> wanted = ModelSet(models);
    // An instrument with an error passes whatever its model, so the user still sees why it cannot
    // be chosen. Filtering comes before the rows are made, which keeps row and element numbers
    // equal.
    for (WorldInstrument &instrument : ListWorld(world, error))
        if (wanted.empty() || !instrument.error.empty() || wanted.count(instrument.model))
            m_instruments.push_back(std::move(instrument));

    // A connection made before (a stored template) names its instrument: preselect it.
    std::string preselect;
    FindInstrumentOption(CMultiArray(request), preselect);
    for (const WorldInstrument &instrument : m_instruments) {
        const bool usable = instrument.error.empty();
        auto *row = new QTreeWidgetItem(m_list, {Shown(instrument.id), Shown(instrument.model),
                                                 Shown(instrument.port), Shown(instrument.serial),
                                                 usable ? Shown(instrument.status) : tr("Not usable")});
        if (!usable) {
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            // Tool tips detect rich text by themselves; the conversion escapes the reason, so
            // markup in it shows as plain characters.
            for (int column = 0; column < m_list->columnCount(); ++column)
                row->setToolTip(column,
                                Qt::convertFromPlainText(Shown(instrument.error), Qt::WhiteSpaceNormal));
        }
        // With nothing to preselect, the first usable row becomes current, and the later ones then
        // find a current item and leave it. When the request names an instrument that is missing
        // or not usable, this loop selects no row rather than a different instrument.
        if (usable && (instrument.id == preselect || (preselect.empty() && !m_list->currentItem())))
            m_list->setCurrentItem(row);
    }
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);

    if (!error.empty())
        m_message->setText(Q(error));
    else if (m_instruments.empty())
        m_message->setText(tr("No instrument of the models asked for in %1").arg(Q(world)));
    else
        m_message->setText(tr("Choose the instrument to connect (instruments in %1).").arg(Q(world)));
    // The reasons are added below whichever message was chosen above, one line for each broken
    // instrument.
    for (const WorldInstrument &instrument : m_instruments)
        if (!instrument.error.empty())
            m_message->setText(m_message->text() + "\n" + Shown(instrument.error));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_list);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!chosenConnection().empty())
            accept();
    });
    connect(m_list, &QTreeWidget::currentItemChanged, this, &ConnectionDialog::updateButtons);
    // The rows were selected before currentItemChanged was connected, so OK gets its first state
    // from this call.
    updateButtons();
    resize(620, 320);
}

std::string ConnectionDialog::chosenConnection() const
{
    // Without a current item the row is -1, and the test below returns before the cast could turn
    // that into a huge index. Sorting the tree or adding rows elsewhere would break the lookup.
    const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    if (row < 0 || !m_instruments[static_cast<std::size_t>(row)].error.empty())
        return {};
    return m_instruments[static_cast<std::size_t>(row)].connection;
}

void ConnectionDialog::updateButtons()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!chosenConnection().empty());
}

} // namespace vexsrv
