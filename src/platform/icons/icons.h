#pragma once

// Icons from the desktop's icon theme (freedesktop icon names), with the style's standard icons
// and our own SVG pictures behind it, so that every button and window gets a real icon also
// where no icon theme is installed.
//
// @code
//   action->setIcon(icons::themedIcon("edit-cut", icons::kNoStandard, ":/icons/browser/edit-cut.svg"));
//   app.setWindowIcon(icons::programIcon("com.vexmoor.VexRoam"));
// @endcode

#include <QIcon>
#include <QString>

#include <initializer_list>

namespace icons {

/// No standard icon of the style.
constexpr int kNoStandard = -1;

/// The icon @p themeName of the desktop's icon theme; where the theme has none, the style's
/// standard icon @p standard (a QStyle::StandardPixmap, or kNoStandard); else the SVG picture
/// @p ownSvg (a file or resource path).
/// @note Needs a QApplication; without one the result is null.
QIcon themedIcon(const char *themeName, int standard, const QString &ownSvg);

/// The SVG picture @p path drawn at each of @p sizes pixels; null when there is no such file.
/// The picture is read and drawn when the icon is first asked for a pixmap or its sizes (a
/// window's actions cost nothing until they are shown); a file that is no picture then gives an
/// icon without pixmaps.
QIcon svgIcon(const QString &path, std::initializer_list<int> sizes = {16, 22, 24, 32, 48});

/// The program icon @p name ("com.vexmoor.VexRoam", "com.vexmoor.TyrServer"): the installed one
/// of the icon theme, else the one built into the program. Null for another name. The theme is
/// searched when the icon is first drawn or asked for its name, not when it is made.
QIcon programIcon(const char *name);

/// Whether @p icon is the one the icon theme gave (not a standard icon or our own picture).
bool isFromTheme(const QIcon &icon);

} // namespace icons
