/*
 * Turns image numbers into icons, each holding a 16 and a 32 pixel picture. A number is first
 * resolved to a plain image and, if it lies in a status range, a status colour. BrowserIcon then
 * paints a shape with QPainter, while InstrumentIcon takes a family's SVG picture and falls back
 * to BrowserIcon when there is none. Each has its own cache, because the same number can look
 * different in the two. The caches have no lock, so calls belong on the user-interface thread.
 */
#include "browsericons.h"

#include "platform/icons/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>

namespace browser {

namespace {

enum class Shape { Computer, Drive, Instruments, Folder, OpenFolder, Document };

// The initialisers in plainSpecOf give the first three fields only, so a plain image starts with
// an invalid status colour and gets no mark.
struct ImageSpec {
    Shape shape;
    QColor colour;
    // Never null: an image without a badge has an empty string, because draw reads the first
    // character unchecked.
    const char *badge;
    /// A running-status image's mark; invalid: none.
    QColor status = QColor();
};

/// The first status image of each polled instrument kind and that kind's plain image.
struct StatusRange {
    // Seven numbers belong to a range, first to first + 6, in the order of the colours in
    // statusColour.
    int first;
    int plain;
};
// The ranges must not overlap, nor take in a plain number: 73 to 79 stop just before plain image
// 80, and 81 to 87 just before 88.
constexpr StatusRange kStatusRanges[] = {{44, 22}, {51, 19}, {58, 17}, {73, 80}, {81, 88}};

/// Ready, Waiting, Running, Ended, Stopped, Paused, Checked.
QColor statusColour(int status)
{
    // The index is not checked. Callers pass image - first after testing the range, which keeps it
    // between 0 and 6.
    static const QColor colours[] = {QColor(150, 150, 150), QColor(230, 190, 40), QColor(40, 170, 60),
                                     QColor(60, 110, 200),  QColor(200, 40, 40),  QColor(230, 130, 30),
                                     QColor(40, 170, 190)};
    return colours[status];
}

ImageSpec plainSpecOf(int image);

ImageSpec specOf(int image)
{
    // Image 46 lies in the range from 44, so it takes the picture of plain image 22 and colour 46
    // - 44 = 2, the green of Running.
    for (const StatusRange &range : kStatusRanges) {
        if (image >= range.first && image < range.first + 7) {
            ImageSpec spec = plainSpecOf(range.plain);
            spec.status = statusColour(image - range.first);
            return spec;
        }
    }
    return plainSpecOf(image);
}

ImageSpec plainSpecOf(int image)
{
    switch (image) {
    case 1:
        return {Shape::Computer, QColor(70, 110, 170), ""};
    case 2:
        return {Shape::Drive, QColor(120, 120, 120), "A"};
    case 3:
        return {Shape::Drive, QColor(90, 90, 90), ""};
    case 4:
        return {Shape::Drive, QColor(40, 120, 60), "N"};
    case 5:
        return {Shape::Drive, QColor(150, 110, 40), "CD"};
    case 7:
        return {Shape::Instruments, QColor(40, 90, 150), ""};
    case 12:
        return {Shape::Folder, QColor(230, 190, 70), ""};
    case 13:
        return {Shape::OpenFolder, QColor(230, 190, 70), ""};
    case 24:
        return {Shape::Folder, QColor(90, 140, 210), ""};
    case 25:
        return {Shape::OpenFolder, QColor(90, 140, 210), ""};
    case 42:
        return {Shape::Folder, QColor(220, 120, 60), "P"};
    case 43:
        return {Shape::OpenFolder, QColor(220, 120, 60), "P"};
    case 16:
        return {Shape::Document, QColor(40, 130, 80), "7"};
    case 17:
        return {Shape::Document, QColor(40, 100, 160), "12"};
    case 19:
        return {Shape::Document, QColor(120, 70, 160), "15"};
    case 20:
        return {Shape::Document, QColor(200, 100, 40), "23"};
    case 21:
        return {Shape::Document, QColor(150, 60, 60), "9"};
    case 30:
        return {Shape::Document, QColor(110, 110, 110), "T"};
    case 32:
        return {Shape::Document, QColor(60, 90, 140), "P"};
    case 33:
        return {Shape::Document, QColor(200, 30, 30), "!"};
    case 34:
        return {Shape::Document, QColor(30, 120, 60), "X"};
    case 14:
        return {Shape::Folder, QColor(150, 190, 110), ""};
    case 15:
        return {Shape::OpenFolder, QColor(150, 190, 110), ""};
    case 22:
        return {Shape::Document, QColor(200, 100, 40), "23"};
    case 23:
        return {Shape::Drive, QColor(40, 90, 150), ""};
    case 26:
        return {Shape::Folder, QColor(150, 190, 110), "P"};
    case 27:
        return {Shape::OpenFolder, QColor(150, 190, 110), "P"};
    case 28:
        return {Shape::Document, QColor(40, 90, 150), ""};
    case 80:
        return {Shape::Document, QColor(30, 140, 140), "56"};
    case 88:
        return {Shape::Document, QColor(140, 60, 120), "75"};
    // Unknown numbers end here as a gray page without a badge, so each number has a picture.
    default:
        return {Shape::Document, QColor(150, 150, 150), ""};
    }
}

/// The running-status mark in the top right corner of a 16 x 16 grid.
void paintStatus(QPainter &p, const QColor &status)
{
    p.setPen(QPen(status.darker(170), 0.8));
    p.setBrush(status);
    // The ellipse spans 9.5 to 15.5 across and 0.5 to 6.5 down, which leaves half a unit for the
    // outline at the edge of the grid.
    p.drawEllipse(QRectF(9.5, 0.5, 6, 6));
}

/// Draws the image on a 16 x 16 grid scaled to @p size pixels.
QPixmap draw(const ImageSpec &spec, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates and pen widths are in grid units. At 32 pixels the factor is 2, so
    // the 0.8 pen becomes 1.6 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    const QColor dark = spec.colour.darker(160);
    p.setPen(QPen(dark, 0.8));
    switch (spec.shape) {
    case Shape::Computer:
        p.setBrush(QColor(235, 240, 250));
        p.drawRect(QRectF(1.5, 2, 13, 9));
        p.setBrush(spec.colour);
        p.drawRect(QRectF(3, 3.5, 10, 6));
        p.drawRect(QRectF(5, 12, 6, 2));
        break;
    case Shape::Drive:
        p.setBrush(QColor(225, 225, 225));
        p.drawRoundedRect(QRectF(1, 5, 14, 7), 1.5, 1.5);
        p.setBrush(spec.colour);
        p.drawEllipse(QRectF(11, 9.5, 1.6, 1.6));
        break;
    case Shape::Instruments:
        p.setBrush(QColor(235, 240, 250));
        p.drawRoundedRect(QRectF(4, 1, 8, 14), 1.5, 1.5);
        p.setBrush(spec.colour);
        p.drawRect(QRectF(5.5, 2.5, 5, 4));
        p.drawEllipse(QRectF(6.5, 9, 3, 3));
        break;
    case Shape::Folder:
    case Shape::OpenFolder: {
        // The tabbed back is a shade darker than the front drawn over it, so the two stay apart.
        // The open folder differs only in its front, which is slanted instead of straight.
        p.setBrush(spec.colour.darker(115));
        QPainterPath back;
        back.moveTo(1, 3);
        back.lineTo(6, 3);
        back.lineTo(7.5, 4.5);
        back.lineTo(15, 4.5);
        back.lineTo(15, 13.5);
        back.lineTo(1, 13.5);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(spec.colour);
        if (spec.shape == Shape::OpenFolder)
            p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(16, 7), QPointF(14, 13.5), QPointF(1, 13.5)}));
        else
            p.drawRect(QRectF(1, 6, 14, 7.5));
        break;
    }
    case Shape::Document: {
        p.setBrush(Qt::white);
        QPainterPath page;
        page.moveTo(3, 1);
        page.lineTo(10, 1);
        page.lineTo(13, 4);
        page.lineTo(13, 15);
        page.lineTo(3, 15);
        page.closeSubpath();
        p.drawPath(page);
        p.setBrush(spec.colour);
        // The coloured band has no outline. The badge code below sets a pen again, since text
        // drawn without one would not show.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(3.5, 8, 9, 6.5));
        break;
    }
    }
    // The badge comes after the shape so that it lies on top. On a document it is white and
    // centred in the coloured band, elsewhere it takes the dark outline colour.
    if (*spec.badge) {
        QFont font;
        // Two characters such as "12" get the smaller font so that they fit the box. Reading the
        // second character is valid because the first is not the terminator.
        font.setPixelSize(spec.badge[1] ? 5 : 6);
        font.setBold(true);
        p.setFont(font);
        const bool onDocument = spec.shape == Shape::Document;
        p.setPen(onDocument ? Qt::white : dark);
        const QRectF box = onDocument ? QRectF(3.5, 8, 9, 6.5) : QRectF(5, 6.5, 10, 7);
        p.drawText(box, Qt::AlignCenter, QString::fromUtf8(spec.badge));
    }
    if (spec.status.isValid())
        paintStatus(p, spec.status);
    return pixmap;
}

