/*
 * Edits a copy of the application's settings. exec reloads them through OnInitDialog into this
 * object's fields, and DoDataExchange puts those into the controls. Apply and OK go the other way,
 * from controls to fields to application, and then save. Cancel just closes, so what an earlier
 * Apply stored stays stored. A folder reaches the settings only if it exists or can be made, and
 * the transfer folder must pass a further check. A refused folder keeps its old setting while the
 * rest is still saved.
 */
#include "optionsdlg.h"

#include "appfolders.h"
#include "vexroamapp.h"

#include "common/fileops.h"
#include "common/messages.h"
#include "common/privatefolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace app {

namespace {

constexpr int kMaxDriveLetters = 26;
// One character per drive, '1' for a chosen one: index 1 is A and 26 is Z, while 0 and 27 are
// never set here.
constexpr size_t kDrivemapLength = 28;

const char *const kMeasurementTitle =
    "Choose default measurement directory. This will\nappear as \"My Measurements\" in VexHaul.";
const char *const kTransferTitle = "Choose temporary file transfer folder. This must be on the local computer";
const char *const kTemplateTitle = "Choose template folder";

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Strips the slashes at the end but keeps a lone one, so that the root stays a path: "/data/x//"
// gives "/data/x" and "//" gives "/".
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

QLineEdit *makeEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Wide enough for the default folders (about 60 characters) to be read whole.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 64);
    return edit;
}

/// Widens a folder field so that the path it shows can be read whole, up to three quarters of
/// the screen's width (a longer path scrolls).
void fitToText(QLineEdit *edit)
{
    const QFontMetrics metrics = edit->fontMetrics();
    // What the field adds around its text: its hint holds 17 "x" and the frame and margins.
    const int around = edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    int width = metrics.horizontalAdvance(edit->text()) + around + metrics.averageCharWidth();
    // The cap comes before the floor of 64 average characters, so on a narrow screen the floor
    // wins. With 1920 pixels available the cap is 1440.
    if (const QScreen *screen = edit->screen())
        width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    edit->setMinimumWidth(std::max(width, metrics.averageCharWidth() * 64));
}

QCheckBox *makeCheck(const char *name, const QString &text, QWidget *parent)
{
    auto *check = new QCheckBox(text, parent);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

QComboBox *makeCombo(const char *name, const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // The items are only suggestions: other text can be typed, and NoInsert keeps Enter from
    // adding it to the list.
    combo->setEditable(true);
    QStringList sorted = items;
    sorted.sort();
    combo->addItems(sorted);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

COptionsDlg::COptionsDlg(CVexRoamApp &app, QWidget *parent)
    : QDialog(parent), m_app(app),
      m_chooseFolder([this](const std::string &title, const std::string &start) {
          return QFileDialog::getExistingDirectory(this, qs(title), qs(start), QFileDialog::ShowDirsOnly)
              .toStdString();
      }),
      m_measurementEdit(makeEdit("edit1002", this)), m_transferEdit(makeEdit("edit1005", this)),
      m_templateEdit(makeEdit("edit1007", this)), m_driveEdit(makeEdit("edit1004", this)),
      m_separatorCombo(makeCombo("combo1018", {"Tab", "Semicolon", "Comma"}, this)),
      m_embraceCheck(makeCheck("check1020", QStringLiteral("Embrace elements in text files with \"\""), this)),
      m_wavCheck(makeCheck("check1021", QStringLiteral("Transfer 575 WAV files"), this)),
      m_kalderCheck(makeCheck("check2099", QStringLiteral("Use Kalder file naming convention"), this)),
      m_cacheCheck(makeCheck("check2100", QStringLiteral("Erase instrument cache after file transfer"), this)),
      m_deleteWavCheck(makeCheck("check2101", QStringLiteral("Automatically erase recordings"), this)),
      m_decimalsCombo(makeCombo("combo1019", {"Default", "1", "2", "3"}, this))
{
    setWindowTitle(QStringLiteral("Options"));
    m_driveEdit->setMaxLength(kMaxDriveLetters);

    auto *grid = new QGridLayout;
    int row = 0;
    // Puts label, field and button in one row; row moves on only with the last of the three.
    auto addFolderRow = [&](const QString &label, QLineEdit *edit, const char *buttonName, void (COptionsDlg::*handler)()) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit, row, 1);
        auto *browse = new QPushButton(QStringLiteral("Browse"), this);
        browse->setObjectName(QString::fromLatin1(buttonName));
        // Push buttons in a dialog are auto-default, so without this Enter could press Browse
        // instead of OK.
        browse->setAutoDefault(false);
        connect(browse, &QPushButton::clicked, this, handler);
        grid->addWidget(browse, row++, 2);
    };
    addFolderRow(QStringLiteral("Path to \"My Measurements\""), m_measurementEdit, "button1003",
                 &COptionsDlg::OnBrowseMeasurementFolder);
    addFolderRow(QStringLiteral("Path to temporary folder for file transfer (must be local)"), m_transferEdit,
                 "button1006", &COptionsDlg::OnBrowseTempFolder);
    addFolderRow(QStringLiteral("Path to template folder"), m_templateEdit, "button1008",
                 &COptionsDlg::OnBrowseTemplateFolder);
    grid->addWidget(new QLabel(QStringLiteral("Drive letters"), this), row, 0);
    grid->addWidget(m_driveEdit, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Element separator in text files"), this), row, 0);
    // Aligned left, the box keeps its own width instead of stretching over the column that the
    // folder fields make wide.
    grid->addWidget(m_separatorCombo, row++, 1, Qt::AlignLeft);
    for (QCheckBox *check : {m_embraceCheck, m_wavCheck, m_kalderCheck, m_cacheCheck, m_deleteWavCheck})
        grid->addWidget(check, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Decimals in output (415 or above)"), this), row, 0);
    grid->addWidget(m_decimalsCombo, row++, 1, Qt::AlignLeft);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    auto *apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("buttonApply"));
    apply->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &COptionsDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &COptionsDlg::OnApply);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);

    // The dialog's own layout takes over the grid and the button row, which had no parent until
    // then.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

