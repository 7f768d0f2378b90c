/*
 * Paints one reusable card and keeps its child widgets in step with it. `bind` takes over a row's
 * values, hands the artwork to the tile widget and drops the cached text layout when something it
 * depends on changed; `texts` lays it out again on demand, for `placeTile` as well as for
 * painting. The card itself paints the tile's shadow and base, the texts, the heart and the badge,
 * while the artwork and the selection ring are child widgets above that. The vertical offsets in
 * `cardHeight`, `badgeRect` and `paintEvent` repeat one another and must change together.
 */
#include "ui/Library/Browser/ShelfCard.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "ui/Kit/ElidedLines.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Browser/LibraryBrowserPresenter.h"
#include "ui/Library/Browser/PersonalBadge.h"
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"

namespace {

constexpr qreal ringRadius = 9;
constexpr qreal ringWidth = 3;
const QColor pink(255, 45, 85);

// The accent ring over the tile of the selected card; clicks pass through it.
class SelectionRing : public QWidget {
  public:
    explicit SelectionRing(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    bool shown = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!shown) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on its path, so the path is inset by half the pen's width: a 3 pixel
        // ring runs 1.5 inside the edge with radius 7.5, and its outer edge follows the tile's own
        // radius of 9.
        const qreal half = ringWidth / 2;
        painter.setPen(QPen(TessarinePalette::accent(), ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), ringRadius - half,
                                ringRadius - half);
    }
};

} // namespace

ShelfCard::ShelfCard(QWidget* parent)
    : QAbstractButton(parent), tile_(new SoftwareLibraryArtworkView(this)), ring_(new SelectionRing(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The personal badge is drawn by the card; this element over it is what accessibility reads.
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("library-personal-badge"));
    badge_->setAccessibleName(personalBadge::text());
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    placeTile();
}

QFont ShelfCard::titleFont() const {
    return roleFont(TextRole::callout, textScale(this), FontDesign::standard, QFont::Medium);
}

QFont ShelfCard::captionFont() const {
    return roleFont(TextRole::caption, textScale(this));
}

QFont ShelfCard::badgeFont() const {
    return roleFont(TextRole::caption, textScale(this));
}

// Room for two name lines is counted even when a name needs one, so that all cards are equally
// high. The fixed parts are 4 + 180 + 8 + 8 + 4 = 204; with a title line spacing of 15 and a
// caption height of 13 a card is 204 + 30 + 13 = 247 high.
int ShelfCard::cardHeight(const QWidget* widget) {
    const double scale = textScale(widget);
    const QFontMetrics title(roleFont(TextRole::callout, scale, FontDesign::standard, QFont::Medium));
    const QFontMetrics caption(roleFont(TextRole::caption, scale));
    return padding + tileHeight + spacing + 2 * title.lineSpacing() + spacing + caption.height() + padding;
}

void ShelfCard::bind(const library::LibraryBrowseRow& row, bool selected, bool favorite,
                     const std::shared_ptr<const ArtworkSource>& source) {
    // Taken before `id_` is overwritten: a change of row can show, hide or move the badge, which
    // the end of this method settles through `placeTile`.
    const bool sameRow = id_ == row.id();
    id_ = row.id();
    QString name = QString::fromStdString(row.name());
    QString formats = QString::fromStdString(row.formats());
    if (name != name_ || formats != formats_ || row.isPersonal() != personal_) {
        texts_.reset();
    }
    name_ = std::move(name);
    formats_ = std::move(formats);
    personal_ = row.isPersonal();
    setObjectName(QStringLiteral("library-title-") + QString::fromStdString(id_));
    setAccessibleName(libraryBrowser::cardAccessibleLabel(row));
    setToolTip(name_);
    const library::SoftwareLibraryAsset* asset = libraryBrowser::cardArtwork(row);
    tile_->setArtwork(source, asset ? std::optional(*asset) : std::nullopt,
                      libraryBrowser::cardSoftwareType(row));
    // `setSelected` returns early when nothing changes. Starting from the opposite value forces it
    // through, so the ring's own flag is set and the ring repainted on each bind.
    selected_ = !selected;
    setSelected(selected);
    if (favorite != favorite_) {
        favorite_ = favorite;
        texts_.reset();
        update();
    }
    if (!sameRow) {
        placeTile();
        update();
    }
}

void ShelfCard::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    static_cast<SelectionRing*>(ring_)->shown = selected;
    ring_->update();
}

void ShelfCard::setFavorite(bool favorite) {
    if (favorite != favorite_) {
        favorite_ = favorite;
        // The heart takes width from the name, so its line breaks and elision have to be worked
        // out again.
        texts_.reset();
        update();
    }
}

void ShelfCard::placeTile() {
    const QRect tileRect(padding, padding, std::max(0, width() - 2 * padding), tileHeight);
    tile_->setGeometry(tileRect);
    ring_->setGeometry(tileRect);
    ring_->raise();
    badge_->setVisible(personal_);
    // The label gets the rectangle the badge is painted in, rounded outwards to whole pixels.
    // `texts` measures with the card's current width, so this has to run again after a resize.
    if (personal_) {
        badge_->setGeometry(texts().badge.toAlignedRect());
    }
}

QString ShelfCard::shownFormats() const {
    const QSizeF badge = personal_ ? personalBadge::size(badgeFont()) : QSizeF();
    // A card 200 wide leaves 200 - 8 = 192 for the formats; with a badge 60 wide it is 192 - 66 =
    // 126, six pixels being the gap before the badge. A very narrow card gives 0, not a negative
    // width.
    const qreal formatsWidth =
        std::max<qreal>(0, width() - 2 * padding - (personal_ ? badge.width() + 6 : 0));
    return QFontMetricsF(captionFont()).elidedText(formats_, Qt::ElideRight, formatsWidth);
}

