/*
 * Shows a modal box with an icon, two text labels and an OK button, filled from the version block
 * of the running program file. Each exec goes through OnInitDialog, which reads the texts into the
 * two string fields and has DoDataExchange copy them to the labels. The fields are refilled on
 * every run, so text put into them before exec is overwritten.
 */
#include "aboutdlg.h"

#include "versionreader.h"

#include "platform/automation/automation.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace app {

CAboutDlg::CAboutDlg(QWidget *parent)
    : QDialog(parent), m_versionLabel(new QLabel(this)), m_copyrightLabel(new QLabel(this))
{
    setWindowTitle(QStringLiteral("About VexHaul"));
    m_versionLabel->setObjectName(QStringLiteral("static1016"));
    // Plain text keeps Qt from guessing at rich text, so a version string with markup characters
    // is shown literally.
    m_versionLabel->setTextFormat(Qt::PlainText);
    m_copyrightLabel->setObjectName(QStringLiteral("static1017"));
    m_copyrightLabel->setTextFormat(Qt::PlainText);

    auto *icon = new QLabel(this);
    QIcon programIcon = QApplication::windowIcon();
    // Without a window icon the style's computer icon stands in, so the icon cell is not left
    // blank.
    if (programIcon.isNull())
        programIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(programIcon.pixmap(32, 32));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    // The icon spans both label rows, so its height does not push the two texts apart.
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_versionLabel, 0, 1);
    layout->addWidget(m_copyrightLabel, 1, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    layout->setColumnMinimumWidth(1, 240);
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::exec()
{
    // The labels must be filled first, because QDialog::exec returns only after the box has
    // closed.
    OnInitDialog();
    return QDialog::exec();
}

void CAboutDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_strVersionLine = m_versionLabel->text().toStdString();
        m_strCopyright = m_copyrightLabel->text().toStdString();
        return;
    }
    m_versionLabel->setText(QString::fromStdString(m_strVersionLine));
    m_copyrightLabel->setText(QString::fromStdString(m_strCopyright));
}

bool CAboutDlg::OnInitDialog()
{
    // The running program file itself: argument 0 may be a bare name found on the PATH.
    CVersionReader reader(automation::programPath());
    m_strVersionLine = "VexHaul Version " + reader.GetText(CVersionReader::kFileVersion, CVersionReader::kShortenVersion);
    m_strCopyright = reader.GetText(CVersionReader::kLegalCopyright, 0);
    DoDataExchange(false);
    raise();
    activateWindow();
    return true;
}

} // namespace app
