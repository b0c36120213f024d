/*
 * Turns a popup kind into a menu: a fixed list of command ids gives the order, and the window's
 * shared BrowserActions gives the action for an id. ShowContextPopup finds those actions,
 * activates the view's subwindow, has BuildContextPopup make the menu, and runs it until it
 * closes. Since the actions are shared, a menu only borrows them, and the texts of the recent
 * templates are written into them anew whenever a measurement menu is built.
 */
#include "contextpopup.h"

#include "browser/actions/browseractions.h"
#include "browser/actions/commandtable.h"
#include "browser/templates/reporttemplates.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace browser {

namespace {

/// Adds the "Generate report" submenu: the recent templates, then Browse.
void addReportMenu(QMenu *menu, BrowserActions &actions)
{
    QMenu *reports = menu->addMenu(QString::fromUtf8(kGenerateReportMenu));
    reports->setObjectName(QStringLiteral("reportMenu"));
    ReportTemplates *templates = GetReportTemplates();
    const std::vector<std::string> texts = templates ? templates->RecentMenuTexts() : std::vector<std::string>();
    // Without a recent template one empty item keeps the place of the list.
    const int shown = std::max<int>(1, std::min<int>(static_cast<int>(texts.size()), kRecentTemplateCount));
    // Two recent texts fill the first two template actions. No texts still give one pass, which
    // blanks the first action so that an older template name does not stay on it.
    for (int i = 0; i < shown; ++i) {
        QAction *action = actions.Action(kFirstRecentTemplateCommand + i);
        action->setText(i < static_cast<int>(texts.size()) ? QString::fromStdString(texts[i]) : QString());
        reports->addAction(action);
    }
    reports->addAction(actions.Action(ID_REPORT_BROWSE));
}

} // namespace

const std::vector<int> &ContextPopupLayout(ContextPopup popup)
{
    static const std::vector<int> none;
    static const std::vector<int> file = {ID_EDIT_CUT, ID_EDIT_COPY,     ID_EDIT_PASTE, ID_SEPARATOR,
                                          ID_DELETE,   ID_NEW_FOLDER, ID_RENAME};
    static const std::vector<int> instrumentItem = {ID_SEND_TO_MY_MEASUREMENTS, ID_SEPARATOR, ID_EDIT_CUT,
                                                    ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_DELETE};
    // The last separator does not show: by default QMenu hides one at the end of a menu.
    static const std::vector<int> measurement = {
        ID_CONVERT_EXCEL, ID_CONVERT_TEXT, ID_OVERVIEW_EXCEL, ID_OVERVIEW_TEXT,  ID_CONCATENATE,
        kFirstRecentTemplateCommand,       ID_SEPARATOR,      ID_EDIT_CUT,       ID_EDIT_COPY,
        ID_EDIT_PASTE,    ID_SEPARATOR,    ID_DELETE,         ID_NEW_FOLDER,     ID_RENAME,
        ID_SEPARATOR};
    static const std::vector<int> instrument = {
        ID_MENU_DISCONNECT,       ID_MENU_INSTRUMENT_STATUS, ID_SEPARATOR,       ID_MENU_START_MEASUREMENT,
        ID_MENU_STOP_MEASUREMENT, ID_MENU_INSTRUMENT_SETUP,  ID_MENU_POLL_ON_OFF};
    switch (popup) {
    case ContextPopup::File:
        return file;
    case ContextPopup::InstrumentItem:
        return instrumentItem;
    case ContextPopup::Measurement:
        return measurement;
    case ContextPopup::Instrument:
        return instrument;
    case ContextPopup::None:
        break;
    }
    return none;
}

QMenu *BuildContextPopup(ContextPopup popup, BrowserActions &actions, QWidget *parent)
{
    if (popup == ContextPopup::None)
        return nullptr;
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("contextPopup"));
    // The report id is tested before the general lookup, which would otherwise put the first
    // template's action directly into the menu.
    for (int id : ContextPopupLayout(popup)) {
        if (id == ID_SEPARATOR)
            menu->addSeparator();
        else if (popup == ContextPopup::Measurement && id == kFirstRecentTemplateCommand)
            addReportMenu(menu, actions);
        else if (QAction *action = actions.Action(id))
            menu->addAction(action);
    }
    // States are updated last, once the template texts are set.
    actions.UpdateAll();
    return menu;
}

void ShowContextPopup(QWidget *view, ContextPopup popup, const QPoint &globalPos)
{
    if (view == nullptr)
        return;
    auto *actions = view->window()->findChild<BrowserActions *>();
    if (actions == nullptr)
        return;
    // The window is activated before the menu is built, so the update of the action states runs
    // with the clicked browser active.
    for (QWidget *w = view; w != nullptr; w = w->parentWidget()) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(w)) {
            if (frame->mdiArea())
                frame->mdiArea()->setActiveSubWindow(frame);
            break;
        }
    }
    QMenu *menu = BuildContextPopup(popup, *actions, view);
    if (menu == nullptr)
        return;
    menu->exec(globalPos);
    // Deleting the menu takes its submenu along but leaves the shared actions, because addAction
    // does not pass their ownership to the menu.
    delete menu;
}

} // namespace browser
