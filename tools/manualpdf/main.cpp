// Builds the user manual: reads a Markdown file and writes it as a PDF file (A4, Qt's own
// Markdown reader and PDF writer, so the build needs no other tool).
//
//   manualpdf docs/manual.md build/src/app/manual.pdf

#include "platform/replacefile/replacefile.h"

#include <QFile>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: manualpdf <manual.md> <manual.pdf>\n");
        return 2;
    }
    // Fonts need a GUI application; no display is needed or wanted at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "manualpdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    QFont font = document.defaultFont();
    font.setPointSize(10);
    document.setDefaultFont(font);

    // Written beside the target, then renamed over it, so a failed build leaves no half file.
    replacefile::ReplacingFile file(argv[2]);
    if (file.IsOpen()) {
        QPdfWriter writer(QString::fromLocal8Bit(file.TempPath().c_str()));
        writer.setTitle(QStringLiteral("VexHaul user manual"));
        writer.setCreator(QStringLiteral("VexHaul"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        document.print(&writer);
    }
    if (!file.Commit()) {
        std::fprintf(stderr, "manualpdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