/// The picture of an instrument family by its plain image; nullptr: not an instrument's.
const char *instrumentFamily(int plainImage)
{
    switch (plainImage) {
    case 16:
        // The name becomes part of the resource path in InstrumentIcon, so it must match the SVG
        // file's name.
        return "vex407";
    case 17:
        return "vex412";
    case 19:
        return "vex415";
    case 21:
        return "vex952";
    case 22:
        return "vex423";
    case 80:
        return "vex56x";
    case 88:
        return "vex575";
    default:
        return nullptr;
    }
}

} // namespace

QIcon BrowserIcon(int image)
{
    // Kept for the run of the program; drawn once per image.
    static auto *cache = new std::map<int, QIcon>;
    auto it = cache->find(image);
    if (it != cache->end())
        return it->second;
    // Unknown numbers are cached too, each under its own number, although they share one look.
    const ImageSpec spec = specOf(image);
    QIcon icon;
    icon.addPixmap(draw(spec, 16));
    icon.addPixmap(draw(spec, 32));
    return cache->emplace(image, icon).first->second;
}

QIcon InstrumentIcon(int image)
{
    // Kept for the run of the program; drawn once per image.
    static auto *cache = new std::map<int, QIcon>;
    auto it = cache->find(image);
    if (it != cache->end())
        return it->second;
    // Image 60 becomes plain image 17 with colour 2, which gives the vex412 picture with the
    // Running mark. A number outside the ranges keeps itself and an invalid colour.
    int plain = image;
    QColor status;
    for (const StatusRange &range : kStatusRanges) {
        if (image >= range.first && image < range.first + 7) {
            plain = range.plain;
            status = statusColour(image - range.first);
        }
    }
    const char *family = instrumentFamily(plain);
    const QIcon picture =
        family == nullptr
            ? QIcon()
            : icons::svgIcon(
                  QStringLiteral(":/icons/browser/instrument-%1.svg").arg(QString::fromUtf8(family)),
                  {16, 32});
    // The fallback gets the original number, not the plain one, so a status image keeps its mark.
    // It is cached by BrowserIcon, not here.
    if (picture.isNull())
        return BrowserIcon(image);
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap = picture.pixmap(size, size);
        // The painter lives in this block only, so it has finished with the pixmap before the icon
        // takes it.
        if (status.isValid()) {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size / 16.0, size / 16.0);
            paintStatus(p, status);
        }
        icon.addPixmap(pixmap);
    }
    return cache->emplace(image, icon).first->second;
}

} // namespace browser
