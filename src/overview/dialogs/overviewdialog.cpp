/*
 * Builds a modal dialog from an OverviewTable and moves its state to and from m_Selection, which
 * holds the values being edited. The constructor creates the widgets first, because the exchange
 * and the radio updates dereference them. Flag boxes reach the selection only through
 * DoDataExchange(true), run before OK and before a save, while the time constant and network
 * radios write to it at each click. The derived classes differ only in the table they pass and,
 * for one of them, the instrument type.
 */
#include "overviewdialog.h"

#include "common/messages.h"
#include "overview/dialogs/qtpathchooser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace overview {

namespace {

// Dynamic property that carries a button's control id, the same id that is its key in m_Controls.
constexpr const char *kControlId = "controlId";

} // namespace

OverviewDialog::OverviewDialog(const OverviewTable &table, std::vector<CFunction> *functions, QWidget *parent,
                               int instrumentType)
    : QDialog(parent), m_Selection(table, functions)
{
    setObjectName(table.className);
    buildControls(instrumentType);
    DoDataExchange(false);
    ShowTimeConstant();
    // The button ids are 0 and 1, so any nonzero m_Z_net selects the Z button.
    if (m_NetworkButtons)
        m_NetworkButtons->button(m_Selection.m_Z_net ? 1 : 0)->setChecked(true);
}

OverviewDialog::~OverviewDialog() = default;

