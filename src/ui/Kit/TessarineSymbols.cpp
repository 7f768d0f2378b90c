/*
 * Maps titles to symbol names and draws a named symbol tinted in a wanted colour. The drawing ends
 * in render, which rasterises an SVG resource and recolours it pixel by pixel. pixmap keeps its
 * results in Qt's pixmap cache, while icon hands out an engine that calls render afresh at each
 * draw, so it can follow the size, pixel ratio and palette of that moment. A name without a
 * picture is replaced inside render, so both ways show the same fallback.
 */
#include "ui/Kit/TessarineSymbols.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <array>
#include <optional>
#include <utility>

namespace TessarineSymbols {

namespace {

// Stands in twice: for a title the table lacks and for a name without a picture. render draws it
// without looking for it first, so this picture has to stay in the resources.
const QString fallbackSymbol = QStringLiteral("slider.horizontal.3");

struct Row {
    const char* title;
    const char* symbol;
};

// The size is written out, so it has to change with the rows: one row too many does not compile,
// and one too few leaves a last row of null pointers, which tableTitles would list as an empty
// title.
constexpr std::array<Row, 35> table{{
    {"Virtual Disks", "externaldrive"},
    {"Last Drive", "externaldrive"},
    {"Virtual Windows", "terminal"},
    {"Printer", "printer"},
    {"Print Jobs", "printer"},
    {"Backend", "cpu"},
    {"Save Jobs", "folder"},
    {"MIDI", "pianokeys"},
    {"Tracks", "pianokeys"},
    {"Runtime Snapshot", "waveform.path.ecg"},
    {"Last Opcode", "waveform.path.ecg"},
    {"Virtual Channels", "point.3.connected.trianglepath.dotted"},
    {"Tessarine Host", "point.3.connected.trianglepath.dotted"},
    {"Activity Log", "list.bullet.rectangle"},
    {"Last LSN", "number.square"},
    {"Sectors Read", "arrow.down.doc"},
    {"Read Retries", "arrow.down.doc"},
    {"Sectors Written", "arrow.up.doc"},
    {"Write Retries", "arrow.up.doc"},
    {"Reads OK", "checkmark.circle"},
    {"Writes OK", "checkmark.circle"},
    {"Available", "checkmark.circle"},
    {"Last GetStat", "arrow.down.circle"},
    {"Last SetStat", "arrow.up.circle"},
    {"Last Error", "exclamationmark.circle"},
    {"Checksum", "checkmark.shield"},
    {"Bytes", "doc"},
    {"File Bytes", "doc"},
    {"Pending", "tray"},
    {"Flushes", "tray.and.arrow.up"},
    {"Last Flush", "clock"},
    {"Output", "speaker.wave.2"},
    {"Messages", "music.note.list"},
    {"Appearance", "paintpalette"},
    {"Connection", "cable.connector"},
}};

QString resourcePath(const QString& name) {
    return QStringLiteral(":/tessarine/symbols/") + name + QStringLiteral(".svg");
}

// Pictures are drawn in black; white parts are holes. The ink of each pixel becomes colour at the
// pixel's coverage, so a symbol takes the colour of the text it stands beside.
QPixmap render(const QString& name, const QSize& size, const QColor& colour, qreal ratio) {
    const QString path = hasPicture(name) ? resourcePath(name) : resourcePath(fallbackSymbol);
    // The image is measured in device pixels: 16 by 16 at ratio 1.25 gives 20 by 20. The format is
    // not premultiplied, so the loop below can write the ink's colour unchanged and vary only the
    // alpha.
    QImage image(size * ratio, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read and rewritten.
        QSvgRenderer renderer(path);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the picture square and centred in any size.
        const qreal side = std::min(image.width(), image.height());
        // An image of 40 by 24 gives a side of 24, placed 8 pixels from the left and 0 from the
        // top.
        const QRectF target((image.width() - side) / 2.0, (image.height() - side) / 2.0, side, side);
        renderer.render(&painter, target);
    }
    // rgb() drops the colour's own alpha, so it is multiplied into the coverage separately.
    const QRgb ink = colour.rgb();
    const double inkAlpha = colour.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Opaque black gives 255 and white gives 0 whatever its alpha. Black at alpha 128
            // under an ink of alpha 0.4 gives 51.2, stored as 51; the added 0.5 makes the cast
            // round instead of cut off.
            const double coverage = qAlpha(pixel) / 255.0 * (1.0 - qGray(pixel) / 255.0) * inkAlpha;
            line[x] = qRgba(qRed(ink), qGreen(ink), qBlue(ink), static_cast<int>(coverage * 255.0 + 0.5));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without the ratio, the 20 pixel image from above would be laid out 20 units wide instead of
    // 16.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Holds either a fixed colour or a palette role; whether role_ is set decides which one counts.
class SymbolIconEngine : public QIconEngine {
  public:
    SymbolIconEngine(QString name, QColor colour) : name_(std::move(name)), colour_(std::move(colour)) {}
    SymbolIconEngine(QString name, QPalette::ColorRole role) : name_(std::move(name)), role_(role) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The picture is rendered at the ratio of the device being painted on, so it is not
        // stretched there; a painter without a device counts as ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(name_, rect.size(), colourFor(mode), ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return render(name_, size, colourFor(mode), 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return render(name_, size, colourFor(mode), scale);
    }

    // Copies the role itself, not the colour it stands for now, so a copied icon keeps following
    // the palette.
    QIconEngine* clone() const override {
        return role_ ? new SymbolIconEngine(name_, *role_) : new SymbolIconEngine(name_, colour_);
    }

  private:
    QColor colourFor(QIcon::Mode mode) const {
        // A role is looked up in the application's palette each time the icon is drawn, so the icon
        // follows a live light or dark switch.
        QColor colour = role_ ? QGuiApplication::palette().color(QPalette::Active, *role_) : colour_;
        if (mode == QIcon::Disabled) {
            // Scales the alpha the colour already has: 1.0 becomes 0.4 and 0.5 becomes 0.2. The
            // other modes leave the colour as it is.
            colour.setAlphaF(colour.alphaF() * 0.4f);
        }
        return colour;
    }

    QString name_;
    QColor colour_;
    std::optional<QPalette::ColorRole> role_;
};

} // namespace

// The comparison is case-sensitive: "Printer" gives "printer", but "printer" gives the fallback.
QString symbol(const QString& title) {
    for (const Row& row : table) {
        if (title == QLatin1String(row.title)) {
            return QString::fromLatin1(row.symbol);
        }
    }
    return fallbackSymbol;
}

QStringList tableTitles() {
    QStringList titles;
    for (const Row& row : table) {
        titles << QString::fromLatin1(row.title);
    }
    return titles;
}

bool hasPicture(const QString& name) {
    // An empty name would otherwise be looked up as a file called ".svg".
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QStringList pictureNames() {
    QStringList names;
    const QDir folder(QStringLiteral(":/tessarine/symbols"));
    for (const QString& file : folder.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        // Cuts off just the four characters of ".svg", because names contain dots themselves:
        // "arrow.up.doc.svg" has to give "arrow.up.doc".
        names << file.chopped(4);
    }
    return names;
}

// Opaque red "printer" at size 16 and ratio 2 is kept under
// "tessarine-symbol:printer:16:ffff0000:2". Whatever changes the picture has to be part of that
// key, or a wrong picture would be returned.
QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio) {
    // Lists and shelves draw the same few symbols over and over: each picture is rendered once per
    // name, size, colour and pixel ratio and then taken from the pixmap cache.
    const QString key = QStringLiteral("tessarine-symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(size)
                            .arg(colour.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    // Also reached again for a picture drawn before, since the cache drops entries when it is
    // full.
    cached = render(name, QSize(size, size), colour, devicePixelRatio);
    QPixmapCache::insert(key, cached);
    return cached;
}

QIcon icon(const QString& name, const QColor& colour) {
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, colour));
}

QIcon icon(const QString& name, QPalette::ColorRole role) {
    return QIcon(new SymbolIconEngine(name, role));
}

} // namespace TessarineSymbols
