#include "choicedialogs.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tyrserver {

namespace {

QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The transfer window is usually hidden: a question must not end up behind other windows.
void keepInFront(QDialog *dialog)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
}

void bringToFront(QDialog *dialog)
{
    dialog->raise();
    dialog->activateWindow();
}

// A dialog never grows past its screen, whatever it shows.
void fitScreen(QDialog *dialog)
{
    if (QScreen *screen = dialog->screen()) {
        const QRect room = screen->availableGeometry();
        dialog->setMaximumSize(room.size());
        dialog->resize(dialog->size().boundedTo(room.size()));
    }
}

/// Runs @p dialog modally; it closes (rejected) as soon as @p stillAsked says no more.
/// @return the dialog's result, or -1 when it was withdrawn
int runWhileAsked(QDialog &dialog, const ChoicePrompter::StillAsked &stillAsked)
{
    if (stillAsked && !stillAsked())
        return -1;
    bool withdrawn = false;
    QTimer check;
    check.setInterval(DialogChoicePrompter::kCheckMs);
    QObject::connect(&check, &QTimer::timeout, &dialog, [&] {
        if (stillAsked && !stillAsked()) {
            withdrawn = true;
            dialog.reject();
        }
    });
    check.start();
    const int result = dialog.exec();
    return withdrawn ? -1 : result;
}

} // namespace

CSelectDlg::CSelectDlg(const std::vector<std::string> &options, QWidget *parent)
    : QDialog(parent), m_Question(new QTextEdit(this)), m_List(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Dialog"));
    keepInFront(this);
    m_List->setObjectName(QStringLiteral("choices"));
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each choice goes in at its own position: the order is the caller's.
    for (size_t i = 1; i < options.size() && !options[i].empty(); ++i)
        m_List->addItem(QString::fromStdString(options[i]));
    if (m_List->count() > 0)
        m_List->setCurrentRow(0);
    m_Caption = options.empty() ? std::string() : options.front();
    // The caption is repeated inside: a title bar cuts a long path short. It names a file of
    // the peer's: shown as plain text (never as markup), whole, wrapped anywhere (a name has
    // no spaces to wrap at) and scrolled when long, so it never widens the dialog.
    m_Question->setObjectName(QStringLiteral("caption"));
    m_Question->setReadOnly(true);
    m_Question->setAcceptRichText(false);
    m_Question->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_Question->setLineWrapMode(QTextEdit::WidgetWidth);
    m_Question->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_Question->setFrameShape(QFrame::NoFrame);
    m_Question->setBackgroundRole(QPalette::Window);
    m_Question->viewport()->setAutoFillBackground(false);
    m_Question->setPlainText(QString::fromStdString(m_Caption));
    m_Question->setFocusPolicy(Qt::ClickFocus);
    const QFontMetrics metrics(m_Question->font());
    const int margins = 2 * (static_cast<int>(m_Question->document()->documentMargin()) + m_Question->frameWidth());
    m_Question->setFixedHeight(metrics.lineSpacing() * kCaptionLines + margins);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Question);
    layout->addWidget(m_List, 1);
    layout->addWidget(okCancel(this));
    resize(360, 210);
    fitScreen(this);
}

int CSelectDlg::DoModal()
{
    return exec();
}

void CSelectDlg::showEvent(QShowEvent *e)
{
    QString title = QString::fromStdString(m_Caption);
    if (title.size() > kMaxTitleLength)
        title = title.left(kMaxTitleLength) + QStringLiteral("...");
    setWindowTitle(title);
    fitScreen(this);
    QDialog::showEvent(e);
    bringToFront(this);
}

void CSelectDlg::accept()
{
    QList<QListWidgetItem *> selected = m_List->selectedItems();
    m_SelectedIndex = selected.isEmpty() ? -1 : m_List->row(selected.front());
    if (m_SelectedIndex < 0)
        QDialog::reject();
    else
        QDialog::accept();
}

CPromptDlg::CPromptDlg(const std::string &question, QWidget *parent)
    : QDialog(parent), m_Edit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Dialog"));
    keepInFront(this);
    auto *label = new QLabel(QString::fromStdString(question), this);
    label->setObjectName(QStringLiteral("question"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    m_Edit->setObjectName(QStringLiteral("text"));
    m_Edit->setMaxLength(kMaxTextLength);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_Edit);
    layout->addWidget(okCancel(this));
    resize(320, 120);
}

int CPromptDlg::DoModal()
{
    return exec();
}

void CPromptDlg::showEvent(QShowEvent *e)
{
    m_Edit->setText(QString::fromStdString(m_Text));
    QDialog::showEvent(e);
    bringToFront(this);
}

void CPromptDlg::accept()
{
    m_Text = m_Edit->text().toStdString();
    QDialog::accept();
}

int DialogChoicePrompter::Select(const std::vector<std::string> &options, const StillAsked &stillAsked)
{
    CSelectDlg dialog(options, m_Parent);
    return runWhileAsked(dialog, stillAsked) == QDialog::Accepted ? dialog.m_SelectedIndex : -1;
}

bool DialogChoicePrompter::Confirm(const std::string &question, const StillAsked &stillAsked)
{
    CPromptDlg dialog(question, m_Parent);
    return runWhileAsked(dialog, stillAsked) == QDialog::Accepted;
}

} // namespace tyrserver
