// The browser's icons: every toolbar button gets a real picture whether or not the desktop has
// an icon theme (the theme's where it has one, else the style's, else our own), the programs get
// their icons, and connected instruments get a picture of their model family, in the tree and in
// the list of "My Instruments".
#include "browser/actions/commandtable.h"
#include "browser/actions/toolbaricons.h"
#include "browser/browserhub.h"
#include "browser/models/browsericons.h"
#include "browser/models/listmodel.h"
#include "browser/models/listobjectinfo.h"
#include "browser/models/treemodel.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "platform/icons/icons.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using common::App;
using namespace browser;

namespace {

using vexhaul::test::TempTree;

QImage imageOf(const QIcon &icon, int size = 16)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

/// Whether the picture has something drawn in it (not a blank or missing image).
bool isDrawn(const QIcon &icon)
{
    const QImage image = imageOf(icon);
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

/// The icon theme of a test: a folder with an index.theme and a few 16-pixel icons, or none.
class IconTheme {
public:
    IconTheme(const TempTree &tree, const std::vector<std::string> &names)
        : m_savedName(QIcon::themeName()), m_savedPaths(QIcon::themeSearchPaths())
    {
        const std::string folder = tree.mkdir("icons");
        if (!names.empty()) {
            tree.mkdir("icons/testtheme");
            tree.mkdir("icons/testtheme/16x16");
            tree.write("icons/testtheme/index.theme",
                       "[Icon Theme]\nName=testtheme\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
            for (const std::string &name : names) {
                QImage picture(16, 16, QImage::Format_ARGB32);
                picture.fill(QColor(10, 200, 30));
                picture.save(QString::fromStdString(tree.path("icons/testtheme/16x16/" + name + ".png")));
            }
        }
        QIcon::setThemeSearchPaths({QString::fromStdString(folder)});
        QIcon::setThemeName(QStringLiteral("testtheme"));
    }
    ~IconTheme()
    {
        QIcon::setThemeSearchPaths(m_savedPaths);
        QIcon::setThemeName(m_savedName);
    }

private:
    QString m_savedName;
    QStringList m_savedPaths;
};

TEST(ToolbarIcons, EveryButtonHasAPictureWithAndWithoutAnIconTheme)
{
    const std::vector<std::string> themed = {"edit-cut", "edit-copy", "edit-paste", "document-print",
                                             "com.vexmoor.VexRoam"};
    const struct {
        const char *what;
        std::vector<std::string> themeIcons;
    } worlds[] = {
        {"no icon theme", {}},
        {"a theme with some of the names", themed},
    };
    // Commands the style has no standard icon for: our own picture stands in.
    const int ownWhereNoTheme[] = {ID_EDIT_CUT,       ID_EDIT_COPY,      ID_EDIT_PASTE, ID_FILE_PRINT,
                                   ID_VIEW_LARGEICON, ID_VIEW_SMALLICON, ID_OPTIONS};
    for (const auto &world : worlds) {
        SCOPED_TRACE(world.what);
        TempTree tree;
        IconTheme theme(tree, world.themeIcons);
        std::map<int, QImage> pictures;
        for (int id : MainToolbarLayout()) {
            if (id == ID_SEPARATOR)
                continue;
            SCOPED_TRACE(id);
            const QIcon icon = ToolbarIcon(id);
            EXPECT_TRUE(isDrawn(icon));
            pictures[id] = imageOf(icon);
        }
        for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_FILE_PRINT}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(icons::isFromTheme(ToolbarIcon(id)), !world.themeIcons.empty());
        }
        if (world.themeIcons.empty()) {
            // Each stand-in is a picture of its own, not one placeholder for all.
            for (int id : {ID_EDIT_CUT, ID_VIEW_LARGEICON})
                EXPECT_EQ(pictures[id], imageOf(icons::svgIcon(id == ID_EDIT_CUT ? ":/icons/browser/edit-cut.svg"
                                                                                 : ":/icons/browser/view-icons-large.svg")))
                    << id;
            for (int a : ownWhereNoTheme)
                for (int b : ownWhereNoTheme)
                    if (a < b) {
                        EXPECT_NE(pictures[a], pictures[b]) << a << " and " << b;
                    }
        }

        // The program icons: the theme's where installed, else the built-in one.
        for (const char *program : {"com.vexmoor.VexRoam", "com.vexmoor.TyrServer"}) {
            SCOPED_TRACE(program);
            const QIcon icon = icons::programIcon(program);
            EXPECT_TRUE(isDrawn(icon));
            EXPECT_FALSE(imageOf(icon, 48).isNull());
            const bool installed = std::find(world.themeIcons.begin(), world.themeIcons.end(), program) !=
                                   world.themeIcons.end();
            EXPECT_EQ(icons::isFromTheme(icon), installed);
        }
        EXPECT_TRUE(icons::programIcon("com.vexmoor.Other").isNull());
    }
}

// Our own pictures are read and drawn when first asked for, and then look exactly as if they
// had been drawn at once at each size (also disabled, and at sizes in between).
TEST(OwnIcons, DrawnWhenFirstAskedForAsIfDrawnAtOnce)
{
    const QString path = QStringLiteral(":/icons/browser/edit-cut.svg");
    QIcon atOnce;
    QSvgRenderer renderer(path);
    ASSERT_TRUE(renderer.isValid());
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        atOnce.addPixmap(pixmap);
    }
    const QIcon lazy = icons::svgIcon(path);
    ASSERT_FALSE(lazy.isNull());
    EXPECT_EQ(lazy.availableSizes(), atOnce.availableSizes());
    const QIcon copy = lazy;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
        for (int size : {16, 20, 24, 40, 48, 64}) {
            SCOPED_TRACE(size);
            const QImage expected = atOnce.pixmap(size, mode).toImage();
            EXPECT_EQ(lazy.actualSize(QSize(size, size), mode), atOnce.actualSize(QSize(size, size), mode));
            EXPECT_EQ(lazy.pixmap(size, mode).toImage(), expected);
            EXPECT_EQ(copy.pixmap(size, mode).toImage(), expected);
        }
    }

    // No file: no icon. A file that is no picture: an icon without pixmaps.
    EXPECT_TRUE(icons::svgIcon(QStringLiteral(":/icons/browser/no-such-picture.svg")).isNull());
    TempTree tree;
    const QIcon broken = icons::svgIcon(QString::fromStdString(tree.write("broken.svg", "<svg")));
    EXPECT_TRUE(broken.pixmap(16, 16).isNull());
    EXPECT_TRUE(broken.isNull());
}