void OverviewDialog::buildControls(int instrumentType)
{
    const OverviewTable &table = m_Selection.Table();
    setWindowTitle(QString::fromUtf8(table.CaptionFor(instrumentType)));
    setModal(true);

    auto remember = [this](QAbstractButton *button, int id, const QString &name) {
        button->setProperty(kControlId, id);
        button->setObjectName(name);
        m_Controls.insert(id, button);
    };

    // One group box per network group: its rows, its Delta Leq box, its percentile slots.
    m_FlagBoxes.assign(table.flags.size(), nullptr);
    // The flag index is used unchecked, so every name looked up for this call has to exist in the
    // table.
    auto addFlagBox = [&](QLayout *layout, const QString &caption, int flagIndex) {
        const FlagSpec &flag = table.flags[flagIndex];
        auto *box = new QCheckBox(caption);
        box->setEnabled(flag.enabled);
        remember(box, flag.controlId, QString::fromStdString(flag.name));
        layout->addWidget(box);
        m_FlagBoxes[flagIndex] = box;
    };
    // Groups without a Delta Leq box keep its room, so the percentiles of all groups line up.
    bool hasDeltaLeq = std::any_of(table.groups.begin(), table.groups.end(),
                                   [](const NetworkGroup &group) { return !group.deltaLeqFlag.empty(); });
    auto placeholderBox = [] {
        auto *box = new QCheckBox(QStringLiteral("Delta Leq"));
        QSizePolicy policy = box->sizePolicy();
        // A hidden widget normally gives up its place in a layout; this policy makes it keep the
        // height of a real box.
        policy.setRetainSizeWhenHidden(true);
        box->setSizePolicy(policy);
        box->hide();
        return box;
    };
    auto *groupsRow = new QHBoxLayout;
    for (size_t g = 0; g < table.groups.size(); ++g) {
        const NetworkGroup &group = table.groups[g];
        auto *groupBox = new QGroupBox(QString::fromUtf8(group.caption));
        auto *column = new QVBoxLayout(groupBox);
        // A flag's name is the group's prefix followed by the row's suffix, so the same 13 rows
        // serve every group.
        for (int row = 0; row < 13; ++row)
            addFlagBox(column, QString::fromUtf8(kFunctionRows[row].caption),
                       table.FlagIndex(std::string(group.prefix) + kFunctionRows[row].suffix));
        if (!group.deltaLeqFlag.empty())
            addFlagBox(column, QStringLiteral("Delta Leq"), table.FlagIndex(group.deltaLeqFlag));
        else if (hasDeltaLeq)
            column->addWidget(placeholderBox());
        column->addSpacing(fontMetrics().height());
        column->addWidget(new QLabel(QStringLiteral("Percentiles")));
        // The captions are shared by all groups, while each group names its own eight flags.
        for (int slot = 0; slot < 8; ++slot)
            addFlagBox(column, QString::fromUtf8(table.percentileCaptions[slot]),
                       table.FlagIndex(group.percentileFlags[slot]));
        column->addStretch();
        groupsRow->addWidget(groupBox);
    }

    auto addRadio = [&](QButtonGroup *buttons, QLayout *layout, const char *caption, int id, int value,
                        const char *name) {
        auto *radio = new QRadioButton(QString::fromUtf8(caption));
        remember(radio, id, QString::fromUtf8(name));
        // The button's group id is the value it stands for, so the idClicked handlers can store
        // the id as it arrives.
        buttons->addButton(radio, value);
        layout->addWidget(radio);
    };
    auto *side = new QVBoxLayout;
    if (table.hasNetworkChoice) {
        auto *networkBox = new QGroupBox(QStringLiteral("Choose 2. network"));
        auto *layout = new QVBoxLayout(networkBox);
        m_NetworkButtons = new QButtonGroup(this);
        addRadio(m_NetworkButtons, layout, "C weighted", control::kNetworkC, 0, "network_c");
        addRadio(m_NetworkButtons, layout, "Z-weighted", control::kNetworkZ, 1, "network_z");
        connect(m_NetworkButtons, &QButtonGroup::idClicked, this, &OverviewDialog::OnNetwork);
        side->addWidget(networkBox);
    }
    if (table.hasFileFunctionsBox) {
        m_UseFileFunctionsBox = new QCheckBox(
            QStringLiteral("Use only actual profile functions in file(s)\n"
                           "Please note: Never use this option for the 56x instrument family."));
        remember(m_UseFileFunctionsBox, control::kUseFileFunctions, QStringLiteral("UseFileFunctions"));
        // clicked, unlike toggled, is not emitted by setChecked, so the refresh that the handler
        // performs through DoDataExchange cannot call the handler again.
        connect(m_UseFileFunctionsBox, &QCheckBox::clicked, this, &OverviewDialog::OnUseFileFunctions);
        side->addWidget(m_UseFileFunctionsBox);
    }
    side->addStretch();
    // The time-constant buttons exist in every dialog; where they are hidden m_TC changes only
    // through the profile and Load from disk.
    auto *tcBox = new QGroupBox(QStringLiteral("Choose time constant (percentiles)"));
    auto *tcLayout = new QVBoxLayout(tcBox);
    m_TcButtons = new QButtonGroup(this);
    addRadio(m_TcButtons, tcLayout, "Fast", control::kTcFast, tc::kFast, "tc_fast");
    addRadio(m_TcButtons, tcLayout, "Slow", control::kTcSlow, tc::kSlow, "tc_slow");
    addRadio(m_TcButtons, tcLayout, "Impulse", control::kTcImpulse, tc::kImpulse, "tc_impulse");
    addRadio(m_TcButtons, tcLayout, "Any", control::kTcAny, tc::kAny, "tc_any");
    connect(m_TcButtons, &QButtonGroup::idClicked, this, &OverviewDialog::OnTimeConstant);
    // Only the visibility depends on the table: ShowTimeConstant uses the button group without a
    // null check.
    tcBox->setVisible(table.tcVisible);
    side->addWidget(tcBox);
    groupsRow->addLayout(side);

    auto addButton = [&](QLayout *layout, const char *caption, int id, const char *name) {
        auto *button = new QPushButton(QString::fromUtf8(caption));
        // Push buttons in a dialog are auto-default otherwise, and Enter would press the one with
        // the focus instead of OK.
        button->setAutoDefault(false);
        remember(button, id, QString::fromUtf8(name));
        layout->addWidget(button);
        return button;
    };
    auto *buttons = new QHBoxLayout;
    QPushButton *ok = addButton(buttons, "OK", control::kOk, "ok");
    ok->setDefault(true);
    QPushButton *cancel = addButton(buttons, "Cancel", control::kCancel, "cancel");
    buttons->addStretch();
    QPushButton *save = addButton(buttons, "Save to disk", control::kSaveToDisk, "save_to_disk");
    QPushButton *load = addButton(buttons, "Load from disk", control::kLoadFromDisk, "load_from_disk");
    connect(ok, &QPushButton::clicked, this, &OverviewDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &OverviewDialog::reject);
    connect(save, &QPushButton::clicked, this, &OverviewDialog::OnSaveToDisk);
    connect(load, &QPushButton::clicked, this, &OverviewDialog::OnLoadFromDisk);

    auto *main = new QVBoxLayout(this);
    // The group boxes were created without a parent; attaching their layouts to the dialog's main
    // layout makes the dialog their parent and owner.
    main->addLayout(groupsRow);
    main->addLayout(buttons);

    // The dialog's size in dialog units, converted with the font's base units.
    QFontMetrics metrics = fontMetrics();
    // A horizontal unit is a quarter of the average character width and a vertical one an eighth
    // of the font height. With a 7 by 16 pixel font, 400 by 300 units give 400 * 7 / 4 = 700 by
    // 300 * 16 / 8 = 600 pixels. Multiplying first keeps the integer division from losing
    // precision.
    resize(table.widthDlu * metrics.averageCharWidth() / 4, table.heightDlu * metrics.height() / 8);
}