COptionsDlg::~COptionsDlg() = default;

// Fills the fields and controls before the event loop starts. show() or open() would skip that, so
// a caller using them must run OnInitDialog first.
int COptionsDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void COptionsDlg::DoDataExchange(bool saveAndValidate)
{
    // Each row ties a control to its field, and both directions run over the same tables, so
    // loading and storing cannot cover different controls.
    struct Text {
        QLineEdit *edit;
        std::string *field;
    } texts[] = {{m_measurementEdit, &m_strMeasurementFolder},
                 {m_transferEdit, &m_strTransferFolder},
                 {m_templateEdit, &m_strTemplateFolder},
                 {m_driveEdit, &m_strDriveLetters}};
    struct Check {
        QCheckBox *check;
        bool *field;
    } checks[] = {{m_embraceCheck, &m_bEmbrace}, {m_wavCheck, &m_bTransfer575Wav}, {m_kalderCheck, &m_bKalder},
                  {m_cacheCheck, &m_bCache},     {m_deleteWavCheck, &m_bDeleteWav}};
    if (saveAndValidate) {
        for (const Text &t : texts)
            *t.field = t.edit->text().toStdString();
        for (const Check &c : checks)
            *c.field = c.check->isChecked();
        // currentText is whatever stands in the box, which need not be one of the offered items;
        // setEditText below shows such a value again.
        m_strSeparator = m_separatorCombo->currentText().toStdString();
        m_strDecimals = m_decimalsCombo->currentText().toStdString();
        return;
    }
    for (const Text &t : texts) {
        t.edit->setText(qs(*t.field));
        t.edit->setCursorPosition(0); // a long path shows its beginning
    }
    // Runs after setText, because the width is measured from the text the field then shows.
    for (QLineEdit *edit : {m_measurementEdit, m_transferEdit, m_templateEdit})
        fitToText(edit);
    for (const Check &c : checks)
        c.check->setChecked(*c.field);
    m_separatorCombo->setEditText(qs(m_strSeparator));
    m_decimalsCombo->setEditText(qs(m_strDecimals));
}

bool COptionsDlg::OnInitDialog()
{
    // The dialog always shows what the settings file holds.
    m_app.LoadSettings();
    m_strMeasurementFolder = m_app.m_strHomeFolder;
    m_strTransferFolder = m_app.m_strTransferFolder;
    m_strTemplateFolder = m_app.m_strTemplateFolder;
    m_strSeparator = m_app.m_strSeparatorType;
    m_strDecimals = m_app.m_strDecimals;
    m_bEmbrace = m_app.m_bSeparate;
    m_bTransfer575Wav = m_app.m_bTransfer575Wav;
    m_bKalder = m_app.m_bOptionKalder;
    m_bCache = m_app.m_bOptionCache;
    m_bDeleteWav = m_app.m_bOptionDeleteWav;

    m_strDriveLetters.clear();
    // Turns the map back into letters: a '1' at index 3 adds 3 + 64 = 67, which is 'C'. The size
    // test covers a stored map shorter than 27 characters.
    for (int i = 1; i <= 26 && i < static_cast<int>(m_app.m_strDrivemap.size()); ++i) {
        if (m_app.m_strDrivemap[i] == '1')
            m_strDriveLetters += static_cast<char>(i + 64);
    }

    // Shown only; they become settings when applied.
    if (m_strMeasurementFolder.empty())
        m_strMeasurementFolder = DefaultHomeFolder();
    if (m_strTransferFolder.empty())
        m_strTransferFolder = DefaultTransferFolder();
    if (m_strTemplateFolder.empty())
        m_strTemplateFolder = DefaultTemplateFolder();

    DoDataExchange(false);
    return true;
}

