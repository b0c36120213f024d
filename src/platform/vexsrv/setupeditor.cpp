/*
 * Turns a setup template and a setup text into an editable two-column table, and the table back
 * into setup text. The constructor parses the setup, merges it with the template into rows and
 * gives each row a combo box or a line edit. From then on the widgets hold the values, and setup()
 * reads them afresh on each call. OK and Cancel only set the dialog's result, so the caller
 * decides whether to use setup().
 */
#include "platform/vexsrv/setupeditor_p.h"

#include "common/listtext.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vexsrv {

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// One table line in the making. Empty choices mean free text; the value stays empty when the setup
// does not name the setting.
struct Row {
    std::string name;
    std::string value;
    std::vector<std::string> choices;
};

/// The rows: the template's values in its order, then setup values it does not name.
std::vector<Row> MakeRows(const std::string &setupTemplate, const SetupValues &setup)
{
    std::vector<Row> rows;
    const CMultiArray list(setupTemplate);
    for (int i = 0; i < list.GetCount(); ++i) {
        const CMultiArray entry = list.GetAt(i);
        Row row;
        row.name = UnescapeListText(entry.GetAt(0).GetValue());
        if (row.name.empty())
            continue;
        const CMultiArray choices = entry.GetAt(1);
        for (int k = 0; k < choices.GetCount(); ++k) {
            const std::string choice = UnescapeListText(choices.GetAt(k).GetValue());
            if (!choice.empty())
                row.choices.push_back(choice);
        }
        rows.push_back(row);
    }
    for (const auto &[name, value] : setup) {
        // Init-captures: clang 14 refuses a lambda that captures a structured binding itself.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&settingName = name](const Row &r) { return r.name == settingName; });
        // A setting the template lacks gets a row without choices, so it stays editable and is not
        // lost when the setup is written back.
        if (it == rows.end())
            it = rows.insert(rows.end(), Row{name, {}, {}});
        // A name that occurs twice in the setup finds the same row again, so its last value wins.
        it->value = value;
    }
    return rows;
}

/// "model=vex575, serial=3001234, ..." from the instrument data text.
QString DataSummary(const std::string &instrumentData)
{
    QStringList parts;
    const CMultiArray list(instrumentData);
    // Sub-lists are skipped: the "{memories,...}" element of the server's reply does not show up
    // in the summary.
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i).IsValue())
            parts << Q(UnescapeListText(list.GetAt(i).GetValue()));
    return parts.join(", ");
}

} // namespace

SetupEditor::SetupEditor(const std::string &options, const std::string &instrumentData,
                         const std::string &setupTemplate, const std::string &setup, QWidget *parent)
    : QDialog(parent), m_table(new QTableWidget(this))
{
    setWindowTitle(tr("Instrument setup"));
    SetupValues values;
    std::string ignored;
    // The result is ignored on purpose of opening anyway: after a bad item, values still holds the
    // pairs read before it, and the other template rows start empty.
    ParseSetupText(setup, values, ignored);
    const std::vector<Row> rows = MakeRows(setupTemplate, values);

    auto *title = new QLabel(this);
    title->setObjectName("instrument");
    title->setTextFormat(Qt::PlainText); // the instrument's own texts, never markup
    title->setWordWrap(true);
    title->setText(Q(options) + "\n" + DataSummary(instrumentData));
    m_table->setObjectName("setupValues");
    m_table->setColumnCount(2);
    m_table->setRowCount(static_cast<int>(rows.size()));
    m_table->setHorizontalHeaderLabels({tr("Setting"), tr("Value")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const Row &row = rows[static_cast<std::size_t>(r)];
        auto *name = new QTableWidgetItem(Q(row.name));
        // Names are read-only because setup() takes them back from these cells as the keys.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(r, 0, name);
        if (row.choices.empty()) {
            m_table->setCellWidget(r, 1, new QLineEdit(Q(row.value), m_table));
            continue;
        }
        auto *box = new QComboBox(m_table);
        for (const std::string &choice : row.choices)
            box->addItem(Q(choice));
        // A current value outside the choices is added as one more, so that pressing OK does not
        // change it. The match is exact and respects case: "high" is added beside "High".
        if (!row.value.empty() && box->findText(Q(row.value)) < 0)
            box->addItem(Q(row.value));
        // With no current value the first choice is selected, and setup() then returns it like a
        // value the user picked.
        box->setCurrentText(Q(row.value.empty() ? row.choices.front() : row.value));
        m_table->setCellWidget(r, 1, box);
    }
    m_table->resizeColumnToContents(0);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(460, 360);
}

// Walks the rows from top to bottom, so the text keeps the table's order. The kind of cell widget
// tells how to read the value.
std::string SetupEditor::setup() const
{
    SetupValues values;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QString value;
        if (auto *box = qobject_cast<QComboBox *>(m_table->cellWidget(r, 1)))
            value = box->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(m_table->cellWidget(r, 1)))
            value = edit->text();
        // A line break would end the value's line in the instrument's setup.
        value.replace('\n', ' ').replace('\r', ' ');
        values.emplace_back(m_table->item(r, 0)->text().toStdString(), value.toStdString());
    }
    return SetupText(values);
}

} // namespace vexsrv
