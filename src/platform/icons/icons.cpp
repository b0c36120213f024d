#include "icons.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>

namespace icons {

namespace {

/// Where the platform names no icon theme (no desktop session, a bare X server) the lookup
/// would stop at hicolor, which holds application icons only; the actions' icons are looked
/// up in the desktop's default theme then.
void useDesktopIconTheme()
{
    static const bool done = [] {
        const QString theme = QIcon::themeName();
        if (theme.isEmpty() || theme == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

} // namespace

QIcon svgIcon(const QString &path, std::initializer_list<int> sizes)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon themedIcon(const char *themeName, int standard, const QString &ownSvg)
{
    if (qApp == nullptr)
        return {};
    useDesktopIconTheme();
    const QString name = QString::fromUtf8(themeName);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    if (standard != kNoStandard)
        return qApp->style()->standardIcon(static_cast<QStyle::StandardPixmap>(standard));
    return svgIcon(ownSvg);
}

QIcon programIcon(const char *name)
{
    const QString builtIn = QStringLiteral(":/icons/apps/%1.svg").arg(QString::fromUtf8(name));
    if (!QFile::exists(builtIn))
        return {};
    if (qApp != nullptr) {
        useDesktopIconTheme();
        if (QIcon::hasThemeIcon(QString::fromUtf8(name)))
            return QIcon::fromTheme(QString::fromUtf8(name));
    }
    return svgIcon(builtIn, {16, 24, 32, 48, 64, 128});
}

bool isFromTheme(const QIcon &icon)
{
    return !icon.name().isEmpty();
}

} // namespace icons
