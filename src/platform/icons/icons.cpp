#include "icons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSvgRenderer>

#include <memory>
#include <vector>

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

/// The SVG picture @p path drawn at each of @p sizes pixels; null when it cannot be read.
QIcon drawSvg(const QString &path, const std::vector<int> &sizes)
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

/// An SVG icon that reads and draws its picture only when it is first asked for a pixmap (or
/// its sizes), so that a window's many actions cost nothing until they are shown. It then
/// behaves as the icon of those pixmaps; its copies share the drawing.
class LazySvgEngine : public QIconEngine {
public:
    LazySvgEngine(const QString &path, std::vector<int> sizes)
        : m_picture(std::make_shared<Picture>(Picture{path, std::move(sizes), false, QIcon()}))
    {
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().availableSizes(mode, state);
    }
    bool isNull() override { return m_picture->isDrawn ? m_picture->icon.isNull() : !QFile::exists(m_picture->path); }
    QString key() const override { return QStringLiteral("VexHaulLazySvg"); }
    QIconEngine *clone() const override { return new LazySvgEngine(*this); }

private:
    struct Picture {
        QString path;
        std::vector<int> sizes;
        bool isDrawn;
        QIcon icon;
    };

    const QIcon &drawn()
    {
        if (!m_picture->isDrawn) {
            m_picture->icon = drawSvg(m_picture->path, m_picture->sizes);
            m_picture->isDrawn = true;
        }
        return m_picture->icon;
    }

    std::shared_ptr<Picture> m_picture;
};

} // namespace

QIcon svgIcon(const QString &path, std::initializer_list<int> sizes)
{
    if (!QFile::exists(path))
        return {};
    return QIcon(new LazySvgEngine(path, std::vector<int>(sizes)));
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
