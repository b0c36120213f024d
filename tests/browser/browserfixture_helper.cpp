/*
 * Supplies browser tests with lookups in tree and list models, sample measurement files and a
 * window to show views in. Two samples are raw byte images returned as strings, while the others
 * are built as measurement objects and written to a path. The mixed folder combines both kinds
 * with ordinary files and subfolders.
 */
#include "browserfixture_helper.h"

#include "browser/models/listmodel.h"
#include "platform/measreader/measbuilder.h"
#include "support/rawbytes.h"

#include "browser/models/treemodel.h"
#include <QHBoxLayout>
#include <QSplitter>
#include <QWidget>

using namespace browser;

namespace browsertest {

namespace {

// Built from a range, so zero bytes inside the data are kept.
std::string Text(const vexhaul::test::Bytes &bytes)
{
    return std::string(bytes.data().begin(), bytes.data().end());
}

} // namespace

// Searches direct children only and returns the first match; a null parent gives null.
TreeItem *ChildItem(TreeItem *parent, const QString &text)
{
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
        if (parent->child(i)->text() == text)
            return parent->child(i);
    }
    return nullptr;
}

// Compares the whole text of column 0; the first of several equal names wins, and -1 means none.
int RowOf(const CListModel &model, const std::string &name)
{
    for (int row = 0; row < model.GetCount(); ++row) {
        if (model.Text(row, 0) == name)
            return row;
    }
    return -1;
}

std::vector<std::string> RowNames(const CListModel &model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.GetCount(); ++row)
        names.push_back(model.Text(row, 0));
    return names;
}

std::string Vex407RawFile()
{
    vexhaul::test::Bytes bytes(256);
    bytes.u16(0, 2).u8(2, 1).u8(3, 2).u16(4, 0x2600).u8(6, 151); // Level data
    return Text(bytes);
}

std::string Vex412RawFile()
{
    vexhaul::test::Bytes bytes(384);
    bytes.u16(0, 3).u8(2, 1).u8(3, 2).u16(4, 0x2600).u8(6, 156); // Level data
    // The offset is 274, inside the 128 bytes that follow the first 256. 0x4000 is 64 times 256.
    bytes.u16(256 + 6 + 12, 0x4000);                             // LAeq 64 dB
    return Text(bytes);
}

void WriteVex415File(const std::string &path)
{
    measreader::MeasFile file;
    file.info.instrumentType = 7;
    file.info.names = {"Site", "Meas", "001"};
    file.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {71.5f});
    file.write(path);
}

// Writes either two channels of four objects each, or one channel of twelve in which types 7 and
// 13 occur twice.
void WriteProjectFile(const std::string &path, bool buildingAcoustics)
{
    measreader::MeasFile file;
    file.info.instrumentType = 3;
    file.info.headerText14 = "Hall";
    file.info.headerText50 = "East wing";
    file.info.headerNumber = -1;
    if (buildingAcoustics) {
        file.info.mode = 2;
        for (int number : {1, 2}) {
            // Must be a reference: objects added to a copy would not reach the file.
            measreader::Channel &channel = file.addChannel(number);
            for (int type : {0, 9, 15, 16})
                channel.addObject(type);
        }
    } else {
        file.info.mode = 1;
        measreader::Channel &channel = file.addChannel(1);
        for (int type : {0, 3, 6, 7, 7, 8, 10, 11, 12, 13, 13, 14})
            channel.addObject(type);
    }
    file.write(path);
}

void WriteMixedFolder(const vexhaul::test::TempTree &tree, const std::string &folder)
{
    // An empty folder name writes straight into the tree's root; "Mix" gives paths such as
    // Mix/level.vbf.
    const std::string base = folder.empty() ? "" : folder + "/";
    if (!folder.empty())
        tree.mkdir(folder);
    WriteVex415File(tree.path(base + "level.vbf"));
    tree.write(base + "raw407.vbf", Vex407RawFile());
    tree.write(base + "raw412.vbf", Vex412RawFile());
    // Has the measurement extension but plain text inside.
    tree.write(base + "garbage.vbf", "not a measurement");
    tree.mkdir(base + "Project");
    WriteProjectFile(tree.path(base + "Project/vex-423.vpf"), false);
    tree.mkdir(base + "Sub");
    tree.write(base + "notes.txt", std::string(8000, 'n'));
    tree.write(base + "setup.par", "range=1");
    tree.write(base + "sheet.xlsx", std::string(1024, 'x'));
    // One byte below 1024, next to a sheet of exactly 1024, so the sizes lie on both sides of that
    // boundary.
    tree.write(base + "sound.wav", std::string(1023, 'w'));
    tree.write(base + "skip.vdf", "v");
    tree.write(base + "other.bin", "b");
    tree.write(base + ".hidden.txt", "h");
}

// The layout and splitter reparent the three views, so the window deletes them if they still exist
// when it is destroyed. Stretch 1 to 4 gives the tree about a fifth of the width.
void ShowViews(QWidget &window, QWidget *tree, QWidget *list, QWidget *preview)
{
    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(list);
    splitter->addWidget(preview);
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(tree, 1);
    layout->addWidget(splitter, 4);
    window.resize(1100, 620);
    window.show();
}

} // namespace browsertest
