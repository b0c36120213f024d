#include "guiprompter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

/// Lines of text beyond which a message shows its text in a field of its own that scrolls: a
/// message box grows with its text and would not fit the screen.
constexpr int kLongMessageLines = 20;
/// Characters beyond which a message is long whatever its lines.
constexpr size_t kLongMessageChars = 3000;

QMessageBox::StandardButtons StandardButtons(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon BoxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

Answer AnswerOf(int button, Buttons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return safeAnswer(buttons);
    }
}

bool IsLong(const std::string &text)
{
    return text.size() > kLongMessageChars || std::count(text.begin(), text.end(), '\n') >= kLongMessageLines;
}

/// A message whose text is long (a list of files): its first line beside the icon, the rest in
/// a read-only field that scrolls both ways, the buttons below; at most as large as the screen's
/// free area.
int ShowLongMessage(const Message &message, QMessageBox::StandardButtons buttons)
{
    QDialog box;
    box.setObjectName(QStringLiteral("longMessage"));
    box.setWindowTitle(QString::fromStdString(message.title));
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setSizeGripEnabled(true);

    const QString text = QString::fromStdString(message.text);
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    auto *heading = new QLabel(firstBreak < 0 ? text : text.left(firstBreak), &box);
    heading->setObjectName(QStringLiteral("messageHeading"));
    heading->setTextFormat(Qt::PlainText); // names and replies from outside, never markup
    heading->setWordWrap(true);
    auto *details = new QPlainTextEdit(&box);
    details->setObjectName(QStringLiteral("messageText"));
    details->setReadOnly(true);
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    details->setPlainText(firstBreak < 0 ? QString() : text.mid(firstBreak + 1));

    auto *top = new QHBoxLayout;
    if (message.icon != Icon::None) {
        QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
        if (message.icon == Icon::Error)
            pixmap = QStyle::SP_MessageBoxCritical;
        else if (message.icon == Icon::Question)
            pixmap = QStyle::SP_MessageBoxQuestion;
        else if (message.icon == Icon::Warning)
            pixmap = QStyle::SP_MessageBoxWarning;
        auto *image = new QLabel(&box);
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        image->setPixmap(box.style()->standardIcon(pixmap, nullptr, &box).pixmap(size, size));
        image->setAlignment(Qt::AlignTop);
        top->addWidget(image);
    }
    top->addWidget(heading, 1);
    auto *row = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(buttons)), &box);
    int answer = QMessageBox::Cancel;
    QObject::connect(row, &QDialogButtonBox::clicked, &box, [&](QAbstractButton *button) {
        answer = row->standardButton(button);
        box.accept();
    });
    auto *layout = new QVBoxLayout(&box);
    layout->addLayout(top);
    layout->addWidget(details, 1);
    layout->addWidget(row);

    // Wide enough for the longest line and tall enough for every line where the screen has the
    // room; the field scrolls for the rest.
    const QFontMetrics metrics(details->font());
    int widest = 0;
    int lines = 0;
    for (const QString &line : details->toPlainText().split(QLatin1Char('\n'))) {
        if (++lines <= 2000)
            widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    QSize wanted(widest + 80, lines * metrics.lineSpacing() + 160);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize free = screen->availableGeometry().size();
        wanted = wanted.boundedTo(QSize(free.width() * 9 / 10, free.height() * 4 / 5));
    }
    box.resize(wanted.expandedTo(QSize(480, 320)));
    box.raise();
    box.activateWindow();
    if (box.exec() != QDialog::Accepted)
        return QMessageBox::Cancel;
    return answer;
}

} // namespace

Answer GuiPrompter::show(const Message &message)
{
    const QMessageBox::StandardButtons buttons = StandardButtons(message.buttons);
    if (IsLong(message.text))
        return AnswerOf(ShowLongMessage(message, buttons), message.buttons);
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(message.title));
    // The text may hold names and replies from outside: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(message.text));
    box.setIcon(BoxIcon(message.icon));
    box.setStandardButtons(buttons);
    // Topmost and in front, as error boxes must not hide behind the browser.
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.raise();
    box.activateWindow();
    return AnswerOf(box.exec(), message.buttons);
}

} // namespace ui
