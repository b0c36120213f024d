#pragma once

// Files of every kind the browser's PC listing types, written into a test folder, the views
// laid out as a browser window, and lookups in the tree and the list.

#include "support/temptree.h"

#include <string>
#include <vector>

class QString;
class QWidget;

namespace browser {
class CListModel;
class TreeItem;
} // namespace browser

namespace browsertest {

/// Lays the three views out in @p window as a browser window does (tree | list over preview)
/// and shows it.
void ShowViews(QWidget &window, QWidget *tree, QWidget *list, QWidget *preview);

/// The child of @p parent labelled @p text; nullptr for none (or no parent).
browser::TreeItem *ChildItem(browser::TreeItem *parent, const QString &text);
/// The row of @p model named @p name (first column); -1 for none.
int RowOf(const browser::CListModel &model, const std::string &name);
/// The names (first column) of the rows of @p model, in list order.
std::vector<std::string> RowNames(const browser::CListModel &model);

/// A raw Vex407 level data file (firmware 2.60).
std::string Vex407RawFile();
/// A raw Vex412 level data file (firmware 2.60) with its setup and level blocks.
std::string Vex412RawFile();
/// Writes a Vex415 level measurement of our format to @p path.
void WriteVex415File(const std::string &path);
/// Writes a project file (type 3) to @p path: mode 2 (building acoustics) with two channels, or
/// mode 1 with one channel holding one report object of nearly every kind.
void WriteProjectFile(const std::string &path, bool buildingAcoustics);

/// The mixed folder the listing and view tests use:
///   level.vbf (Vex415), raw407.vbf, raw412.vbf, garbage.vbf, Project/ (holding vex-423.vpf),
///   Sub/, notes.txt (8000 bytes), setup.par, sheet.xlsx, sound.wav, and the unlisted
///   skip.vdf, other.bin and .hidden.txt.
void WriteMixedFolder(const vexhaul::test::TempTree &tree, const std::string &folder);

} // namespace browsertest
