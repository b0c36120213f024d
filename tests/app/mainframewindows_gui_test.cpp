// The main frame's browser windows as a user sees them: captions and titles that follow the
// selection and the active window, closing windows, printing the preview, the display and
// printer fonts, and a screenshot of the window.
#include "mainframe_helper.h"

#include <QRegularExpression>

TEST_F(MainFrameGui, WindowTitleFollowsTheSelectedItemOfItsOwnWindow)
{
    CVexRoamDoc *first = m_frame->OnFileNew();
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    CChildFrame *firstFrame = frameOf(first);
    CChildFrame *secondFrame = frameOf(second);
    CVexRTreeView *tree = second->GetTreeView();
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    EXPECT_EQ(secondFrame->windowTitle(), "[My Computer]");
    // "My Instruments" and no item show the document's name, never the previous item's path.
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyInstruments));
    EXPECT_EQ(secondFrame->windowTitle(), "VexHaul #2");
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    tree->setCurrentItem(nullptr);
    EXPECT_EQ(secondFrame->windowTitle(), "VexHaul #2");

    // The main window names the maximised window's item; another window's tree changes nothing.
    CVexRTreeView *firstTree = first->GetTreeView();
    firstTree->setCurrentItem(firstTree->Model().RootItem(CVexRTreeView::MyComputer));
    m_frame->MdiArea()->setActiveSubWindow(firstFrame);
    settle();
    ASSERT_TRUE(firstFrame->isMaximized());
    EXPECT_EQ(m_frame->windowTitle().toStdString(), VexRoamTitle() + " - [[My Computer]]");
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    settle();
    EXPECT_EQ(m_frame->windowTitle().toStdString(), VexRoamTitle() + " - [[My Computer]]");
    firstTree->setCurrentItem(firstTree->Model().RootItem(CVexRTreeView::MyInstruments));
    settle();
    EXPECT_EQ(m_frame->windowTitle().toStdString(), VexRoamTitle() + " - [VexHaul #1]");
}

TEST_F(MainFrameGui, TheCaptionNamesAFolderBeforeItsListingRuns)
{
    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    CChildFrame *frame = frameOf(document);
    CVexRTreeView *tree = document->GetTreeView();
    // A long listing runs while the window repaints: the caption already names what is listed.
    std::vector<QString> captions;
    QObject::connect(&document->GetListView()->Model(), &QAbstractItemModel::modelReset, frame,
                     [&] { captions.push_back(frame->windowTitle()); });
    tree->setCurrentItem(tree->Model().RootItem(CVexRTreeView::MyComputer));
    ASSERT_FALSE(captions.empty());
    for (const QString &caption : captions)
        EXPECT_EQ(caption.toStdString(), "[My Computer]");
}