QRectF ShelfCard::badgeRect() const {
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF captionMetrics(captionFont());
    const QSizeF badge = personalBadge::size(badgeFont());
    const QString formats = shownFormats();
    const qreal y = padding + tileHeight + spacing + 2 * titleMetrics.lineSpacing() + spacing;
    // Follows the formats as elided, not their full text; with no formats to show, the badge
    // starts at the left padding without the gap.
    const qreal x = padding + captionMetrics.horizontalAdvance(formats) + (formats.isEmpty() ? 0 : 6);
    return {QPointF(x, y + (captionMetrics.height() - badge.height()) / 2), badge};
}

void ShelfCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeTile();
}

void ShelfCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    if (event->type() == QEvent::FontChange) {
        placeTile();
    }
    QAbstractButton::changeEvent(event);
}

const ShelfCard::Texts& ShelfCard::texts() {
    const double scale = textScale(this);
    // Width and text scale are checked here, so a resize or a scale change needs no explicit
    // reset; a change of the row's texts, the badge or the heart has to reset `texts_`.
    if (texts_ && texts_->width == width() && texts_->scale == scale) {
        return *texts_;
    }
    Texts laidOut;
    laidOut.width = width();
    laidOut.scale = scale;
    const qreal heartSide = favorite_ ? QFontMetricsF(captionFont()).ascent() : 0;
    const qreal textWidth = std::max<qreal>(1, width() - 2 * padding - (favorite_ ? heartSide + 4 : 0));
    laidOut.nameLines = elidedLines(name_, titleFont(), textWidth, 2);
    laidOut.formats = shownFormats();
    laidOut.badge = badgeRect();
    texts_ = std::move(laidOut);
    return *texts_;
}

void ShelfCard::paintTileBase(QPainter& painter, int width, const QColor& base) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tileRect(padding, padding, width - 2 * padding, tileHeight);
    // The tile's soft shadow: black at 10 %, blurred 3, three points down.
    for (int step = 3; step >= 1; --step) {
        QPainterPath shadow;
        // Each step grows the shape by a pixel, but the top edge by one less than the others: step
        // 3 reaches 6 below the tile and starts 1 under its top. Where all three overlap, alpha 9
        // of 255 adds up to about 10 %.
        shadow.addRoundedRect(tileRect.translated(0, 3).adjusted(-step, -step + 1, step, step),
                              ringRadius + step, ringRadius + step);
        painter.fillPath(shadow, QColor(0, 0, 0, 9));
    }
    QPainterPath shape;
    shape.addRoundedRect(tileRect, ringRadius, ringRadius);
    painter.fillPath(shape, base);
}

QPixmap ShelfCard::tileBase() const {
    // The picture reaches from the card's top to the bottom of the tile's shadow, from its origin so
    // that it lands on whole device pixels at any pixel ratio.
    const QSize size(width(), padding + tileHeight + 6);
    const qreal ratio = devicePixelRatioF();
    const QColor base = palette().color(QPalette::Base);
    // What the drawing depends on is in the key, so a new base colour or pixel ratio leads to
    // another picture rather than a stale one. Anything else that starts to influence
    // `paintTileBase` has to be added here.
    const QString key = QStringLiteral("tessarine/shelf-tile-base/%1x%2@%3/%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(base.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        KeptPicture drawing;
        picture = drawing.of(size, ratio,
                             [&](QPainter& onPicture) { paintTileBase(onPicture, size.width(), base); });
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

void ShelfCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap tileBase = this->tileBase();
    painter.drawPixmap(0, 0, tileBase);
    painter.setRenderHint(QPainter::Antialiasing);

    // Name (two lines at most) and the heart of a favorite.
    const Texts& laidOut = texts();
    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title);
    qreal y = padding + tileHeight + spacing;
    const qreal left = padding;
    const qreal heartSide = favorite_ ? QFontMetricsF(captionFont()).ascent() : 0;
    painter.setFont(title);
    painter.setPen(TessarinePalette::primary());
    for (int n = 0; n < laidOut.nameLines.size(); ++n) {
        painter.drawText(QPointF(left, y + titleMetrics.ascent() + n * titleMetrics.lineSpacing()),
                         laidOut.nameLines[n]);
    }
    if (favorite_) {
        const QPixmap heart = TessarineSymbols::pixmap(
            QStringLiteral("heart.fill"), static_cast<int>(heartSide), pink, devicePixelRatioF());
        painter.drawPixmap(
            QPointF(width() - padding - heartSide, y + (titleMetrics.ascent() - heartSide) / 2 + 1), heart);
    }
    // Two lines are skipped even under a one-line name, the same offset `badgeRect` uses, so the
    // formats and the badge share a line.
    y += 2 * titleMetrics.lineSpacing() + spacing;

    // Formats, then the personal badge.
    const QFont caption = captionFont();
    const QFontMetricsF captionMetrics(caption);
    const QColor secondary = TessarinePalette::secondary();
    painter.setFont(caption);
    painter.setPen(secondary);
    painter.drawText(QPointF(left, y + captionMetrics.ascent()), laidOut.formats);
    if (personal_) {
        personalBadge::paint(painter, laidOut.badge.topLeft(), badgeFont(), secondary);
    }

    if (hasFocus()) {
        painter.setPen(QPen(TessarinePalette::withOpacity(TessarinePalette::accent(), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}