/// The strongest colour of the picture's drawn pixels (HSV saturation, 0 to 255): a grey
/// picture, as a disabled button shows, has next to none.
int strongestColour(const QIcon &icon)
{
    const QImage image = imageOf(icon);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                strongest = std::max(strongest, QColor(image.pixel(x, y)).hsvSaturation());
    return strongest;
}

// An enabled Refresh button must not look like a disabled one: its picture is our own coloured
// one with or without an icon theme (themes draw it as a light grey arrow), and the disabled
// state still looks different from it.
TEST(ToolbarIcons, RefreshLooksEnabledWithAndWithoutAnIconTheme)
{
    for (const std::vector<std::string> &names : {std::vector<std::string>{}, std::vector<std::string>{"view-refresh"}}) {
        SCOPED_TRACE(names.size());
        TempTree tree;
        IconTheme theme(tree, names);
        const QIcon refresh = ToolbarIcon(ID_REFRESH);
        EXPECT_EQ(imageOf(refresh), imageOf(icons::svgIcon(":/icons/browser/view-refresh.svg")));
        EXPECT_GT(strongestColour(refresh), 100);
        const QImage disabled =
            refresh.pixmap(16, 16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_NE(disabled, imageOf(refresh));
    }
}

class InstrumentIcons : public testing::Test {
protected:
    void SetUp() override
    {
        App().UseSettingsFile(m_tree.path("VexHaul.ini"));
        m_previous = ui::setPrompter(std::make_unique<ui::ScriptedPrompter>());
        m_document.SetViews(&m_treeView, &m_list, &m_preview);
    }
    void TearDown() override { ui::setPrompter(std::move(m_previous)); }

    TempTree m_tree;
    CVexRoamDoc m_document{1};
    CVexRTreeView m_treeView{&m_document};
    CVexRListView m_list{&m_document};
    CVexRPreview m_preview{&m_document};
    std::unique_ptr<ui::Prompter> m_previous;
};

TEST_F(InstrumentIcons, EachModelFamilyHasItsOwnPictureInTheTreeAndTheList)
{
    // Plain images of the instrument families; each also types that family's files.
    const int families[] = {16, 17, 19, 21, 22, 80, 88};
    for (int a : families) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(isDrawn(InstrumentIcon(a)));
        EXPECT_NE(imageOf(InstrumentIcon(a)), imageOf(BrowserIcon(a))) << "the instrument, not its file";
        for (int b : families)
            if (a < b) {
                EXPECT_NE(imageOf(InstrumentIcon(a)), imageOf(InstrumentIcon(b))) << b;
            }
    }
    // A running-status image is its family's picture with the status mark; other numbers are
    // the browser's images.
    EXPECT_NE(imageOf(InstrumentIcon(44)), imageOf(InstrumentIcon(22)));
    EXPECT_NE(imageOf(InstrumentIcon(44)), imageOf(InstrumentIcon(45)));
    EXPECT_EQ(imageOf(InstrumentIcon(44)).pixel(1, 14), imageOf(InstrumentIcon(22)).pixel(1, 14));
    EXPECT_EQ(imageOf(InstrumentIcon(12)), imageOf(BrowserIcon(12)));

    m_document.Hub().InsertInstrumentItem("vex575 (usb)", "vex575,usb,1");
    TreeItem *root = m_treeView.Model().RootItem(CVexRTreeView::MyInstruments);
    ASSERT_EQ(root->childCount(), 1);
    // The node's image follows the instrument's family and running status.
    const qint64 node = TreeModel::ItemId(root->child(0));
    for (int image : {88, 81, 83}) {
        SCOPED_TRACE(image);
        m_document.Hub().SetInstrumentImage(node, image);
        EXPECT_EQ(imageOf(root->child(0)->icon()), imageOf(InstrumentIcon(image)));
    }

    // In the list, the rows of "My Instruments" are instruments; the same image number in a
    // folder's listing is a file of that family.
    const struct {
        CListModel::ColumnSet columns;
        QIcon expected;
    } lists[] = {
        {CListModel::InstrumentColumns, InstrumentIcon(88)},
        {CListModel::PcColumns, BrowserIcon(88)},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.columns);
        m_list.ClearList();
        m_list.SetColumns(l.columns);
        m_list.Model().AddRow(ListObjectInfo(ListObjectInfo::kInstrumentKind, 0), 88, {"vex575", "", "", "", "", ""});
        const QVariant row = m_list.Model().data(m_list.Model().index(0, 0), Qt::DecorationRole);
        EXPECT_EQ(imageOf(qvariant_cast<QIcon>(row)), imageOf(l.expected));
    }
}

} // namespace