TEST_F(MainFrameGui, CaptionNamesTheActiveWindowWhileAnotherIsMaximised)
{
    CVexRoamDoc *first = m_frame->OnFileNew();
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    CChildFrame *firstFrame = frameOf(first);
    CChildFrame *secondFrame = frameOf(second);
    const std::string plain = VexRoamTitle();
    const struct {
        const char *what;
        std::function<void()> step;
        std::string caption;
    } steps[] = {
        {"second opened over the maximised first", [] {}, plain},
        {"first active again", [&] { m_frame->MdiArea()->setActiveSubWindow(firstFrame); },
         plain + " - [VexHaul #1]"},
        {"second active", [&] { m_frame->MdiArea()->setActiveSubWindow(secondFrame); }, plain},
        {"second's item changes",
         [&] {
             second->GetTreeView()->setCurrentItem(
                 second->GetTreeView()->Model().RootItem(CVexRTreeView::MyComputer));
         },
         plain},
        {"second maximised", [&] { secondFrame->showMaximized(); }, plain + " - [[My Computer]]"},
        {"second restored", [&] { secondFrame->showNormal(); }, plain},
        {"second closed", [&] { secondFrame->close(); }, plain + " - [VexHaul #1]"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        settle();
        EXPECT_EQ(m_frame->windowTitle().toStdString(), s.caption);
        // The menu bar's restore and close buttons are there only for an active maximised window.
        const QMdiSubWindow *active = m_frame->MdiArea()->activeSubWindow();
        const QWidget *controls = m_frame->menuBar()->cornerWidget(Qt::TopRightCorner);
        EXPECT_EQ(controls != nullptr && controls->isVisible(), active != nullptr && active->isMaximized());
    }
}

TEST_F(MainFrameGui, ClosedWindowsGoWhileTheMainWindowIsStillWhole)
{
    // A closed window is deleted later; if the main window goes first, that window's document
    // still serves events while it stops its poller, and those events reach the main window's
    // timers. Each window must therefore go while the main window is still a whole CMainFrame.
    CVexRoamDoc *first = m_frame->OnFileNew();
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    QWidget *mainWindow = m_frame.get();
    std::vector<bool> wholeWhenGone;
    for (CVexRoamDoc *document : {first, second}) {
        QObject::connect(frameOf(document), &QObject::destroyed, [&wholeWhenGone, mainWindow] {
            wholeWhenGone.push_back(dynamic_cast<CMainFrame *>(mainWindow) != nullptr);
        });
    }
    frameOf(second)->close();
    settle();
    m_frame.reset();
    EXPECT_EQ(wholeWhenGone, (std::vector<bool>{true, true}));
}

TEST_F(MainFrameGui, PrintWritesThePreviewTextAndIsGreyWithNothingToPrint)
{
    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    EXPECT_FALSE(action(ID_FILE_PRINT)->isEnabled());
    const std::string pdf = m_tree.path("printed.pdf");
    int dialogs = 0;
    SetPrintDialogRunner([&](QWidget *, QPrinter &printer) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return dialogs > 1; // the first print is cancelled
    });
    document->GetPreview()->SetText("Harbour North gate\r\nL(AF)Spl = 61.2 dB\r\n");
    settle();
    EXPECT_TRUE(action(ID_FILE_PRINT)->isEnabled());
    action(ID_FILE_PRINT)->trigger();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    QTest::keyClick(m_frame.get(), Qt::Key_P, Qt::ControlModifier);
    SetPrintDialogRunner({});
    EXPECT_EQ(dialogs, 2);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(10000)) << "pdftotext (poppler-utils) is needed";
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Harbour North gate"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("L(AF)Spl = 61.2 dB"))) << text.toStdString();

    // Print setup runs the page setup of the same printer.
    bool setUp = false;
    SetPageSetupRunner([&](QWidget *, QPrinter &printer) {
        setUp = &printer == PreviewPrinter();
        return true;
    });
    action(ID_FILE_PRINT_SETUP)->trigger();
    SetPageSetupRunner({});
    EXPECT_TRUE(setUp);
}

// The height in points of the first line of words of @p pdf, as poppler's word boxes give it.
double FirstLineHeight(const std::string &pdf)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/pdftotext"),
                 {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")});
    if (!reader.waitForFinished(10000))
        return -1;
    const QString html = QString::fromUtf8(reader.readAllStandardOutput());
    static const char *const kWordBox =
        R"re(<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">)re";
    const QRegularExpression word(QString::fromUtf8(kWordBox));
    const QRegularExpressionMatch match = word.match(html);
    return match.hasMatch() ? match.captured(2).toDouble() - match.captured(1).toDouble() : -1;
}

