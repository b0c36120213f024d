#include "icons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <functional>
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

/// The SVG picture @p path drawn at each of @p sizes pixels; null when it cannot be read. Qt's
/// SVG image plugin draws it, so the SVG library is loaded when the first picture is drawn, not
/// at the program's start.
QIcon drawSvg(const QString &path, const std::vector<int> &sizes)
{
    QIcon icon;
    for (int size : sizes) {
        QImageReader reader(path, "svg");
        reader.setAutoDetectImageFormat(false);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

/// An icon that is made only when it is first asked for a pixmap (or its sizes), so that a
/// window's many actions cost nothing until they are shown: an SVG picture read and drawn then,
/// or a style's standard icon (whose pictures the style decodes when it makes the icon). It
/// then behaves as the icon made; its copies share it.
class LazyIconEngine : public QIconEngine {
public:
    using Maker = std::function<QIcon()>;
    using Missing = std::function<bool()>;

    /// With @p named, the icon's name is the made icon's (a theme icon's name), which makes it;
    /// without, it has none.
    LazyIconEngine(Maker make, Missing missing, bool named = false)
        : m_picture(std::make_shared<Picture>(Picture{std::move(make), std::move(missing), false, QIcon()})),
          m_named(named)
    {
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return made().availableSizes(mode, state);
    }
    bool isNull() override { return m_picture->isMade ? m_picture->icon.isNull() : m_picture->missing(); }
    QString iconName() override { return m_named ? made().name() : QString(); }
    QString key() const override { return QStringLiteral("VexHaulLazyIcon"); }
    QIconEngine *clone() const override { return new LazyIconEngine(*this); }

private:
    struct Picture {
        Maker make;
        Missing missing;
        bool isMade;
        QIcon icon;
    };

    const QIcon &made()
    {
        if (!m_picture->isMade) {
            m_picture->icon = m_picture->make();
            m_picture->isMade = true;
        }
        return m_picture->icon;
    }

    std::shared_ptr<Picture> m_picture;
    bool m_named;
};

} // namespace

QIcon svgIcon(const QString &path, std::initializer_list<int> sizes)
{
    if (!QFile::exists(path))
        return {};
    std::vector<int> drawnSizes(sizes);
    return QIcon(new LazyIconEngine([path, drawnSizes] { return drawSvg(path, drawnSizes); },
                                    [path] { return !QFile::exists(path); }));
}

QIcon themedIcon(const char *themeName, int standard, const QString &ownSvg)
{
    if (qApp == nullptr)
        return {};
    useDesktopIconTheme();
    const QString name = QString::fromUtf8(themeName);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    if (standard != kNoStandard) {
        // The style is asked when the icon is first drawn (the application's style then, which
        // a test or the user may have set after the actions were made).
        const auto pixmap = static_cast<QStyle::StandardPixmap>(standard);
        return QIcon(new LazyIconEngine([pixmap] { return qApp ? qApp->style()->standardIcon(pixmap) : QIcon(); },
                                        [] { return false; }));
    }
    return svgIcon(ownSvg);
}

QIcon programIcon(const char *name)
{
    const QString builtIn = QStringLiteral(":/icons/apps/%1.svg").arg(QString::fromUtf8(name));
    if (!QFile::exists(builtIn))
        return {};
    // The theme is searched when the icon is first drawn or asked for its name: a program the
    // bus starts sets its icon at start-up and may never show a window.
    const bool themed = qApp != nullptr;
    const QString themeName = QString::fromUtf8(name);
    return QIcon(new LazyIconEngine(
        [builtIn, themeName, themed] {
            if (themed) {
                useDesktopIconTheme();
                if (QIcon::hasThemeIcon(themeName))
                    return QIcon::fromTheme(themeName);
            }
            return svgIcon(builtIn, {16, 24, 32, 48, 64, 128});
        },
        [] { return false; }, /*named=*/true));
}

bool isFromTheme(const QIcon &icon)
{
    return !icon.name().isEmpty();
}

} // namespace icons
