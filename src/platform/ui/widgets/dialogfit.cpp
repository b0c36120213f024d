#include "dialogfit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace ui {

namespace {

/// Object name of the scroll area a dialog's controls were moved into.
constexpr const char *kScrolledContent = "dialogScrolledContent";

/// The screen @p dialog opens on: its owner's, else its own, else the primary one.
QScreen *screenOf(const QDialog *dialog)
{
    if (const QWidget *owner = dialog->parentWidget()) {
        if (QScreen *screen = owner->window()->screen())
            return screen;
    }
    if (QScreen *screen = dialog->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

bool exceeds(const QSize &size, const QSize &room)
{
    return size.width() > room.width() || size.height() > room.height();
}

/// Moves the controls of @p dialog into a scroll area; the last row of the dialog's layout
/// (its buttons) stays below the scroll area. Only for a dialog laid out in one box layout, as
/// every dialog of this program is; a dialog laid out otherwise is left as it is.
void scrollContent(QDialog *dialog)
{
    auto *top = qobject_cast<QBoxLayout *>(dialog->layout());
    if (top == nullptr || top->count() < 2 || qobject_cast<QMessageBox *>(dialog) != nullptr)
        return;
    const QMargins margins = top->contentsMargins();
    QLayoutItem *buttons = top->takeAt(top->count() - 1);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dialogContent"));
    // Takes the layout away from the dialog, and its widgets with it.
    content->setLayout(top);
    top->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(QString::fromLatin1(kScrolledContent));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(margins);
    outer->addWidget(scroll, 1);
    if (QLayout *row = buttons->layout()) {
        outer->addLayout(row);
    } else {
        if (QWidget *widget = buttons->widget())
            outer->addWidget(widget);
        delete buttons;
    }
}

/// Keeps the frame of @p window, of @p size, inside @p free where it is placed now.
QPoint placeInside(const QWidget *window, const QSize &size, const QMargins &frame, const QRect &free)
{
    // A window's position is that of its frame.
    const QSize outer = size.grownBy(frame);
    const int x =
        std::clamp(window->x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width()));
    const int y =
        std::clamp(window->y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height()));
    return QPoint(x, y);
}

/// A message box gives itself the size of its whole text as it is shown (and again whenever
/// its layout changes). Where that is larger than the screen, the text goes into a scroll area
/// that takes the room the box's other parts leave, so the box with its buttons fits.
void fitMessageBox(QMessageBox *box)
{
    const QScreen *screen = screenOf(box);
    if (screen == nullptr || !box->isVisible())
        return;
    const QRect free = screen->availableGeometry();
    const QMargins frame = WindowFrameAllowance(box);
    const QRect room = free.marginsRemoved(frame);
    if (room.isEmpty() || !exceeds(box->size(), room.size()))
        return;
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const int index = grid != nullptr && label != nullptr ? grid->indexOf(label) : -1;
    if (index < 0)
        return;
    const QSize around = box->size() - label->size();
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QString::fromLatin1(kScrolledContent));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(label);
    const QSize text =
        QSize(label->width() + scroll->verticalScrollBar()->sizeHint().width(), label->height())
            .boundedTo(room.size() - around);
    scroll->setMinimumSize(text);
    grid->addWidget(scroll, row, column, rows, columns);
    // The box takes its new size from its layout; it is placed for that size now.
    box->move(placeInside(box, text + around, frame, free));
}

/// Fits each dialog as it is shown, before it reaches the screen.
class DialogWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog != nullptr && dialog->isWindow())
                FitDialogToScreen(dialog);
            // A message box takes its size only in its own show event, after this one.
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                QPointer<QMessageBox> shown(box);
                QMetaObject::invokeMethod(
                    box,
                    [shown] {
                        if (shown != nullptr)
                            fitMessageBox(shown);
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QMargins WindowFrameAllowance(const QWidget *except)
{
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        // A maximised window often has no borders, which its dialogs do have.
        if (window == except || !window->isVisible() || !window->isWindow() ||
            (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            continue;
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        if (frame != inner)
            return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                            frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }
    // No frame known yet: a title bar and thin borders, as window managers draw them.
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int border = 4;
    return QMargins(border, title + border, border, border);
}

void FitDialogToScreen(QDialog *dialog)
{
    if (dialog == nullptr)
        return;
    const QScreen *screen = screenOf(dialog);
    if (screen == nullptr)
        return;
    const QRect free = screen->availableGeometry();
    const QMargins frame = WindowFrameAllowance(dialog);
    const QRect room = free.marginsRemoved(frame);
    if (room.isEmpty())
        return;
    QSize wanted = dialog->size();
    if (dialog->layout() != nullptr) {
        dialog->layout()->activate();
        wanted = wanted.expandedTo(dialog->minimumSizeHint());
    }
    if (exceeds(dialog->minimumSizeHint(), room.size()) &&
        dialog->findChild<QScrollArea *>(QString::fromLatin1(kScrolledContent), Qt::FindDirectChildrenOnly) ==
            nullptr) {
        scrollContent(dialog);
        if (dialog->layout() != nullptr)
            dialog->layout()->activate();
        // Where the controls are cut one way, the scroll bar for that way takes room the other.
        const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dialog);
        if (wanted.width() > room.width())
            wanted.rheight() += bar;
        if (wanted.height() > room.height())
            wanted.rwidth() += bar;
    }
    if (exceeds(wanted, room.size()) || exceeds(dialog->size(), room.size()))
        dialog->resize(wanted.boundedTo(room.size()));
    // A dialog placed by the program is kept on the screen; one that is not is placed by
    // QDialog over its owner, on the screen.
    if (dialog->testAttribute(Qt::WA_Moved))
        dialog->move(placeInside(dialog, dialog->size(), frame, free));
}

void KeepDialogsOnScreen()
{
    static QPointer<DialogWatcher> watcher;
    if (watcher != nullptr || qApp == nullptr)
        return;
    watcher = new DialogWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace ui
