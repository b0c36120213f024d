#pragma once

// The four popup menus of the browser's file list, made from the browser's shared actions.
//
// @code
//   QMenu *menu = BuildContextPopup(ContextPopup::Measurement, actions, listView);
//   menu->exec(globalPos);
//   delete menu;
// @endcode

#include <vector>

class QMenu;
class QPoint;
class QWidget;

namespace browser {

class BrowserActions;

/// The popup a right-click on the list chose.
enum class ContextPopup { None, File, InstrumentItem, Measurement, Instrument };

/// Title of the measurement popup's submenu of report templates.
constexpr const char *kGenerateReportMenu = "Generate report";

/// The command ids of @p popup in order (ID_SEPARATOR for a separator). In the measurement
/// popup, kFirstRecentTemplateCommand stands for the "Generate report" submenu.
const std::vector<int> &ContextPopupLayout(ContextPopup popup);

/// Builds @p popup from @p actions (ids without an action are left out), with the recent
/// report templates as the first items of "Generate report" (one empty, disabled item when
/// there is none), and updates every action's state.
///
/// @return a new menu owned by the caller; nullptr for ContextPopup::None
QMenu *BuildContextPopup(ContextPopup popup, BrowserActions &actions, QWidget *parent);

/// Activates @p view's browser window and shows @p popup at @p globalPos, made from the actions
/// of @p view's main window; returns when the menu closes.
void ShowContextPopup(QWidget *view, ContextPopup popup, const QPoint &globalPos);

} // namespace browser