// Paper shows the preview's text at the size its window shows it, in points: the display font
// (13 pixels) and a chosen printer font alike, portrait and landscape.
TEST_F(MainFrameGui, PrintedTextHasTheWindowsFontSizeInPoints)
{
    ResetSharedPreviewFonts();
    CVexRoamDoc *document = m_frame->OnFileNew();
    settle();
    CVexRPreview *preview = document->GetPreview();
    preview->SetText("Harbour North gate\r\nL(AF)Spl = 61.2 dB\r\n");
    settle();
    const double displayPoints = 13 * 72.0 / preview->logicalDpiY();
    QFont printerFont(QStringLiteral("DejaVu Sans Mono"));
    printerFont.setPointSize(14);
    const struct {
        const char *name;
        QPageLayout::Orientation orientation;
        bool printerFontChosen;
        double points;
    } cases[] = {
        {"display font, portrait", QPageLayout::Portrait, false, displayPoints},
        {"display font, landscape", QPageLayout::Landscape, false, displayPoints},
        {"printer font, portrait", QPageLayout::Portrait, true, 14},
        {"printer font, landscape", QPageLayout::Landscape, true, 14},
    };
    int printed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.printerFontChosen)
            preview->SetPrinterFont(printerFont);
        const std::string pdf = m_tree.path("printed" + std::to_string(++printed) + ".pdf");
        SetPrintDialogRunner([&](QWidget *, QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            printer.setPageOrientation(c.orientation);
            return true;
        });
        action(ID_FILE_PRINT)->trigger();
        SetPrintDialogRunner({});
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const double height = FirstLineHeight(pdf);
        ASSERT_GT(height, 0) << "pdftotext (poppler-utils) is needed";
        // A word's box spans the font's ascent and descent: about its size.
        EXPECT_GT(height, 0.8 * c.points) << height;
        EXPECT_LT(height, 1.5 * c.points) << height;
    }
    ResetSharedPreviewFonts();
}

TEST_F(MainFrameGui, FontCommandsSetTheWindowsFontsAndLaterWindowsStartFromThem)
{
    ResetSharedPreviewFonts();
    CVexRoamDoc *first = m_frame->OnFileNew();
    settle();
    CVexRPreview *preview = first->GetPreview();
    EXPECT_EQ(preview->font().family(), "Courier");
    EXPECT_EQ(preview->font().pixelSize(), 13);
    std::vector<std::pair<std::string, bool>> asked;
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(15);
    chosen.setBold(true);
    SetFontChooser([&](QWidget *, const QFont &initial, bool forPrinter) -> std::optional<QFont> {
        asked.push_back({initial.family().toStdString(), forPrinter});
        return chosen;
    });

    action(ID_SELECT_DISPLAY_FONT)->trigger();
    EXPECT_EQ(preview->font().family(), "DejaVu Sans");
    EXPECT_TRUE(preview->font().bold());

    // No printer: the printer font is refused, nothing changes.
    SetDefaultPrinterQuery([](std::string &) { return false; });
    action(ID_SELECT_PRINTER_FONT)->trigger();
    EXPECT_EQ(m_prompter->texts(), std::vector<std::string>{"Cannot get printer device defaults."});
    EXPECT_FALSE(preview->PrinterFont().has_value());
    EXPECT_FALSE(state(ID_SELECT_PRINTER_FONT).checked);
    // No printing module: the message names it and why.
    SetDefaultPrinterQuery([](std::string &problem) {
        problem = "/opt/vh/lib/VexHaul/libvexhaul-print.so cannot be opened: no such file";
        return false;
    });
    action(ID_SELECT_PRINTER_FONT)->trigger();
    EXPECT_EQ(m_prompter->texts().back(), "Cannot get printer device defaults. The printing module "
                                          "/opt/vh/lib/VexHaul/libvexhaul-print.so cannot be opened: no such file.");
    EXPECT_FALSE(preview->PrinterFont().has_value());

    SetDefaultPrinterQuery([](std::string &) { return true; });
    chosen.setBold(false);
    action(ID_SELECT_PRINTER_FONT)->trigger();
    ASSERT_TRUE(preview->PrinterFont().has_value());
    EXPECT_EQ(preview->PrintFont().pointSize(), 15);
    EXPECT_TRUE(state(ID_SELECT_PRINTER_FONT).checked);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"Courier", false}, {"DejaVu Sans", true}}));
    SetFontChooser({});
    SetDefaultPrinterQuery({});

    // A later window starts with Courier 13 px in the other attributes of the chosen display
    // font, and with the chosen printer font.
    CVexRoamDoc *second = m_frame->OnFileNew();
    settle();
    const QFont later = second->GetPreview()->font();
    EXPECT_EQ(later.family(), "Courier");
    EXPECT_EQ(later.pixelSize(), 13);
    EXPECT_TRUE(later.bold());
    ASSERT_TRUE(second->GetPreview()->PrinterFont().has_value());
    EXPECT_EQ(second->GetPreview()->PrinterFont()->family(), "DejaVu Sans");
    ResetSharedPreviewFonts();
}