// Trims field even when the folder is then refused, but changes setting only at the end, so a
// refused folder leaves the previous one in force.
void COptionsDlg::applyFolder(std::string &field, std::string &setting)
{
    field = withoutTrailingSlashes(field);
    if (!IsDirectory(field) && !CreateDirectoryPath(field)) {
        ShowMessage(field + " does not exist.\nChoose an existing folder.", MB_OK);
        return;
    }
    setting = field;
}

void COptionsDlg::applyTransferFolder()
{
    // Instruments write into the transfer folder: it is made for this user alone, and one that
    // others can change is not taken.
    m_strTransferFolder = withoutTrailingSlashes(m_strTransferFolder);
    // Only a missing folder is created. The check below runs on an existing folder and on one just
    // made alike.
    if (!IsDirectory(m_strTransferFolder) && !common::CreatePrivateDirectoryPath(m_strTransferFolder)) {
        ShowMessage(m_strTransferFolder + " does not exist.\nChoose an existing folder.", MB_OK);
        return;
    }
    if (const std::string problem = common::PrivateFolderProblem(m_strTransferFolder); !problem.empty()) {
        ShowMessage(problem + "\nChoose a folder of your own for file transfers.", MB_OK);
        return;
    }
    m_app.m_strTransferFolder = m_strTransferFolder;
}

void COptionsDlg::OnApply()
{
    DoDataExchange(true);

    // Starting from all '0' drops the drives whose letters were removed from the field. Case,
    // order and repeats do not matter and other characters are skipped: "dC c" sets indexes 3 and
    // 4 and is shown as "CD" next time.
    std::string drivemap(kDrivemapLength, '0');
    for (char c : m_strDriveLetters) {
        // toupper needs a value in the range of unsigned char, and the bytes of non-ASCII text can
        // be negative as plain char.
        const int letter = std::toupper(static_cast<unsigned char>(c));
        if (letter >= 'A' && letter <= 'Z')
            drivemap[letter - 'A' + 1] = '1';
    }
    m_app.m_strDrivemap = drivemap;

    // Each folder is judged on its own: a refusal shows a message but stops neither the other
    // folders nor the saving below.
    applyFolder(m_strMeasurementFolder, m_app.m_strHomeFolder);
    applyFolder(m_strTemplateFolder, m_app.m_strTemplateFolder);
    applyTransferFolder();

    m_app.m_strSeparatorType = m_strSeparator;
    m_app.m_strDecimals = m_strDecimals;
    m_app.m_bSeparate = m_bEmbrace;
    m_app.m_bTransfer575Wav = m_bTransfer575Wav;
    m_app.SetOptionKalder(m_bKalder ? 1 : 0);
    m_app.m_bOptionCache = m_bCache;
    m_app.m_bOptionDeleteWav = m_bDeleteWav;
    m_app.SaveSettings();
}

void COptionsDlg::OnOK()
{
    OnApply();
    // OnApply returns no result, so the folders are tested again here. If one fails, the dialog
    // stays open for a correction, though the other settings are already saved.
    if (IsDirectory(m_strMeasurementFolder) && IsDirectory(m_strTransferFolder) &&
        IsDirectory(m_strTemplateFolder) && common::PrivateFolderProblem(m_strTransferFolder).empty())
        accept();
}

void COptionsDlg::browse(QLineEdit *target, const std::string &title)
{
    // Only the control changes here; the choice becomes a setting when it is applied. An empty
    // result means cancelled and leaves the text alone.
    const std::string chosen = m_chooseFolder(title, target->text().toStdString());
    if (!chosen.empty())
        target->setText(qs(chosen));
}

void COptionsDlg::OnBrowseMeasurementFolder()
{
    browse(m_measurementEdit, kMeasurementTitle);
}

void COptionsDlg::OnBrowseTempFolder()
{
    browse(m_transferEdit, kTransferTitle);
}

void COptionsDlg::OnBrowseTemplateFolder()
{
    browse(m_templateEdit, kTemplateTitle);
}

} // namespace app