int OverviewDialog::DoModal()
{
    // Closing the window counts as a rejection too, so it also returns IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void OverviewDialog::SetPathChooser(PathChooser *chooser)
{
    // The chooser is not owned and must stay alive while it is set; nullptr brings back the
    // dialog's own one.
    m_Chooser = chooser;
}

PathChooser *OverviewDialog::pathChooser()
{
    if (m_Chooser)
        return m_Chooser;
    // Created at the first save or load that needs it, then kept for later ones.
    if (!m_OwnChooser)
        m_OwnChooser = std::make_unique<QtPathChooser>(this);
    return m_OwnChooser.get();
}

QAbstractButton *OverviewDialog::Control(int id) const
{
    return m_Controls.value(id, nullptr);
}

QCheckBox *OverviewDialog::CheckBox(const std::string &name) const
{
    int index = m_Selection.Table().FlagIndex(name);
    // A name that is not in the table has a negative index and gives nullptr.
    return index < 0 ? nullptr : m_FlagBoxes[index];
}

// Copies the check boxes into the selection (true) or the selection into the check boxes (false).
// The radio groups are not part of it. Flags are stored as 0 or 1, but any nonzero value shows as
// ticked, and disabled boxes are transferred like the others.
void OverviewDialog::DoDataExchange(bool saveAndValidate)
{
    for (size_t i = 0; i < m_FlagBoxes.size(); ++i) {
        if (saveAndValidate)
            m_Selection.SetFlag(i, m_FlagBoxes[i]->isChecked() ? 1 : 0);
        else
            m_FlagBoxes[i]->setChecked(m_Selection.Flag(i) != 0);
    }
    // Without this box the selection's UseFileFunctions stays untouched in both directions.
    if (m_UseFileFunctionsBox) {
        if (saveAndValidate)
            m_Selection.UseFileFunctions = m_UseFileFunctionsBox->isChecked() ? 1 : 0;
        else
            m_UseFileFunctionsBox->setChecked(m_Selection.UseFileFunctions != 0);
    }
}

void OverviewDialog::ShowTimeConstant()
{
    // A group that is exclusive never shows no selection, so exclusivity is lifted to clear it.
    m_TcButtons->setExclusive(false);
    // An m_TC that matches no button id leaves all of them unchecked. setChecked does not emit
    // idClicked, so OnTimeConstant is not run from here.
    for (QAbstractButton *button : m_TcButtons->buttons())
        button->setChecked(m_TcButtons->id(button) == m_Selection.m_TC);
    m_TcButtons->setExclusive(true);
}

void OverviewDialog::accept()
{
    // The ticks must be in the selection before OnOK works on it; the base call then closes the
    // dialog with Accepted.
    DoDataExchange(true);
    m_Selection.OnOK();
    QDialog::accept();
}

void OverviewDialog::OnTimeConstant(int tc)
{
    m_Selection.m_TC = tc;
}

void OverviewDialog::OnNetwork(int zNet)
{
    m_Selection.m_Z_net = zNet;
}

void OverviewDialog::OnUseFileFunctions(bool ticked)
{
    m_Selection.OnUseFileFunctions(ticked);
    // Shows the flags as the selection holds them after handling the click.
    DoDataExchange(false);
}

void OverviewDialog::OnSaveToDisk()
{
    // The boxes may have changed since the last exchange, so they are read first for the save to
    // see the current ticks.
    DoDataExchange(true);
    m_Selection.OnSaveToDisk(pathChooser());
}

void OverviewDialog::OnLoadFromDisk()
{
    // When the load answers false the controls keep what they show. The time constant needs its
    // own refresh because DoDataExchange leaves the radios alone.
    if (m_Selection.OnLoadFromDisk(pathChooser())) {
        DoDataExchange(false);
        ShowTimeConstant();
    }
}

OverViewDialog_412::OverViewDialog_412(std::vector<CFunction> *functions, QWidget *parent)
    : OverviewDialog(Overview412Table(), functions, parent)
{
}

OverViewDialog_423::OverViewDialog_423(std::vector<CFunction> *functions, QWidget *parent)
    : OverviewDialog(Overview423Table(), functions, parent)
{
}

// The instrument type only selects the window caption here, through the table's CaptionFor.
OverViewDialog_415::OverViewDialog_415(std::vector<CFunction> *functions, QWidget *parent, int instrumentType)
    : OverviewDialog(Overview415Table(), functions, parent, instrumentType)
{
}

} // namespace overview