TEST_F(MainFrameGui, Screenshot)
{
    // For looking at the window: VEXHAUL_SCREENSHOTS=<folder> writes what a user sees.
    const char *folder = std::getenv("VEXHAUL_SCREENSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "set VEXHAUL_SCREENSHOTS to a folder to write screenshots";
    CVexRoamDoc *document = m_frame->OnFileNew();
    CVexRTreeView *tree = document->GetTreeView();
    // Connected instruments of each model family, some with a running status.
    const struct {
        const char *label;
        int image;
    } instruments[] = {{"vex407 (serial)", 16}, {"vex412 (usb)", 60}, {"vex415 (usb)", 19}, {"vex423 (lan)", 44},
                       {"vex952 (usb)", 21},    {"vex562 (lan)", 75}, {"vex575 (usb)", 83}};
    TreeItem *instrumentRoot = tree->Model().RootItem(CVexRTreeView::MyInstruments);
    for (const auto &instrument : instruments) {
        document->Hub().InsertInstrumentItem(instrument.label, "");
        document->Hub().SetInstrumentImage(
            TreeModel::ItemId(instrumentRoot->child(instrumentRoot->childCount() - 1)), instrument.image);
    }
    // One level of each root, as a user opens them: expanding everything would walk the whole
    // file system under "My Computer", endlessly where a link points back up.
    for (CVexRTreeView::Root root : {CVexRTreeView::MyInstruments, CVexRTreeView::MyMeasurements,
                                     CVexRTreeView::MyComputer})
        tree->SetExpanded(tree->Model().RootItem(root), true);
    document->DumpState();
    m_frame->OnFileNew();
    m_frame->MdiArea()->setActiveSubWindow(frameOf(document));
    settle();
    EXPECT_TRUE(m_frame->grab().save(QString::fromUtf8(folder) + "/mainframe.png"));
    m_frame->menuBar()->actions()[2]->menu()->popup(m_frame->mapToGlobal(QPoint(60, 20)));
    settle();
    EXPECT_TRUE(m_frame->menuBar()->actions()[2]->menu()->grab().save(QString::fromUtf8(folder) + "/viewmenu.png"));
    EXPECT_TRUE(m_frame->ToolBar()->grab().save(QString::fromUtf8(folder) + "/toolbar.png"));
    // The preview's own menu and the dialogs its commands open.
    std::unique_ptr<QMenu> previewMenu(BuildCommandMenu(
        document->GetPreview(),
        {{ID_FILE_PRINT, ID_FILE_PRINT_SETUP, ID_SEPARATOR, ID_SELECT_DISPLAY_FONT, ID_SELECT_PRINTER_FONT}, {}}));
    ASSERT_NE(previewMenu, nullptr);
    previewMenu->popup(m_frame->mapToGlobal(QPoint(400, 600)));
    settle();
    EXPECT_TRUE(previewMenu->grab().save(QString::fromUtf8(folder) + "/previewmenu.png"));
    previewMenu->close();
    QPrintDialog print(PreviewPrinter(), m_frame.get());
    print.show();
    settle();
    EXPECT_TRUE(print.grab().save(QString::fromUtf8(folder) + "/printdialog.png"));
    print.close();
    QPageSetupDialog setup(PreviewPrinter(), m_frame.get());
    setup.show();
    settle();
    EXPECT_TRUE(setup.grab().save(QString::fromUtf8(folder) + "/pagesetup.png"));
    setup.close();
    QFontDialog fonts(document->GetPreview()->font(), m_frame.get());
    fonts.show();
    settle();
    EXPECT_TRUE(fonts.grab().save(QString::fromUtf8(folder) + "/fontdialog.png"));
    fonts.close();
}
